// The text engine and the screen context on a real desktop: textdrop (the
// engine as a program) inserting into, reading from and replacing in a GTK
// application through AT-SPI, and the screen context of its window.
#include "AtspiWorld.h"
#include "FakeClipboardManager.h"

#include "AppElementHelpers.h"
#include "ScreenContext.h"
#include "quenbry/platform/linux/AtspiAccessibility.h"
#include "quenbry/platform/linux/PosixFileSystem.h"
#include "quenbry/platform/linux/X11Workspace.h"
#include "quenbry/runtime/MainLoop.h"

#include <gmock/gmock.h>

#include <fstream>
#include <signal.h>
#include <unistd.h>

namespace quenbry::platform::linuxos {
// The AT-SPI call time-out in force (AtspiBus.h, which needs libatspi's headers).
int atspiTimeoutMs();
} // namespace quenbry::platform::linuxos

namespace quenbry::test {
namespace {

using nlohmann::json;
using platform::AXElement;
using platform::AXRange;

struct TextdropRun {
    int status = -1;
    json result;
    std::string err;
};

class DesktopTargetTest : public AtspiWorld {
protected:
    platform::linuxos::AtspiAccessibility atspi; // checks what the application shows, independently of textdrop

    std::unique_ptr<ChildProcess> startApp(const std::vector<std::string>& options) {
        auto app = AtspiWorld::startApp(options);
        if (app && !waitForFocus(atspi, app->pid())) {
            ADD_FAILURE() << "the application's focused field never showed in the registry";
            return nullptr;
        }
        return app;
    }

    static TextdropRun textdrop(const std::vector<std::string>& arguments, std::map<std::string, std::string> env = {}) {
        env.emplace("QUENBRY_PLATFORM", "linux");
        ChildProcess child(QUENBRY_TEXTDROP, env, arguments);
        TextdropRun run;
        run.status = child.wait();
        run.result = json::parse(child.stdoutText(), nullptr, false);
        run.err = child.stderrText();
        return run;
    }

