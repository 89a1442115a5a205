// The widget answering "paste-ready" as the host drives it, against the
// simulated desktop: the answer on stdout and the field and clipboard in the
// final state.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using nlohmann::json;
using quenbry::test::ChildProcess;
using quenbry::test::TempDir;

namespace {

// What one widget run produced: the paste-result payloads in order, the stderr lines, and the
// final desktop state.
struct WidgetRun {
    std::vector<json> answers; // paste-result payloads, in order
    std::vector<std::string> err;
    json state;

    bool logged(const std::string& line) const { return std::find(err.begin(), err.end(), line) != err.end(); }
    std::string field(const std::string& bundleId) const {
        // Reads the value of the first child in the app's first window, or an empty string when
        // that element has no value.
        return state["accessibility"]["applications"][bundleId]["windows"][0]["children"][0].value("value", "");
    }
};

// Loads the shared paste desktop with only frontmost in front, writes each payload as a
// paste-ready line and expects exit status 0. Only paste-result lines from stdout are kept as
// answers.
WidgetRun pasteReady(const std::string& frontmost, const std::vector<json>& payloads) {
    std::ifstream in(std::string(QUENBRY_ENGINE_FIXTURES) + "/paste-desktop.json");
    json fixture = json::parse(in);
    // Each application's flag is rewritten, so every app except the named one becomes
    // non-frontmost.
    for (json& app : fixture["workspace"]["applications"]) {
        app["frontmost"] = app["bundleId"] == frontmost;
    }
    TempDir dir;
    dir.write("desktop.json", fixture.dump());
    ChildProcess widget(QUENBRY_WIDGET_PATH, {{"QUENBRY_PLATFORM", "sim"},
                                              {"QUENBRY_SIM_DESKTOP", dir.file("desktop.json")},
                                              {"QUENBRY_SIM_DESKTOP_OUT", dir.file("out.json")}});
    for (const json& payload : payloads) {
        widget.writeLine(json{{"channel", "widget-bridge:paste-ready"}, {"payload", payload}}.dump());
    }
    EXPECT_EQ(widget.wait(), 0);
    WidgetRun run;
    for (const std::string& line : widget.stdoutLines()) {
        const json message = json::parse(line);
        if (message["channel"] == "widget-bridge:paste-result") {
            run.answers.push_back(message["payload"]);
        }
    }
    run.err = widget.stderrLines();
    std::ifstream state(dir.file("out.json"));
    run.state = json::parse(state);
    return run;
}

TEST(PasteReadyEndToEnd, AnInsertedTextIsAnsweredWithItsMethodAndRequestId) {
    // Leading and trailing whitespace, including the newline, is dropped, while the inner space
    // stays, so "hi" and the emoji follow the existing "Dear team, ". The other two payloads are
    // blank or lack text, and each gets only a log line.
    const WidgetRun run = pasteReady("com.example.Notes", {json{{"text", "  hi \xF0\x9F\x98\x80\n"}, {"requestId", "r-1"}},
                                                           json{{"text", " \n "}, {"requestId", "r-2"}},
                                                           json{{"requestId", "r-3"}}});
    ASSERT_EQ(run.answers.size(), 1u); // blank and missing texts get no answer
    EXPECT_EQ(run.answers[0],
              json::parse(R"({"success":true,"method":"AX_INSERTED","clipboardOnly":false,"verified":true,"requestId":"r-1"})"));
    EXPECT_EQ(run.field("com.example.Notes"), "Dear team, hi \xF0\x9F\x98\x80");
    EXPECT_TRUE(run.logged("[AppDelegate] paste result: AX_INSERTED, verified=true"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), "[AppDelegate] paste-ready: no text in payload"), 2);
}

TEST(PasteReadyEndToEnd, OnlyABooleanUndoRevertsThePreviousInsertion) {
    // Trace: "one" is inserted. "two" carries undo as a string, which reverts nothing, so the
    // field reads "onetwo". "three" carries a boolean undo, which reverts "two" and leaves
    // "onethree".
    const WidgetRun run = pasteReady("com.example.Pad", {json{{"text", "one"}}, json{{"text", "two"}, {"undo", "true"}},
                                                         json{{"text", "three"}, {"undo", true}}});
    ASSERT_EQ(run.answers.size(), 3u);
    for (const json& answer : run.answers) {
        EXPECT_EQ(answer, json::parse(R"({"success":true,"method":"CLIPBOARD_PASTED","clipboardOnly":false,"verified":true})"));
    }
    EXPECT_EQ(run.field("com.example.Pad"), "Dear team, onethree");
    EXPECT_TRUE(run.logged("[TextInsertion] undo-first requested"));
}

TEST(PasteReadyEndToEnd, ATextWithNowhereToGoIsLeftOnTheClipboardAndSaidSo) {
    const WidgetRun run = pasteReady("com.example.Viewer", {json{{"text", "keep me"}}});
    ASSERT_EQ(run.answers.size(), 1u);
    // With no focused field the answer is a failure with clipboardOnly true, and the text stays as
    // the only clipboard item.
    EXPECT_EQ(run.answers[0], json::parse(R"({"success":false,"method":"NO_FOCUSED_FIELD","clipboardOnly":true,"verified":true,
                                              "error":"NO_FOCUSED_FIELD"})"));
    EXPECT_EQ(run.state["pasteboard"]["items"],
              json::parse(R"([{"flavours":[{"type":"public.utf8-plain-text","text":"keep me"}]}])"));
}

} // namespace
