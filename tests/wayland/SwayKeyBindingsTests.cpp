// Push-to-talk and hotkey keys through sway's key bindings, against the
// session's sway (run inside scripts/wayland-session, which CTest does) and
// against a stand-in IPC server for what the real one will not do on demand
// (going away).
#include "TempDir.h"
#include "WaylandGtkApp.h"
#include "quenbry/platform/wayland/SwayIpc.h"
#include "quenbry/platform/wayland/SwayKeyBindings.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace quenbry::platform::wayland {
namespace {

using namespace eventflags;
using ::testing::HasSubstr;

// The three event types a push-to-talk or hotkey key produces here: the modifiers below arrive as
// flagsChanged, and the function keys as keyDown and keyUp.
constexpr InputEventMask kKeys = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp) |
                                 eventMaskBit(InputEventType::flagsChanged);

// An event as a monitor saw it, with the keyboard's state at that moment.
struct Seen {
    InputEventType type;
    std::uint16_t keyCode;
    std::uint64_t flags;
    // Read inside the monitor callback, so a press records true only if the keyboard had marked
    // the key down before it notified its monitors, and a release records false only if it had
    // already cleared it.
    bool keyDown;            // isKeyDown(keyCode)
    std::uint64_t keyboardFlags; // modifierFlags()
    // Defaulted equality compares all five fields, so a vector comparison fails on any difference
    // in event type, key, flags or the keyboard's state.
    bool operator==(const Seen&) const = default;
};

// gtest finds this overload by argument-dependent lookup in this namespace. It prints both flag
// words in hex, then switches the stream back to decimal.
void PrintTo(const Seen& s, std::ostream* out) {
    *out << "{type " << static_cast<int>(s.type) << ", key " << s.keyCode << ", flags 0x" << std::hex << s.flags
         << ", down " << s.keyDown << ", keyboard 0x" << s.keyboardFlags << std::dec << "}";
}

class SwayKeyBindingsTest : public ::testing::Test {
protected:
    // Each test opens its own virtual keyboard and registers the recording monitor before it opens
    // any bindings, so every event that reaches monitors lands in `seen`, in arrival order.
    void SetUp() override {
        ASSERT_NE(std::getenv("SWAYSOCK"), nullptr) << "run inside scripts/wayland-session";
        std::string error;
        keyboard = WaylandVirtualKeyboard::open("", error);
        ASSERT_TRUE(keyboard) << error;
        // Captures `this`. The monitor lives as long as the keyboard, which is a member of the
        // same fixture.
        keyboard->addGlobalMonitor(kKeys, [this](const InputEvent& e) {
            seen.push_back({e.type, e.keyCode, e.flags, keyboard->isKeyDown(e.keyCode), keyboard->modifierFlags()});
        });
    }

    // Runs the loop until `count` events were seen (a few seconds at most).
    bool waitForEvents(std::size_t count) {
        // Waits for real time through the steady clock: in 0.1 s slices, for at most 5 s. The
        // result only says whether `count` was reached, so `seen` may hold more events than asked
        // for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            loop.waitForPosted(runtime::Seconds(0.1));
        }
        return seen.size() >= count;
    }

    // Posts a flagsChanged event and asserts that sync succeeds, so the compositor has taken the
    // event before the caller waits for monitors.
    void postFlags(std::uint16_t keyCode, std::uint64_t flags) {
        InputEvent event;
        event.type = InputEventType::flagsChanged;
        event.keyCode = keyCode;
        event.flags = flags;
        keyboard->post(event);
        ASSERT_TRUE(keyboard->sync());
    }

    // Opens a fresh IPC connection for each command and returns "ok" or the error text, so tests
    // can compare the result directly and see sway's message when the comparison fails.
    static std::string runCommand(const std::string& command) {
        std::string error;
        auto ipc = SwayIpc::connect(std::getenv("SWAYSOCK"), error);
        if (!ipc) {
            return error;
        }
        return ipc->runCommands(command, std::chrono::seconds(2), error) ? "ok" : error;
    }

    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    std::unique_ptr<WaylandVirtualKeyboard> keyboard;
    std::vector<Seen> seen;
};

