// The wlr-data-control clipboard against sway, with wl-copy and wl-paste as
// the other applications. Run inside scripts/wayland-session.
#include "ChildProcess.h"
#include "quenbry/platform/wayland/WlrDataControlClipboard.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace quenbry::platform::wayland {
namespace {

using test::ChildProcess;
namespace type = pasteboardtype;

// Each test opens its own clipboard. `copier` holds the wl-copy process that currently owns the
// selection, if any.
class WaylandClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        clipboard = WlrDataControlClipboard::open("", error);
        ASSERT_TRUE(clipboard) << error;
    }

    // wl-copy --foreground keeps running while it owns the selection, so it is stopped and reaped
    // here to keep it from outliving the test.
    void TearDown() override {
        if (copier) {
            kill(copier->pid(), SIGTERM);
            copier->wait();
        }
    }

    // What wl-paste reads of `mime` ("" for its own choice of text).
    static std::string paste(const std::string& mime = "") {
        // --no-newline keeps wl-paste from appending a newline, so its output compares exactly
        // with what was written.
        std::vector<std::string> arguments{"--no-newline"};
        if (!mime.empty()) {
            arguments.insert(arguments.end(), {"--type", mime});
        }
        ChildProcess reader("/usr/bin/wl-paste", {}, arguments);
        reader.wait();
        return reader.stdoutText();
    }

    // wl-paste prints one offered MIME type per line.
    static std::vector<std::string> offeredTypes() {
        ChildProcess reader("/usr/bin/wl-paste", {}, {"--list-types"});
        reader.wait();
        return test::splitLines(reader.stdoutText());
    }

    // Another application copies, as a user would (wl-copy keeps serving
    // until the test ends or someone else copies).
    void copyElsewhere(const std::string& text, const std::string& mime) {
        // Any earlier wl-copy is stopped first, so only one copier is serving at a time.
        if (copier) {
            kill(copier->pid(), SIGTERM);
            copier->wait();
        }
        copier = std::make_unique<ChildProcess>("/usr/bin/wl-copy", std::map<std::string, std::string>{},
                                                std::vector<std::string>{"--foreground", "--type", mime, text});
    }

    // Waits (bounded) until the change count differs from `count`.
    bool countChangesFrom(std::int64_t count) {
        // Polls for up to 10 s. Each iteration runs wl-paste once, which gives the compositor time
        // to deliver the new selection.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (clipboard->changeCount() == count && std::chrono::steady_clock::now() < deadline) {
            offeredTypes(); // a round trip through the compositor
        }
        return clipboard->changeCount() != count;
    }

    std::unique_ptr<WlrDataControlClipboard> clipboard;
    std::unique_ptr<ChildProcess> copier;
};

TEST_F(WaylandClipboardTest, OffersEveryFlavourOfItsItemWithoutAWindow) {
    // clearContents returns the change count, and later checks compare against this value.
    const std::int64_t count = clipboard->clearContents();
    ASSERT_TRUE(clipboard->writeItems({PasteboardItem{{{std::string(type::string), "Grüße ✓ 😀"},
                                                       {std::string(type::html), "<b>Grüße</b>"},
                                                       {std::string(type::rtf), "{\\rtf1 Gr\\u252?\\'fc}"},
                                                       {std::string(type::transient), ""}}}}));
    // A superset check, because more types may be offered. The string flavour must appear both as
    // text/plain;charset=utf-8 and as UTF8_STRING, and the transient flavour under its own name.
    EXPECT_THAT(offeredTypes(), ::testing::IsSupersetOf(std::vector<std::string>{"text/plain;charset=utf-8", "UTF8_STRING", "text/html",
                                                                                     "text/rtf", std::string(type::transient)}));
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "Grüße ✓ 😀");
    EXPECT_EQ(paste("text/html"), "<b>Grüße</b>");
    EXPECT_EQ(paste("text/rtf"), "{\\rtf1 Gr\\u252?\\'fc}");
    // Its own writes coming back from the compositor are no change.
    EXPECT_EQ(clipboard->changeCount(), count);
    EXPECT_EQ(clipboard->string(type::string), "Grüße ✓ 😀");
}

