// The X11 clipboard against a private Xvfb and other clients: xclip as the
// other application, and raw Xlib where xclip cannot play the part.
#include "FakeClipboardManager.h"
#include "X11World.h"
#include "quenbry/platform/linux/X11Clipboard.h"

#include <gmock/gmock.h>

#include <X11/Xlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <mutex>
#include <thread>

namespace quenbry::platform::linuxos {
namespace {

namespace pt = pasteboardtype;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Each test gets its own Xvfb through X11World; xvfb.name() is the display string that every
// client here, in this process or in xclip, connects to.
class X11ClipboardTest : public test::X11World {
protected:
    // Reports the open error as a non-fatal failure and still hands back null, so each caller
    // follows with ASSERT_NE to stop the test before using it.
    std::unique_ptr<X11Clipboard> open(X11Clipboard::Options options = {}) {
        std::string error;
        auto clipboard = X11Clipboard::open(xvfb.name(), options, error);
        EXPECT_NE(clipboard, nullptr) << error;
        return clipboard;
    }

    // What `xclip -o` prints for `target`; nothing when it fails.
    std::optional<std::string> xclipOut(const std::string& target) {
        // DISPLAY is passed explicitly so xclip talks to the private Xvfb, not whatever display
        // the test runner inherited.
        test::ChildProcess xclip("/usr/bin/xclip", {{"DISPLAY", xvfb.name()}},
                                 {"-selection", "clipboard", "-o", "-t", target});
        // A non-zero exit means xclip got no conversion (the owner refused the target, or there
        // was no owner), which maps to nullopt rather than to empty text.
        if (xclip.wait() != 0) {
            return std::nullopt;
        }
        return xclip.stdoutText();
    }

    // xclip owning the clipboard with `bytes` as `target`, in the foreground
    // so that it can be stopped by pid; null when it does not take ownership.
    std::unique_ptr<test::ChildProcess> xclipIn(const std::string& target, const std::string& bytes) {
        Display* display = XOpenDisplay(xvfb.name().c_str());
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        // Recording the previous owner first lets the wait below tell xclip's ownership apart from
        // an owner that was already there, such as this test's own clipboard.
        const Window before = XGetSelectionOwner(display, clipboard);
        auto xclip = std::make_unique<test::ChildProcess>(
            "/usr/bin/xclip", std::map<std::string, std::string>{{"DISPLAY", xvfb.name()}},
            std::vector<std::string>{"-quiet", "-selection", "clipboard", "-i", "-t", target});
        // The bytes go in through stdin and stdin is closed, so xclip reads to EOF and only then
        // claims the selection.
        xclip->write(bytes);
        xclip->closeStdin();
        // Its "waiting" line is block-buffered: the owner changing says it is ready.
        const bool owns = eventually([&] {
            const Window now = XGetSelectionOwner(display, clipboard);
            return now != None && now != before;
        });
        // The probing connection is closed on both paths so no extra client stays attached to the
        // display.
        XCloseDisplay(display);
        if (!owns) {
            ADD_FAILURE() << "xclip took no ownership\n" << xclip->stderrText();
            return nullptr;
        }
        return xclip;
    }

    // SIGTERM, then wait to reap the child, then reset so a second stop on the same pointer does
    // nothing.
    static void stop(std::unique_ptr<test::ChildProcess>& child) {
        if (child) {
            kill(child->pid(), SIGTERM);
            child->wait();
            child.reset();
        }
    }

