// The engine's clipboard paste on a real X display: the X11 clipboard, the
// X11 keyboard (Command+V goes out as Control+V) and an X client that pastes
// on Control+V, then the user's clipboard put back, or left alone when
// someone copied meanwhile.
#include "TextInsertionCore.h"
#include "X11World.h"
#include "quenbry/platform/common/UnavailableAccessibility.h"
#include "quenbry/platform/linux/PosixFileSystem.h"
#include "quenbry/platform/linux/X11Clipboard.h"
#include "quenbry/platform/linux/X11Keyboard.h"
#include "quenbry/platform/linux/X11Workspace.h"

#include <gmock/gmock.h>

#include <X11/Xlib.h>

#include <thread>

namespace quenbry::platform::linuxos {
namespace {

namespace pt = pasteboardtype;
using ::testing::ElementsAre;

class X11PasteTest : public test::X11World {
protected:
    std::string error;
    std::unique_ptr<X11Keyboard> keyboard;
    std::unique_ptr<X11Workspace> workspace;
    std::unique_ptr<X11Clipboard> clipboard; // the engine's
    std::unique_ptr<X11Clipboard> userApp;   // the application the user copied in
    PosixFileSystem files;
    common::UnavailableAccessibility accessibility; // the paste path needs none

    void SetUp() override {
        X11World::SetUp();
        keyboard = X11Keyboard::open(loop, xvfb.name(), error);
        ASSERT_NE(keyboard, nullptr) << error;
        workspace = X11Workspace::open(loop, xvfb.name(), error);
        ASSERT_NE(workspace, nullptr) << error;
        clipboard = X11Clipboard::open(xvfb.name(), error);
        ASSERT_NE(clipboard, nullptr) << error;
        userApp = X11Clipboard::open(xvfb.name(), error);
        ASSERT_NE(userApp, nullptr) << error;
    }

    // Runs the engine's paste as the widget does: inside a main-loop task,
    // where the loop cannot run while the engine waits on the clock.
    textinsertion::InsertionVerification pasteInLoopTask(const std::string& text) {
        auto core = engine();
        std::optional<textinsertion::InsertionVerification> result;
        loop.post([&] { result = core.insertViaClipboard(text, {}, false); });
        loop.runUntilIdle();
        return result.value_or(textinsertion::InsertionVerification::failed);
    }

    textinsertion::TextInsertionCore engine() {
        return textinsertion::TextInsertionCore({accessibility, *workspace, files, clock, clipboard.get(), keyboard.get()});
    }

    static PasteboardItem usersCopy() {
        PasteboardItem item;
        item.set(pt::html, "<b>the user's</b> copy");
        item.set(pt::rtf, "{\\rtf1 the user's copy}");
        item.set(pt::string, "the user's copy");
        return item;
    }

    // The user copies in another application, and the engine sees it.
    void userCopies() {
        const std::int64_t before = clipboard->changeCount();
        userApp->clearContents();
        ASSERT_TRUE(userApp->writeItems({usersCopy()}));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (clipboard->changeCount() == before && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        ASSERT_NE(clipboard->changeCount(), before);
    }
};

TEST_F(X11PasteTest, ThePasteReachesTheApplicationAndTheUsersClipboardComesBackWithEveryFlavour) {
    auto editor = startRecorder("org.example.Editor", true);
    ASSERT_NE(editor, nullptr);
    userCopies();

    EXPECT_EQ(pasteInLoopTask("dictated words"), textinsertion::InsertionVerification::unverifiable);

    EXPECT_EQ(editor->nextStdoutLine(std::chrono::seconds(5)), "pasted dictated words");
    EXPECT_TRUE(clipboard->ownsSelection());
    // Read back by another client, over X: every flavour, in its order.
    EXPECT_THAT(userApp->items(), ElementsAre(usersCopy()));
}

TEST_F(X11PasteTest, ACopyMadeWhileThePasteIsUnderWayIsNotOverwritten) {
    auto editor = startRecorder("org.example.Editor", true);
    ASSERT_NE(editor, nullptr);
    userCopies();
    // Right after the editor pastes, another client takes the clipboard.
    Display* other = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(other, nullptr);
    const Window otherWindow = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboardAtom = XInternAtom(other, "CLIPBOARD", False);
    std::optional<std::string> pasted;
    std::thread copier([&] {
        pasted = editor->nextStdoutLine(std::chrono::seconds(5));
        XSetSelectionOwner(other, clipboardAtom, otherWindow, CurrentTime);
        XSync(other, False);
    });

    EXPECT_EQ(pasteInLoopTask("dictated words"), textinsertion::InsertionVerification::unverifiable);
    copier.join();

    EXPECT_EQ(pasted, "pasted dictated words");
    EXPECT_FALSE(clipboard->ownsSelection());
    EXPECT_EQ(XGetSelectionOwner(other, clipboardAtom), otherWindow);
    XCloseDisplay(other);
}

} // namespace
} // namespace quenbry::platform::linuxos