// For each modifier, a press with its flags and then a release with no flags must give exactly two
// flagsChanged events, with the keyboard's state already updated at each one.
TEST_F(SwayKeyBindingsTest, EveryPushToTalkKeyReachesGlobalMonitorsAsItsPressAndRelease) {
    auto bindings = SwayKeyBindings::open(loop, *keyboard);
    ASSERT_NE(bindings, nullptr);
    struct Modifier {
        std::uint16_t keyCode;
        std::uint64_t flags;
    };
    // Command is the Super key.
    const Modifier modifiers[] = {
        {56, kShift | kDeviceLeftShift},         {60, kShift | kDeviceRightShift},
        {59, kControl | kDeviceLeftControl},     {62, kControl | kDeviceRightControl},
        {58, kAlternate | kDeviceLeftAlternate}, {61, kAlternate | kDeviceRightAlternate},
        {55, kCommand | kDeviceLeftCommand},     {54, kCommand | kDeviceRightCommand},
    };
    for (const Modifier& m : modifiers) {
        SCOPED_TRACE("key " + std::to_string(m.keyCode));
        // Cleared for each key, so waitForEvents(2) counts only this key's press and release.
        seen.clear();
        postFlags(m.keyCode, m.flags);
        postFlags(m.keyCode, 0);
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(seen, (std::vector<Seen>{{InputEventType::flagsChanged, m.keyCode, m.flags, true, m.flags},
                                           {InputEventType::flagsChanged, m.keyCode, 0, false, 0}}));
    }
    // F13 to F19: key downs and ups.
    for (const std::uint16_t keyCode : {105, 107, 113, 106, 64, 79, 80}) {
        // The codes are listed in F13 to F19 order, which is not numeric order.
        SCOPED_TRACE("key " + std::to_string(keyCode));
        seen.clear();
        // pressKey posts the down and the up with no flags; one sync afterwards covers both.
        test::pressKey(*keyboard, keyCode);
        ASSERT_TRUE(keyboard->sync());
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(seen, (std::vector<Seen>{{InputEventType::keyDown, keyCode, 0, true, 0},
                                           {InputEventType::keyUp, keyCode, 0, false, 0}}));
    }
}

// Four events reach the recording monitor: two flagsChanged, one keyDown and one keyUp. A monitor
// whose mask is keyDown alone must get exactly one of them.
TEST_F(SwayKeyBindingsTest, MonitorsSeeOnlyTheirMaskAndRemovedOnesNothing) {
    auto bindings = SwayKeyBindings::open(loop, *keyboard);
    ASSERT_NE(bindings, nullptr);
    std::vector<InputEventType> downsOnly;
    keyboard->addGlobalMonitor(eventMaskBit(InputEventType::keyDown), [&](const InputEvent& e) { downsOnly.push_back(e.type); });
    // Removed before anything is posted, so any call to it means removal did not take effect.
    const auto removed = keyboard->addGlobalMonitor(kKeys, [](const InputEvent&) { ADD_FAILURE() << "a removed monitor was called"; });
    keyboard->removeMonitor(removed);
    postFlags(61, kAlternate | kDeviceRightAlternate);
    postFlags(61, 0);
    test::pressKey(*keyboard, 105);
    ASSERT_TRUE(keyboard->sync());
    // Waiting for all four recorded events makes sure `downsOnly` has had the chance to see every
    // one of them.
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(downsOnly, std::vector<InputEventType>{InputEventType::keyDown});
}