    // Waits (bounded) for the owner thread to see a notice the server has sent.
    static bool eventually(const std::function<bool()>& done) {
        // Spins with yield instead of sleeping for up to five seconds, so a change count bumped by
        // the owner thread is seen as soon as it lands.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
};

// One item carrying text, RTF, HTML, PNG and an empty transient flavour; tests compare against
// fresh copies, so it needs to be equal each time it is built.
PasteboardItem richItem() {
    PasteboardItem item;
    item.set(pt::string, "Grüße, naïve café");
    item.set(pt::rtf, "{\\rtf1\\ansi Gr\\'fc\\'dfe}");
    item.set(pt::html, "<p>Gr&uuml;&szlig;e</p>");
    // The explicit length of 16 keeps the embedded zero bytes that the const char* constructor
    // would cut off at.
    item.set(pt::png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    item.set(pt::transient, "");
    return item;
}

TEST_F(X11ClipboardTest, EveryFlavourIsOfferedAtOnceUnderItsTargetsAndAnotherClientReadsEachOne) {
    auto clipboard = open();
    ASSERT_NE(clipboard, nullptr);
    PasteboardItem second;
    second.set(pt::string, "kept for this process");
    // clearContents takes ownership first; writeItems is refused on contents this process does not
    // own, as the third test checks.
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->writeItems({richItem(), second}));

    const auto targets = xclipOut("TARGETS");
    ASSERT_TRUE(targets.has_value());
    // The text flavour alone is expected to be offered under four targets and RTF under two, next
    // to the three meta targets every owner answers.
    EXPECT_THAT(test::splitLines(*targets),
                UnorderedElementsAreArray({"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "text/plain;charset=utf-8", "STRING",
                                           "TEXT", "text/rtf", "text/richtext", "text/html", "image/png",
                                           "org.nspasteboard.TransientType"}));
    // By the X conventions STRING is Latin-1, so STRING and TEXT are expected to carry the same
    // text at one byte per character instead of UTF-8.
    const std::string latin1 = "Gr\xFC\xDF" "e, na\xEFve caf\xE9";
    const std::pair<std::string, std::string> reads[] = {
        {"UTF8_STRING", "Grüße, naïve café"},
        {"text/plain;charset=utf-8", "Grüße, naïve café"},
        {"STRING", latin1},
        {"TEXT", latin1},
        {"text/rtf", "{\\rtf1\\ansi Gr\\'fc\\'dfe}"},
        {"text/richtext", "{\\rtf1\\ansi Gr\\'fc\\'dfe}"},
        {"text/html", "<p>Gr&uuml;&szlig;e</p>"},
        {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"org.nspasteboard.TransientType", ""},
    };
    for (const auto& [target, bytes] : reads) {
        EXPECT_EQ(xclipOut(target), bytes) << target;
    }
    // Answered from what this process holds, both items.
    EXPECT_THAT(clipboard->items(), ElementsAre(richItem(), second));
    EXPECT_EQ(clipboard->string(pt::html), "<p>Gr&uuml;&szlig;e</p>");
}

TEST_F(X11ClipboardTest, TextOutsideLatin1IsRefusedAsStringAndSentAsUtf8ForText) {
    auto clipboard = open();
    ASSERT_NE(clipboard, nullptr);
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->setString("日本語 ✓", pt::string));
    // A string with characters outside Latin-1 cannot be given as STRING, so that conversion is
    // refused, while TEXT falls back to the UTF-8 bytes.
    EXPECT_EQ(xclipOut("STRING"), std::nullopt);
    EXPECT_EQ(xclipOut("TEXT"), "日本語 ✓");
    EXPECT_EQ(xclipOut("UTF8_STRING"), "日本語 ✓");
}

TEST_F(X11ClipboardTest, AnotherClientsCopyIsCountedReadAndCannotBeAppendedTo) {
    auto clipboard = open();
    ASSERT_NE(clipboard, nullptr);
    // With no selection owner at all, reading gives no items instead of failing or blocking.
    EXPECT_THAT(clipboard->items(), IsEmpty()); // no owner at all
    // clearContents returns the change count it produced; every later step is counted as an offset
    // from it.
    const std::int64_t mine = clipboard->clearContents();
    EXPECT_EQ(clipboard->changeCount(), mine);

    auto html = xclipIn("text/html", "<b>copied</b>");
    ASSERT_NE(html, nullptr);
    // Another client taking ownership bumps the count by exactly one, seen asynchronously through
    // the owner thread.
    ASSERT_TRUE(eventually([&] { return clipboard->changeCount() == mine + 1; })) << clipboard->changeCount();
    EXPECT_FALSE(clipboard->ownsSelection());
    PasteboardItem expected;
    expected.set(pt::html, "<b>copied</b>");
    EXPECT_THAT(clipboard->items(), ElementsAre(expected));
    EXPECT_EQ(clipboard->string(pt::string), std::nullopt);
    // Someone else's contents cannot be added to: a writer clears first.
    EXPECT_FALSE(clipboard->writeItems({expected}));
    EXPECT_FALSE(clipboard->setString("x", pt::string));

    auto text = xclipIn("UTF8_STRING", "héllo\nwörld");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(eventually([&] { return clipboard->changeCount() == mine + 2; })) << clipboard->changeCount();
    // Reaps the first xclip, which exits on its own once the second one takes the selection from
    // it.
    html->wait(); // xclip leaves once it loses the selection
    EXPECT_EQ(clipboard->string(pt::string), "héllo\nwörld");

    // The owner going away empties the clipboard: that is a change too.
    stop(text);
    ASSERT_TRUE(eventually([&] { return clipboard->changeCount() == mine + 3; })) << clipboard->changeCount();
    EXPECT_THAT(clipboard->items(), IsEmpty());

    // Our own write counts once, at once, and takes the selection from the
    // next copier's predecessor.
    EXPECT_EQ(clipboard->clearContents(), mine + 4);
    EXPECT_TRUE(clipboard->ownsSelection());
    EXPECT_EQ(clipboard->changeCount(), mine + 4);
}

TEST_F(X11ClipboardTest, LazyFlavoursAreAskedOfTheProviderOnlyWhenAClientReadsThem) {
    auto clipboard = open();
    ASSERT_NE(clipboard, nullptr);
    std::mutex mutex;
    std::vector<std::string> asked;
    PasteboardLazyItem lazy;
    for (const std::string_view type : {pt::html, pt::string, pt::png}) {
        // A flavour with no data is a promise: its bytes come from the provider only when someone
        // asks for them.
        lazy.item.flavours.push_back({std::string(type), std::nullopt}); // promised
    }
    lazy.item.set("public.custom-kept", "given");
    // The provider may be called on the clipboard's owner thread, hence the mutex around the
    // record of what was asked.
    lazy.provider = [&](std::string_view type) -> std::optional<std::string> {
        std::lock_guard lock(mutex);
        asked.emplace_back(type);
        if (type == pt::png) {
            return std::nullopt; // promised, but nothing comes
        }
        return "provided " + std::string(type);
    };
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->writeLazyItem(std::move(lazy)));

