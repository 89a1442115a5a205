// Programs whose X display goes away under them (the server ends): each says
// so in one line and ends with status 1, never with a library's assertion as
// it exits; textdrop still gives its result. A host that loaded the addon on
// a display that stays ends as cleanly.
#include "TextdropOnX11.h"
#include "X11World.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <poll.h>

#include <X11/Xlib.h>

extern "C" void __asan_init(); // present in a sanitized build only (weak below)
#pragma weak __asan_init

namespace quenbry::test {
namespace {

using nlohmann::json;
using X11DisplayLossTest = X11World;

constexpr const char* kWentAway = "[X11] the X display went away: ";

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    for (const auto& line : splitLines(text)) {
        if (line.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// Owns the clipboard and never answers a request for it: a reader waits for
// the answer until its time-out.
class SilentClipboardOwner {
public:
    explicit SilentClipboardOwner(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (d_ == nullptr) {
            return;
        }
        const Window window = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), window, CurrentTime);
        XSync(d_, False);
    }
    ~SilentClipboardOwner() { close(); }

    bool ready() const { return d_ != nullptr; }
    // True once someone asked for the clipboard (and now waits for an answer).
    bool waitForRequest(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(d_) > 0) {
                XEvent event;
                XNextEvent(d_, &event);
                if (event.type == SelectionRequest) {
                    return true;
                }
            }
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return false;
    }
    // Before the server goes: this process's own connection must not be the one that breaks.
    void close() {
        if (d_ != nullptr) {
            XCloseDisplay(d_);
            d_ = nullptr;
        }
    }

private:
    Display* d_ = nullptr;
};

// The exit status once the process has ended (bounded); none when it has not.
std::optional<int> ended(ChildProcess& process) { return process.waitFor(std::chrono::seconds(60)); }

void expectOneLineAndNoAssertion(const std::string& log) {
    EXPECT_EQ(linesWith(log, kWentAway).size(), 1u) << log;
    EXPECT_THAT(linesWith(log, kWentAway), ::testing::Each(::testing::HasSubstr("(the X server ended or closed it)")))
        << log;
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Assertion"))) << log;
}

TEST_F(X11DisplayLossTest, TextdropWaitingOnTheDisplayGivesItsResultAndSaysWhatHappened) {
    auto editor = startRecorder("org.example.Editor"); // frontmost, no field to write to
    ASSERT_NE(editor, nullptr);
    SilentClipboardOwner owner(xvfb.name());
    ASSERT_TRUE(owner.ready());
    ChildProcess textdrop(QUENBRY_TEXTDROP_PATH,
                          {{"QUENBRY_PLATFORM", "linux"},
                           {"DISPLAY", xvfb.name()},
                           {"LSAN_OPTIONS", "suppressions=" QUENBRY_ATSPI_LSAN_SUPPRESSIONS}},
                          {"left", "for", "later"});
    // textdrop reads the clipboard before it writes there, and now waits for the owner's answer.
    ASSERT_TRUE(owner.waitForRequest(std::chrono::seconds(30))) << textdrop.stderrText();
    owner.close();
    xvfb.stop();

    EXPECT_EQ(ended(textdrop), 1);
    EXPECT_EQ(json::parse(textdrop.stdoutText(), nullptr, false), json::parse(R"({"status":"FAILED"})"))
        << textdrop.stdoutText();
    expectOneLineAndNoAssertion(textdrop.stderrText());
}

TEST_F(X11DisplayLossTest, TheWidgetSaysWhatHappenedAndEnds) {
    auto editor = startRecorder("org.example.Editor");
    ASSERT_NE(editor, nullptr);
    ChildProcess widget(QUENBRY_WIDGET_PATH, {{"QUENBRY_PLATFORM", "linux"},
                                              {"DISPLAY", xvfb.name()},
                                              {"LSAN_OPTIONS", "suppressions=" QUENBRY_ATSPI_LSAN_SUPPRESSIONS}});
    // Once it has answered a request, it is up on the display.
    widget.writeLine(json{{"channel", "widget-bridge:paste-ready"}, {"payload", {{"text", "x"}}}}.dump());
    bool answered = false;
    while (auto line = widget.nextStdoutLine(std::chrono::seconds(30))) {
        const json message = json::parse(*line, nullptr, false);
        if (message.is_object() && message.value("channel", "") == "widget-bridge:paste-result") {
            answered = true;
            break;
        }
    }
    ASSERT_TRUE(answered) << widget.stderrText();
    xvfb.stop();

    EXPECT_EQ(ended(widget), 1);
    expectOneLineAndNoAssertion(widget.stderrText());
}

// node with the shipped addon, as the host loads it.
class X11AddonHostTest : public X11World {
protected:
    void SetUp() override {
        X11World::SetUp();
        if (std::string(QUENBRY_NODE_PATH).empty()) {
            GTEST_SKIP() << "node is not installed";
        }
    }

    std::unique_ptr<ChildProcess> startHost(const std::string& script) {
        std::map<std::string, std::string> env{{"QUENBRY_PLATFORM", "linux"},
                                               {"DISPLAY", xvfb.name()},
                                               {"QUENBRY_AX_MODULE", QUENBRY_AX_MODULE_PATH}};
        // A sanitized addon needs the sanitizer's runtime loaded before node starts;
        // node's own allocations are not leak-checked.
        Dl_info info{};
        if (&__asan_init != nullptr && dladdr(reinterpret_cast<void*>(&__asan_init), &info) != 0 && info.dli_fname) {
            env["LD_PRELOAD"] = info.dli_fname;
            env["ASAN_OPTIONS"] = "detect_leaks=0";
        }
        return std::make_unique<ChildProcess>(QUENBRY_NODE_PATH, env,
                                              std::vector<std::string>{"-e", "const ax = require(process.env.QUENBRY_AX_MODULE);" + script});
    }
};

TEST_F(X11AddonHostTest, AHostThatCalledTheAddonOnADisplayEndsCleanly) {
    auto editor = startRecorder("org.example.Editor");
    ASSERT_NE(editor, nullptr);
    auto host = startHost("console.log(JSON.stringify(ax.insertText('hello')));");
    EXPECT_EQ(ended(*host), 0) << host->stderrText();
    EXPECT_THAT(host->stdoutText(), ::testing::HasSubstr("\"success\":"));
    EXPECT_THAT(host->stderrText(), ::testing::Not(::testing::HasSubstr("Assertion")));
}

TEST_F(X11AddonHostTest, AHostWhoseDisplayGoesAwaySaysWhatHappenedAndEnds) {
    auto editor = startRecorder("org.example.Editor");
    ASSERT_NE(editor, nullptr);
    // Each line on stdin is one more call.
    auto host = startHost("ax.insertText('hello'); console.log('ready');"
                          "process.stdin.on('data', () => console.log(JSON.stringify(ax.insertText('again'))));");
    ASSERT_EQ(host->nextStdoutLine(std::chrono::seconds(30)), "ready") << host->stderrText();
    xvfb.stop();
    host->writeLine("call");

    EXPECT_EQ(ended(*host), 1);
    expectOneLineAndNoAssertion(host->stderrText());
}

} // namespace
} // namespace quenbry::test