// 56 is Left Shift, and key code 0 with kShift is the typed "a".
TEST_F(SwayKeyBindingsTest, ABoundShiftStillShiftsTypingButItsReleaseAfterTypingIsNotReported) {
    auto bindings = SwayKeyBindings::open(loop, *keyboard);
    ASSERT_NE(bindings, nullptr);
    auto app = test::WaylandGtkApp::start({"Gtk3", "3"});
    ASSERT_TRUE(app);
    // Left Shift held as a keyboard does (the key, then the modifier), "a"
    // typed under it, Shift released: sway withholds the bound key itself,
    // not the modifier state, so the field gets a capital.
    postFlags(56, kShift | kDeviceLeftShift);
    test::pressKey(*keyboard, 0, kShift);
    postFlags(56, 0);
    // The GTK field must show a capital, which shows that the Shift modifier state reached the
    // client even though the bound key did not.
    EXPECT_EQ(app->textOnceTyped("A", [this] { return keyboard->sync(); }), "A");
    // Only the Shift press reaches the monitor; its release, after "a" was typed, is not reported.
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(seen[0], (Seen{InputEventType::flagsChanged, 56, kShift | kDeviceLeftShift, true, kShift | kDeviceLeftShift}));
    // sway runs a release binding only when no other key was pressed while
    // the key was held: Shift still counts as down until its next press,
    // which shows that it was released in between.
    loop.runUntilIdle();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(keyboard->isKeyDown(56));
    // The next press first yields the overdue release, and then the press itself. This is why four
    // events are expected from two posted presses and releases.
    postFlags(56, kShift | kDeviceLeftShift);
    postFlags(56, 0);
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(seen, (std::vector<Seen>{
                        {InputEventType::flagsChanged, 56, kShift | kDeviceLeftShift, true, kShift | kDeviceLeftShift},
                        {InputEventType::flagsChanged, 56, 0, false, 0},
                        {InputEventType::flagsChanged, 56, kShift | kDeviceLeftShift, true, kShift | kDeviceLeftShift},
                        {InputEventType::flagsChanged, 56, 0, false, 0}}));
}

// Alt_R is key code 61: the press and release posted below must reach the monitor even though the
// leftover binding was set on the same key first.
TEST_F(SwayKeyBindingsTest, ReplacesLeftoverBindingsAndRemovesItsOwnAndSurvivesAReload) {
    // A binding on the same key, as a crashed run or the user's config leaves it.
    ASSERT_EQ(runCommand("bindsym --no-repeat Alt_R nop leftover"), "ok");
    auto bindings = SwayKeyBindings::open(loop, *keyboard);
    ASSERT_NE(bindings, nullptr);
    postFlags(61, kAlternate | kDeviceRightAlternate);
    postFlags(61, 0);
    ASSERT_TRUE(waitForEvents(2));

    // A reload drops run-time bindings; they come back once sway reports it.
    ASSERT_EQ(runCommand("reload"), "ok");
    // Tracks only what happens after the reload. The loop keeps posting press and release in 50 ms
    // steps until a release is recorded, because the bindings return only some time after sway
    // reports the reload.
    seen.clear();
    const auto released = [this] {
        return std::ranges::any_of(seen, [](const Seen& s) { return !s.keyDown; });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!released() && std::chrono::steady_clock::now() < deadline) {
        postFlags(61, kAlternate | kDeviceRightAlternate);
        postFlags(61, 0);
        loop.waitForPosted(runtime::Seconds(0.05));
    }
    EXPECT_TRUE(released());

    // Destroying the bindings must remove them. Each unbind below must then fail with "Could not
    // find", including the leftover Alt_R binding that open replaced.
    bindings.reset();
    for (const std::string binding : {"unbindsym Alt_R", "unbindsym --release Alt_R", "unbindcode 191",
                                      "unbindsym --release F19", "unbindsym Super_L"}) {
        EXPECT_THAT(runCommand(binding), HasSubstr("Could not find")) << binding;
    }
}