    const auto asks = [&] {
        std::lock_guard lock(mutex);
        return asked;
    };
    // Listing TARGETS names the promised flavours without calling the provider.
    ASSERT_TRUE(xclipOut("TARGETS").has_value());
    EXPECT_THAT(asks(), IsEmpty());
    EXPECT_EQ(xclipOut("text/html"), "provided public.html");
    EXPECT_THAT(asks(), ElementsAre("public.html"));
    EXPECT_EQ(xclipOut("public.custom-kept"), "given");
    // The provider answers nullopt for PNG, so the conversion is refused, yet the request is still
    // recorded below.
    EXPECT_EQ(xclipOut("image/png"), std::nullopt);
    EXPECT_THAT(asks(), ElementsAre("public.html", "public.png"));
    // A read from inside this process also goes through the provider, here asked for the text
    // flavour's type name.
    EXPECT_EQ(clipboard->string(pt::string), "provided public.utf8-plain-text");
    // Closing hands the item over (to the keeper here), which asks for every
    // promise: while the provider's state still lives.
    clipboard.reset();
}

TEST_F(X11ClipboardTest, LargeDataTravelsThroughIncrBothWays) {
    auto clipboard = open();
    ASSERT_NE(clipboard, nullptr);
    std::string big;
    // Grows the text until it reaches three mebibytes, well past a single X request, so the
    // transfer has to go through INCR in pieces.
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) {
        big += "line " + std::to_string(i) + " ünïcödé\n";
    }
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->setString(big, pt::string));
    const auto read = xclipOut("UTF8_STRING");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), big.size());
    EXPECT_TRUE(*read == big);

    std::string image(2 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Multiplying by 31 modulo 251 gives bytes 0, 31, 62 and onward, zero bytes included, so
        // truncating or text-mangling the binary data would show up.
        image[i] = static_cast<char>(i * 31 % 251);
    }
    auto png = xclipIn("image/png", image);
    ASSERT_NE(png, nullptr);
    // Losing ownership to xclip is the signal that the PNG is on offer before items() reads it
    // back incrementally.
    ASSERT_TRUE(eventually([&] { return !clipboard->ownsSelection(); }));
    const auto items = clipboard->items();
    ASSERT_EQ(items.size(), 1U);
    const auto got = items.front().data(pt::png);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), image.size());
    EXPECT_TRUE(*got == image);
    stop(png);
}

TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersDelaysAReadButDoesNotHangIt) {
    // A short reply time-out bounds how long each read waits on an owner that never answers.
    auto clipboard = open({.replyTimeout = std::chrono::milliseconds(200)});
    ASSERT_NE(clipboard, nullptr);
    Display* silent = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(silent, nullptr);
    // This connection never reads its events, so the SelectionRequest sent to this window is never
    // answered.
    const Window window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    const std::int64_t before = clipboard->changeCount();
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), window, CurrentTime);
    XSync(silent, False);
    // The ownership change is still counted even though the owner stays silent.
    ASSERT_TRUE(eventually([&] { return clipboard->changeCount() == before + 1; }));
    // Both reads have to return after the time-out with nothing, rather than blocking.
    EXPECT_THAT(clipboard->items(), IsEmpty());
    EXPECT_EQ(clipboard->string(pt::string), std::nullopt);
    XCloseDisplay(silent);
}

TEST_F(X11ClipboardTest, MultipleConvertsEachPairAndRefusesWhatIsNotThere) {
    auto clipboard = open();
    ASSERT_NE(clipboard, nullptr);
    clipboard->clearContents();
    PasteboardItem item;
    item.set(pt::string, "plain");
    item.set(pt::html, "<i>rich</i>");
    ASSERT_TRUE(clipboard->writeItems({item}));

    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom pairs[] = {atom("UTF8_STRING"), atom("P1"), atom("text/html"), atom("P2"), atom("image/png"), atom("P3")};
    // Format-32 property data goes through Xlib as longs, which the Atom array already is; six
    // atoms make three target and property pairs.
    XChangeProperty(d, w, atom("PAIRS"), atom("ATOM_PAIR"), 32, PropModeReplace, reinterpret_cast<const unsigned char*>(pairs), 6);
    XConvertSelection(d, atom("CLIPBOARD"), atom("MULTIPLE"), atom("PAIRS"), w, CurrentTime);
    XEvent event;
    // Skips any other events until the single SelectionNotify answering the MULTIPLE request.
    do {
        XNextEvent(d, &event);
    } while (event.type != SelectionNotify);
    EXPECT_EQ(event.xselection.property, atom("PAIRS"));
    const auto text = [&](Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so 1024 of them cover the short values read here.
        XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data);
        std::vector<unsigned long> longs;
        std::string bytes;
        if (data != nullptr && format == 8) {
            bytes.assign(reinterpret_cast<char*>(data), count);
        } else if (data != nullptr && format == 32) {
            // Xlib returns format-32 data as an array of longs regardless of the server's 32-bit
            // wire size, so the count is in longs.
            longs.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return std::make_pair(bytes, longs);
    };
    EXPECT_EQ(text(atom("P1")).first, "plain");
    EXPECT_EQ(text(atom("P2")).first, "<i>rich</i>");
    const auto answered = text(atom("PAIRS")).second;
    ASSERT_EQ(answered.size(), 6U);
    EXPECT_EQ(answered[1], atom("P1"));
    EXPECT_EQ(answered[3], atom("P2"));
    // A pair whose conversion failed has its property slot replaced with None in the answered
    // PAIRS list.
    EXPECT_EQ(answered[5], static_cast<unsigned long>(None)); // no PNG here
    XCloseDisplay(d);
}

