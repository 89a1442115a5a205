// What a Linux desktop's names for an application say it is.
#include "TempDir.h"
#include "quenbry/platform/common/ApplicationIdentities.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quenbry::platform::common {
namespace {

// Traits compare as three booleans. kElectron sets kChromium's second field as well, so combining
// the two yields kElectron.
constexpr ApplicationTraits kNone{};
constexpr ApplicationTraits kTerminal{true, false, false};
constexpr ApplicationTraits kChromium{false, true, false};
constexpr ApplicationTraits kElectron{false, true, true};

// Each identity maps to traits by whole name in any letter case. A known name inside a longer one,
// such as xterminal, kittycat or my-chromium, matches nothing, and the empty name gives kNone.
TEST(ApplicationIdentities, EachNameTheDesktopGivesIsKnownInAnyCase) {
    const struct {
        const char* identity;
        ApplicationTraits traits;
    } cases[] = {
        // X11 classes and instances, Wayland app ids, accessibility names, executables.
        {"XTerm", kTerminal}, {"xterm", kTerminal}, {"UXTerm", kTerminal}, {"URxvt", kTerminal}, {"st-256color", kTerminal},
        {"foot", kTerminal}, {"Alacritty", kTerminal}, {"kitty", kTerminal}, {"org.wezfurlong.wezterm", kTerminal},
        {"konsole", kTerminal}, {"org.kde.konsole", kTerminal}, {"Gnome-terminal", kTerminal}, {"gnome-terminal-server", kTerminal},
        {"org.gnome.Terminal", kTerminal}, {"Xfce4-terminal", kTerminal}, {"Tilix", kTerminal}, {"Terminator", kTerminal},
        {"Chromium", kChromium}, {"chromium-browser", kChromium}, {"Google-chrome", kChromium},
        {"google-chrome-stable", kChromium}, {"google-chrome-beta", kChromium}, {"crx_nkbihfbeogaeaoehlefnkodbefgpgknn", kChromium},
        {"Code", kElectron}, {"Slack", kElectron}, {"signal-desktop", kElectron}, {"electron", kElectron},
        // Names that only look like one.
        {"", kNone}, {"Mousepad", kNone}, {"firefox", kNone}, {"stterm-notes", kNone}, {"xterminal", kNone},
        {"kittycat", kNone}, {"my-chromium", kNone}, {"vscode-notes", kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(traitsForIdentity(c.identity), c.traits) << c.identity;
    }
}

TEST(ApplicationIdentities, AnyNameOrTheExecutableTellsAndTraitsAddUp) {
    // Neither the names nor the executable's base name is known, so no traits.
    EXPECT_EQ(applicationTraits({"Mousepad", "mousepad"}, "/usr/bin/mousepad"), kNone);
    // xterm publishes its class; its executable alone tells as well.
    EXPECT_EQ(applicationTraits({"XTerm", "xterm"}, "/usr/bin/xterm"), kTerminal);
    // With no names at all, the executable's base name alone decides.
    EXPECT_EQ(applicationTraits({}, "/usr/bin/xterm"), kTerminal);
    EXPECT_EQ(applicationTraits({"Browser"}, "/usr/lib/chromium/chromium"), kChromium);
    EXPECT_EQ(applicationTraits({"Notes"}, "relative/chromium"), kChromium); // the name still counts
    // Traits from several names combine, so kChromium together with kElectron gives kElectron; an
    // empty executable path adds nothing.
    EXPECT_EQ(applicationTraits({"Chromium", "Code"}, ""), kElectron);
}

TEST(ApplicationIdentities, AnElectronApplicationIsKnownByTheCodeBesideItsExecutable) {
    // An Electron application of any name: its code in resources/ beside the executable.
    const struct {
        const char* file; // beside the executable
        bool electron;
    } cases[] = {
        {"resources/app.asar", true},
        {"resources/app/package.json", true},
        {"resources/app.json", false},
        {"app.asar", false},
    };
    // Each case gets a fresh temporary directory, so files from one case cannot affect the next.
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::filesystem::path file = std::filesystem::path(dir.path()) / "notes" / c.file;
        std::filesystem::create_directories(file.parent_path());
        // Only the marker file is written. The executable notes/notes itself is never created, so
        // the result depends on the neighbouring files alone.
        dir.write("notes/" + std::string(c.file), "{}");
        const std::string executable = dir.file("notes/notes");
        EXPECT_EQ(isElectronExecutable(executable), c.electron) << c.file;
        // Notes is an unknown name, so the traits come from the files beside the executable.
        EXPECT_EQ(applicationTraits({"Notes"}, executable), c.electron ? kElectron : kNone) << c.file;
    }
    // An empty path and a bare name without a directory both give false.
    EXPECT_FALSE(isElectronExecutable(""));
    EXPECT_FALSE(isElectronExecutable("notes"));
}

} // namespace
} // namespace quenbry::platform::common