TEST_F(SwayKeyBindingsTest, WithoutSwayItSaysSoAndTheKeyboardKeepsWorking) {
    // Copied before unsetenv, because the getenv pointer is not kept after the variable changes.
    const std::string swaysock = std::getenv("SWAYSOCK");
    test::TempDir dir;
    ::testing::internal::CaptureStderr();
    // Both failures are checked under one stderr capture. SWAYSOCK is restored before the second
    // open, which names a socket file that was never created, and before the later tests run.
    unsetenv("SWAYSOCK");
    EXPECT_EQ(SwayKeyBindings::open(loop, *keyboard), nullptr);
    setenv("SWAYSOCK", swaysock.c_str(), 1);
    EXPECT_EQ(SwayKeyBindings::open(loop, *keyboard, dir.file("no-sway.sock")), nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("[Keyboard] push-to-talk and hotkeys are not available on this compositor: SWAYSOCK is not set"));
    EXPECT_THAT(log, HasSubstr("[Keyboard] push-to-talk and hotkeys are not available on this compositor: cannot connect to sway"));

    // Posting still works; no key counts as down.
    postFlags(61, kAlternate | kDeviceRightAlternate);
    // With no bindings, the posted press neither marks the key down nor sets modifier flags on the
    // keyboard.
    EXPECT_FALSE(keyboard->isKeyDown(61));
    EXPECT_EQ(keyboard->modifierFlags(), 0u);
    postFlags(61, 0);
}