TEST_F(X11ClipboardTest, WhatItHoldsGoesToTheClipboardManagerWhenItCloses) {
    // The manager has to be running before the clipboard closes, so that on close it can hand over
    // what it holds.
    test::FakeClipboardManager manager(xvfb.name());
    ASSERT_TRUE(manager.ready());
    auto clipboard = open();
    ASSERT_NE(clipboard, nullptr);
    clipboard->clearContents();
    ASSERT_TRUE(clipboard->setString("outlives its writer", pt::string));
    clipboard.reset();
    EXPECT_EQ(xclipOut("UTF8_STRING"), "outlives its writer");
}

// The keepers serving on `display`, found by their command lines.
std::vector<int> keepersOn(const std::string& display) {
    std::vector<int> pids;
    // /proc cmdline separates arguments with NUL bytes, so this prefix matches a keeper whose
    // first two arguments are exactly its own path and this display.
    const std::string wanted = std::string(QUENBRY_CLIPBOARD_KEEPER) + '\0' + display + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // rfind at position 0 only ever matches at the start, so this is a starts-with test;
        // non-process entries yield empty text and never match.
        if (line.rfind(wanted, 0) == 0) {
            pids.push_back(std::atoi(entry.path().filename().c_str()));
        }
    }
    return pids;
}

TEST_F(X11ClipboardTest, WithoutAManagerAKeeperServesEveryFlavourAfterItClosesUntilAnotherClientCopies) {
    X11Clipboard::Options options;
    // With a keeper path and no clipboard manager on the display, closing leaves a keeper process
    // to serve the contents.
    options.keeperPath = QUENBRY_CLIPBOARD_KEEPER;
    auto clipboard = open(options);
    ASSERT_NE(clipboard, nullptr);
    clipboard->clearContents();
    const PasteboardItem item = richItem();
    ASSERT_TRUE(clipboard->writeItems({item}));
    clipboard.reset();

    EXPECT_EQ(xclipOut("UTF8_STRING"), item.data(pt::string));
    EXPECT_EQ(xclipOut("text/rtf"), item.data(pt::rtf));
    EXPECT_EQ(xclipOut("text/html"), item.data(pt::html));
    EXPECT_EQ(xclipOut("image/png"), item.data(pt::png));
    // Exactly one keeper is expected for this display after the close.
    EXPECT_EQ(keepersOn(xvfb.name()).size(), 1U);

    // Another client's copy ends the keeper: it never takes the clipboard back.
    auto other = xclipIn("UTF8_STRING", "a newer copy");
    ASSERT_NE(other, nullptr);
    // The keeper is expected to exit once it loses the selection, not to fight for it back.
    EXPECT_TRUE(eventually([&] { return keepersOn(xvfb.name()).empty(); }));
    EXPECT_EQ(xclipOut("UTF8_STRING"), "a newer copy");
    stop(other);
}

TEST_F(X11ClipboardTest, APasswordManagersSecretLeavesWithTheProcess) {
    X11Clipboard::Options options;
    options.keeperPath = QUENBRY_CLIPBOARD_KEEPER;
    auto clipboard = open(options);
    ASSERT_NE(clipboard, nullptr);
    clipboard->clearContents();
    PasteboardItem secret;
    secret.set(pt::string, "correct horse battery staple");
    // With this hint on the item, nothing may outlive the process: no keeper starts and the
    // clipboard is left with no answer for text.
    secret.set("x-kde-passwordManagerHint", "secret");
    ASSERT_TRUE(clipboard->writeItems({secret}));
    clipboard.reset();
    EXPECT_EQ(xclipOut("UTF8_STRING"), std::nullopt);
    EXPECT_TRUE(keepersOn(xvfb.name()).empty());
}

} // namespace
} // namespace quenbry::platform::linuxos