    AXElement focused() {
        const auto result = atspi.copyAttributeValue(atspi.systemWideElement(), "AXFocusedUIElement");
        return result.as<AXElement>() != nullptr ? *result.as<AXElement>() : AXElement();
    }
};

TEST_F(DesktopTargetTest, TextdropInsertsAtTheCaretByAccessibilityAndVerifies) {
    auto app = startApp({"--focus", "view", "--view", "Dear team, "});
    ASSERT_TRUE(app);
    const TextdropRun run = textdrop({"see", "you", "at", "9\xE2\x80\xAF" "am \xF0\x9F\x91\x8B"}); // narrow no-break space, emoji
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.result, json::parse(R"({"status":"AX_INSERTED","appBundleId":"quenbrygtknotes","verified":true,
                                          "range":{"location":11,"length":18}})"))
        << run.err;
    const std::string expected = "Dear team, see you at 9\xE2\x80\xAF" "am \xF0\x9F\x91\x8B";
    EXPECT_EQ(appText(*app)["view"], expected);
    const auto caret = atspi.copyAttributeValue(focused(), "AXSelectedTextRange");
    ASSERT_NE(caret.as<AXRange>(), nullptr);
    EXPECT_EQ(*caret.as<AXRange>(), (AXRange{29, 0}));
}

TEST_F(DesktopTargetTest, TextdropReadsTheSelectionAndReplacesOnlyAVerifiedRange) {
    auto app = startApp({"--focus", "entry", "--entry", "Dear team, hello"});
    ASSERT_TRUE(app);
    ASSERT_EQ(atspi.setAttributeValue(focused(), "AXSelectedTextRange", AXRange{5, 4}), platform::axerror::success);

    TextdropRun run = textdrop({"--selected-text"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.result, json::parse(R"({"status":"SELECTED_TEXT","appBundleId":"quenbrygtknotes","text":"team"})")) << run.err;

    // The text around the range is not what the caller saw: nothing changes.
    run = textdrop({"--replace-range", "5", "4", "--expected-bundle-id", "quenbrygtknotes", "--expected-prefix", "xx",
                    "--expected-suffix", "am", "crew"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.result["status"], "FAILED");
    EXPECT_EQ(appText(*app)["entry"], "Dear team, hello");

    run = textdrop({"--replace-range", "5", "4", "--expected-bundle-id", "quenbrygtknotes", "--expected-prefix", "te",
                    "--expected-suffix", "am", "crew"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.result, json::parse(R"({"status":"AX_INSERTED","appBundleId":"quenbrygtknotes","verified":true,
                                          "range":{"location":5,"length":4}})"))
        << run.err;
    EXPECT_EQ(appText(*app)["entry"], "Dear crew, hello");
}

// Formatted text goes in by a paste (the clipboard carries RTF, HTML and
// plain text; GTK takes the plain text), checked through accessibility; the
// user's clipboard, another application's copy, is back afterwards and stays
// after textdrop exits (the clipboard manager keeps it).
TEST_F(DesktopTargetTest, TextdropPastesFormattedTextAndPutsTheUsersClipboardBack) {
    FakeClipboardManager manager(session().xvfb.name());
    ASSERT_TRUE(manager.ready());
    const std::string copied = session().dir.file("copied.txt");
    {
        std::ofstream(copied) << "the user's own words";
    }
    ChildProcess copier("/usr/bin/xclip", {}, {"-selection", "clipboard", "-quiet", "-i", copied});
    ASSERT_TRUE(eventually([] {
        ChildProcess xclip("/usr/bin/xclip", {}, {"-selection", "clipboard", "-o"});
        return xclip.wait() == 0 && xclip.stdoutText() == "the user's own words";
    }));
    auto app = startApp({"--focus", "view", "--view", "Notes: "});
    ASSERT_TRUE(app);

    const TextdropRun run = textdrop({"**Buy**", "milk"});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.result, json::parse(R"({"status":"CLIPBOARD_PASTED","appBundleId":"quenbrygtknotes","verified":true,
                                          "range":{"location":7,"length":8}})"))
        << run.err;
    EXPECT_EQ(appText(*app)["view"], "Notes: Buy milk");
    ChildProcess xclip("/usr/bin/xclip", {}, {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    EXPECT_EQ(xclip.wait(), 0);
    EXPECT_EQ(xclip.stdoutText(), "the user's own words");
}

// Without a reachable accessibility bus the engine finds no field: it
// writes nothing there and does not claim an insertion (what it does with
// the text instead depends on the clipboard).
TEST_F(DesktopTargetTest, WithoutTheAccessibilityBusTextdropWritesNoFieldAndSaysSo) {
    auto app = startApp({"--focus", "view", "--view", "kept"});
    ASSERT_TRUE(app);
    const TextdropRun run = textdrop({"lost?"}, {{"AT_SPI_BUS_ADDRESS", "unix:path=" + session().dir.file("no-such-bus")}});
    ASSERT_TRUE(run.result.is_object()) << run.err;
    EXPECT_NE(run.result["status"], "AX_INSERTED");
    EXPECT_THAT(run.err, ::testing::HasSubstr("[textdrop] accessibility not trusted"));
    EXPECT_EQ(appText(*app)["view"], "kept");
}

TEST_F(DesktopTargetTest, TheScreenContextDescribesTheWindowAndItsFocusedField) {
    auto app = startApp({"--focus", "view", "--entry", "Quarterly plan", "--view", "First draft of the plan"});
    ASSERT_TRUE(app);
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    std::string error;
    auto workspace = platform::linuxos::X11Workspace::open(loop, session().xvfb.name(), error);
    ASSERT_TRUE(workspace) << error;
    platform::linuxos::PosixFileSystem files;
    ax::FlavorCache cache;
    ax::AppElementHelpers helpers({atspi, *workspace, files, clock, static_cast<int>(getpid())}, cache);

    const ax::ScreenContextResult context = ax::captureScreenContext(helpers, ax::ScreenContextOptions{});
    EXPECT_TRUE(context.success) << context.errorCode.value_or("") << " " << context.errorMessage.value_or("");
    EXPECT_EQ(context.appPid, app->pid());
    EXPECT_EQ(context.windowTitle, "Quenbry GTK Notes");
    ASSERT_TRUE(context.focusedElement);
    EXPECT_EQ(context.focusedElement->role, "AXTextArea");
    EXPECT_EQ(context.focusedElement->value, "First draft of the plan");
    EXPECT_TRUE(context.focusedElement->editable);
    EXPECT_EQ(context.focusedElement->selection, (ax::ContextRange{23, 0}));
    EXPECT_THAT(context.ancestorRoles, ::testing::Contains("AXWindow"));
    // The field beside the focused one is part of what the user sees.
    std::vector<std::string> nearby;
    for (const auto& node : context.nearbyElements) {
        nearby.push_back(node.text);
    }
    EXPECT_THAT(nearby, ::testing::Contains(::testing::HasSubstr("Quarterly plan")));
}

// Passes every call on to AT-SPI and notes the library's call time-out each
// element call was made with.
class TimeoutRecorder final : public platform::Accessibility {
public:
    explicit TimeoutRecorder(platform::Accessibility& inner) : inner_(inner) {}
    std::vector<int> timeouts; // milliseconds, one per call on an element

    bool isProcessTrusted() const override { return inner_.isProcessTrusted(); }
    AXElement systemWideElement() override { return inner_.systemWideElement(); }
    AXElement applicationElement(int pid) override { return inner_.applicationElement(pid); }
    platform::AXAttributeResult copyAttributeValue(AXElement element, std::string_view attribute) override {
        return noted(inner_.copyAttributeValue(element, attribute));
    }
    platform::AXAttributeResult copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                                const platform::AXValue& parameter) override {
        return noted(inner_.copyParameterizedAttributeValue(element, attribute, parameter));
    }
    platform::AXError setAttributeValue(AXElement element, std::string_view attribute, const platform::AXValue& value) override {
        return noted(inner_.setAttributeValue(element, attribute, value));
    }
    platform::AXSettableResult isAttributeSettable(AXElement element, std::string_view attribute) override {
        return noted(inner_.isAttributeSettable(element, attribute));
    }
    platform::AXError setMessagingTimeout(AXElement element, double seconds) override {
        return inner_.setMessagingTimeout(element, seconds);
    }

private:
    template <typename T>
    T noted(T answer) {
        // The backend puts the element's time-out in force for the call; it stays until the next one.
        timeouts.push_back(platform::linuxos::atspiTimeoutMs());
        return answer;
    }
    platform::Accessibility& inner_;
};

// Every call of a capture, on the application's elements, its window's and
// the system-wide element alike, waits at most the capture's 1 s for the
// application; a stopped application leaves a capture that still succeeds,
// and afterwards calls wait the default again.
TEST_F(DesktopTargetTest, EveryCallOfTheScreenContextWaitsOneSecondAtMostAStoppedApplicationIncluded) {
    auto app = startApp({"--focus", "view", "--entry", "Quarterly plan", "--view", "First draft of the plan"});
    ASSERT_TRUE(app);
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    std::string error;
    auto workspace = platform::linuxos::X11Workspace::open(loop, session().xvfb.name(), error);
    ASSERT_TRUE(workspace) << error;
    platform::linuxos::PosixFileSystem files;
    ax::FlavorCache cache;
    TimeoutRecorder recorder(atspi);
    ax::AppElementHelpers helpers({recorder, *workspace, files, clock, static_cast<int>(getpid())}, cache);

    const ax::ScreenContextResult running = ax::captureScreenContext(helpers, ax::ScreenContextOptions{});
    ASSERT_TRUE(running.success);
    EXPECT_GT(running.nodesVisited, 3);
    EXPECT_THAT(recorder.timeouts, ::testing::Each(1000));

    recorder.timeouts.clear();
    ::kill(app->pid(), SIGSTOP);
    const ax::ScreenContextResult stopped = ax::captureScreenContext(helpers, ax::ScreenContextOptions{});
    ::kill(app->pid(), SIGCONT);
    EXPECT_TRUE(stopped.success);
    EXPECT_EQ(stopped.appPid, app->pid());
    EXPECT_FALSE(stopped.focusedElement);
    EXPECT_THAT(recorder.timeouts, ::testing::Each(1000));
    EXPECT_FALSE(recorder.timeouts.empty());

    recorder.timeouts.clear();
    recorder.copyAttributeValue(focused(), "AXRole");
    EXPECT_EQ(recorder.timeouts, (std::vector<int>{static_cast<int>(platform::linuxos::AtspiAccessibility::kDefaultMessagingTimeout * 1000)}));
}

} // namespace
} // namespace quenbry::test

// libatspi keeps what a method call that timed out allocated (a libdbus
// pending call, its timer and a small GLib block) for good, as in
// AtspiAccessibilityTests.cpp.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libglib-2.0.so\n"; }