// One copy by another client must raise the count by exactly one.
TEST_F(WaylandClipboardTest, ReadsAnotherApplicationsCopyAndCountsIt) {
    const std::int64_t before = clipboard->changeCount();
    copyElsewhere("<i>from elsewhere</i> ñ", "text/html");
    ASSERT_TRUE(countChangesFrom(before));
    EXPECT_EQ(clipboard->changeCount(), before + 1);
    const auto items = clipboard->items();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].data(type::html), "<i>from elsewhere</i> ñ");
    EXPECT_EQ(clipboard->string(type::html), "<i>from elsewhere</i> ñ");
    // A write needs the selection first.
    EXPECT_FALSE(clipboard->writeItems({PasteboardItem{{{std::string(type::string), "lost"}}}}));
    EXPECT_EQ(paste("text/html"), "<i>from elsewhere</i> ñ");
}

// The restore sequence: save the user's items, paste this process's text, and write the saved
// items back only if the count still equals the value clearContents returned.
TEST_F(WaylandClipboardTest, RestoresTheUsersClipboardExactlyAfterItsOwnPaste) {
    const std::int64_t before = clipboard->changeCount();
    copyElsewhere("the user's ✂ text", "text/plain;charset=utf-8");
    ASSERT_TRUE(countChangesFrom(before));
    const auto saved = clipboard->items();
    ASSERT_EQ(saved.size(), 1U);
    ASSERT_EQ(saved[0].data(type::string), "the user's ✂ text");

    const std::int64_t ours = clipboard->clearContents();
    ASSERT_TRUE(clipboard->setString("dictated", type::string));
    EXPECT_EQ(paste(), "dictated");
    ASSERT_EQ(clipboard->changeCount(), ours); // nobody copied meanwhile: restore
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->writeItems(saved));
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "the user's ✂ text");
}

// When the user copies during the paste, the count moves away from `ours`. The later setString
// must then fail instead of overwriting the user's copy.
TEST_F(WaylandClipboardTest, ACopyByTheUserDuringAPasteChangesTheCountAndTakesTheSelection) {
    const std::int64_t ours = clipboard->clearContents();
    ASSERT_TRUE(clipboard->setString("dictated", type::string));
    copyElsewhere("copied meanwhile", "text/plain;charset=utf-8");
    ASSERT_TRUE(countChangesFrom(ours)); // so the engine leaves it alone
    EXPECT_EQ(clipboard->string(type::string), "copied meanwhile");
    EXPECT_FALSE(clipboard->setString("restored over it", type::string));
    EXPECT_EQ(paste(), "copied meanwhile");
}

TEST_F(WaylandClipboardTest, ServesItsItemsUntilAnotherClientCopies) {
    // Returns at once because nothing is owned yet. After clearContents, ownership still stays
    // false until something is written.
    clipboard->serveWhileOwned(); // nothing of this process's to serve: returns at once
    clipboard->clearContents();
    EXPECT_FALSE(clipboard->ownsSelection()); // an empty selection is nothing to keep
    ASSERT_TRUE(clipboard->setString("kept", type::string));
    EXPECT_TRUE(clipboard->ownsSelection());
    EXPECT_EQ(paste(), "kept");
    copyElsewhere("newer", "text/plain;charset=utf-8");
    // Blocks until wl-copy takes the selection, and then ownership is lost.
    clipboard->serveWhileOwned(); // until wl-copy's copy arrives
    EXPECT_FALSE(clipboard->ownsSelection());
    EXPECT_EQ(paste(), "newer");
}

// The html flavour has no stored data, so it comes from the provider. The plain flavour is served
// from its stored value without calling the provider, which is why `asked` stays 0 until html is
// read.
TEST_F(WaylandClipboardTest, AsksALazyItemsProviderOnlyWhenAReaderWantsTheFlavour) {
    std::atomic<int> asked{0};
    clipboard->clearContents();
    PasteboardLazyItem item;
    item.item.flavours = {{std::string(type::string), "plain"}, {std::string(type::html), std::nullopt}};
    item.provider = [&asked](std::string_view requested) -> std::optional<std::string> {
        ++asked;
        return requested == type::html ? std::optional<std::string>("<p>late</p>") : std::nullopt;
    };
    ASSERT_TRUE(clipboard->writeLazyItem(std::move(item)));
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "plain");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(paste("text/html"), "<p>late</p>");
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace quenbry::platform::wayland