// A stand-in for sway's IPC server: answers every command with
// `commandReply` and a subscription with success followed by `events`
// (binding events' JSON), after which it closes that connection, as sway
// does when it exits. With `answers` false it takes requests and never
// replies.
class FakeSway {
public:
    // Binds a Unix socket at `path`; strncpy truncates a long path so sun_path stays
    // NUL-terminated. The acceptor thread starts one serving thread per accepted client. EXPECT is
    // used rather than ASSERT because this is a constructor.
    FakeSway(const std::string& path, std::vector<std::string> events, bool answers = true,
             std::string commandReply = R"([{"success":true}])")
        : events_(std::move(events)), answers_(answers), commandReply_(std::move(commandReply)) {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 4), 0);
        acceptor_ = std::thread([this] {
            // The loop ends when accept fails, which shutdown in the destructor causes.
            for (int fd; (fd = accept(listener_, nullptr, nullptr)) >= 0;) {
                connections_.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    // Order matters here. Shutdown stops the acceptor, which is joined before `connections_` is
    // read, since only the acceptor appends to it. Then each serving thread is joined; each one
    // ends when its client closes the connection or its subscription has been served.
    ~FakeSway() {
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        for (auto& connection : connections_) {
            connection.join();
        }
        close(listener_);
    }

private:
    // Frames a message the way i3 and sway IPC do: the "i3-ipc" magic, then the payload length and
    // the type as native-order 32-bit integers, then the payload. MSG_NOSIGNAL keeps a client that
    // has already gone from raising SIGPIPE.
    static void sendMessage(int fd, std::uint32_t type, const std::string& payload) {
        std::string out = "i3-ipc";
        const auto length = static_cast<std::uint32_t>(payload.size());
        out.append(reinterpret_cast<const char*>(&length), 4);
        out.append(reinterpret_cast<const char*>(&type), 4);
        out += payload;
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    // Until the client closes the connection, or the subscription's events are sent.
    void serve(int fd) {
        // 14 bytes: 6 of magic, 4 of length and 4 of type. The magic is read but never checked.
        char header[14];
        while (recv(fd, header, sizeof header, MSG_WAITALL) == sizeof header) {
            std::uint32_t length = 0;
            std::uint32_t type = 0;
            std::memcpy(&length, header + 6, 4);
            std::memcpy(&type, header + 10, 4);
            std::string payload(length, '\0');
            // An empty payload skips the read. A short read ends the connection.
            if (length > 0 && recv(fd, payload.data(), length, MSG_WAITALL) != static_cast<ssize_t>(length)) {
                break;
            }
            // Requests are read and dropped, so the client gets no reply and must give up on its
            // own.
            if (!answers_) {
                continue;
            }
            // Every request that is not a subscription gets `commandReply_`, sent back under the
            // request's own type.
            if (type != SwayIpc::kSubscribe) {
                sendMessage(fd, type, commandReply_);
                continue;
            }
            sendMessage(fd, type, R"({"success":true})");
            for (const std::string& event : events_) {
                sendMessage(fd, SwayIpc::kBindingEvent, event);
            }
            // Closing right after the events is how this server makes the client see sway go away.
            break;
        }
        close(fd);
    }

    std::vector<std::string> events_;
    bool answers_;
    std::string commandReply_;
    int listener_ = -1;
    std::thread acceptor_;
    std::vector<std::thread> connections_; // the acceptor's until it stops
};

// Of the eight events, only "Alt_R down" and "F13 down" count. The others (another program's
// command, non-JSON, wrongly typed fields, a string binding, an array, and the unknown state
// "sideways") must be skipped without effect.
TEST_F(SwayKeyBindingsTest, WhenSwayGoesAwayTheKeysStillDownAreReleasedAndNothingMoreArrives) {
    test::TempDir dir;
    // Events for other programs' bindings and unreadable ones are passed over.
    FakeSway sway(dir.file("sway.sock"), {R"({"change":"run","binding":{"command":"exec foot"}})", "not json",
                                          R"({"change":5,"binding":{"command":7}})", R"({"binding":"nop"})", "[1]",
                                          R"({"change":"run","binding":{"command":"nop quenbry-keys Alt_R sideways"}})",
                                          R"({"change":"run","binding":{"command":"nop quenbry-keys Alt_R down"}})",
                                          R"({"change":"run","binding":{"command":"nop quenbry-keys F13 down"}})"});
    ::testing::internal::CaptureStderr();
    auto bindings = SwayKeyBindings::open(loop, *keyboard, dir.file("sway.sock"));
    ASSERT_NE(bindings, nullptr);
    ASSERT_TRUE(waitForEvents(4));
    // Reset only after the four events arrived, so the captured stderr already holds the
    // lost-connection message.
    bindings.reset();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("[Keyboard] lost sway's IPC connection (sway closed the connection): push-to-talk and hotkeys stop"));
    const std::uint64_t alt = kAlternate | kDeviceRightAlternate;
    // Asserted before indexing, so a missing event stops the test instead of reading past the end.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (Seen{InputEventType::flagsChanged, 61, alt, true, alt}));
    // F13's keyDown carries the Alt flags because Alt_R is still held at that point.
    EXPECT_EQ(seen[1], (Seen{InputEventType::keyDown, 105, alt, true, alt}));
    // Released in key-code order.
    EXPECT_EQ(seen[2], (Seen{InputEventType::flagsChanged, 61, 0, false, 0}));
    EXPECT_EQ(seen[3], (Seen{InputEventType::keyUp, 105, 0, false, 0}));
}

TEST_F(SwayKeyBindingsTest, ASwayThatRefusesTheBindingsIsReported) {
    test::TempDir dir;
    FakeSway sway(dir.file("sway.sock"), {}, true, R"([{"success":false,"error":"Unknown/invalid command 'bindsym'"}])");
    ::testing::internal::CaptureStderr();
    // The first command sent binds Shift_L, and the message quotes it together with sway's error
    // text.
    EXPECT_EQ(SwayKeyBindings::open(loop, *keyboard, dir.file("sway.sock")), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("push-to-talk and hotkeys are not available on this compositor: sway refused \"bindsym "
                          "--no-repeat Shift_L nop quenbry-keys Shift_L down\": Unknown/invalid command 'bindsym'"));
}

// With `answers` false, open must return null after a bounded wait instead of blocking. The
// serving thread then ends once the client closes the connection.
TEST_F(SwayKeyBindingsTest, ASwayThatDoesNotAnswerIsGivenUpOnInBoundedTime) {
    test::TempDir dir;
    FakeSway sway(dir.file("sway.sock"), {}, false);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SwayKeyBindings::open(loop, *keyboard, dir.file("sway.sock")), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("push-to-talk and hotkeys are not available on this compositor: sway did not answer in time"));
}

} // namespace
} // namespace quenbry::platform::wayland
