// The widget on a real X display told to end by a signal: what it left on
// the clipboard stays there, served by the keeper process (no clipboard
// manager runs here).
#include "X11World.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace quenbry::test {
namespace {

using nlohmann::json;
using X11WidgetExitTest = X11World;

TEST_F(X11WidgetExitTest, WhatItLeftOnTheClipboardOutlivesItWhenToldToEnd) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        auto editor = startRecorder("org.example.Editor"); // frontmost, no field to write to
        ASSERT_NE(editor, nullptr);
        const std::string text = "keep me " + std::to_string(signal);
        ChildProcess widget(QUENBRY_WIDGET_PATH, {{"QUENBRY_PLATFORM", "linux"},
                                                  {"DISPLAY", xvfb.name()},
                                                  {"LSAN_OPTIONS", "suppressions=" QUENBRY_ATSPI_LSAN_SUPPRESSIONS}});
        widget.writeLine(json{{"channel", "widget-bridge:paste-ready"}, {"payload", {{"text", text}}}}.dump());
        std::optional<json> result;
        while (auto line = widget.nextStdoutLine()) {
            const json message = json::parse(*line, nullptr, false);
            if (message.is_object() && message.value("channel", "") == "widget-bridge:paste-result") {
                result = message["payload"];
                break;
            }
        }
        ASSERT_TRUE(result.has_value()) << widget.stderrText();
        EXPECT_EQ(result->value("method", ""), "NO_FOCUSED_FIELD") << result->dump();

        kill(widget.pid(), signal);
        EXPECT_EQ(widget.wait(), 128 + signal) << widget.stderrText();
        ChildProcess xclip("/usr/bin/xclip", {{"DISPLAY", xvfb.name()}}, {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
        EXPECT_EQ(xclip.wait(), 0) << widget.stderrText();
        EXPECT_EQ(xclip.stdoutText(), text);
    }
}

} // namespace
} // namespace quenbry::test
