/*
 * Tests how TextInsertionCore::detectApp classifies the frontmost application. It reports a
 * lower-cased bundle identifier and the pid, marks a terminal by its bundle identifier or by the
 * focused element, and marks Chromium-based and Electron-based applications by files inside the
 * bundle on the simulated file system. Classifications are cached per bundle identifier, and a
 * cache can be handed to another engine to share it. Two helpers are tested on their own:
 * containedFileExists, which keeps a relative path inside its base, and isMarkdownAutoConvertApp,
 * which matches one whole identifier.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using platform::RunningApplication;

namespace {

struct AppDetectionTest : ::testing::Test, EngineWorld {
    // Launches an application with the given bundle identifier, the name "App" and an optional
    // bundle path. The tests rely on it being the application that the next detectApp call sees.
    int launch(const std::string& bundleId, const std::string& bundlePath = "") {
        return desktop.workspace().launch(RunningApplication{bundleId, "App", 0, bundlePath}, true);
    }
};

TEST_F(AppDetectionTest, NoFrontmostApplicationGivesAnEmptyContext) {
    // With no frontmost application, the context is empty: no identifier, no pid and every flag
    // false.
    const auto app = core.detectApp();
    EXPECT_EQ(app.bundleId, "");
    EXPECT_FALSE(app.processIdentifier);
    EXPECT_FALSE(app.isTerminal || app.isChromiumBased || app.isElectronBased);
}

TEST_F(AppDetectionTest, TheBundleIdentifierIsLowerCasedAndThePidKept) {
    // The fixture's identifier com.example.Editor comes back lower-cased.
    loadFixture("editor.json");
    const auto app = core.detectApp();
    EXPECT_EQ(app.bundleId, "com.example.editor");
    EXPECT_EQ(app.processIdentifier, 501);
    EXPECT_FALSE(app.isTerminal || app.isChromiumBased || app.isElectronBased);
}

TEST_F(AppDetectionTest, ATerminalIsKnownByNameOrByTheSubroleOfItsFocusedElement) {
    loadFixture("terminal.json");
    EXPECT_TRUE(core.detectApp().isTerminal);
    // Matching ignores case and accepts the terminal name anywhere in the identifier: "kittycat"
    // inside a longer id matches, while com.example.cat does not.
    const struct {
        const char* bundleId;
        bool terminal;
    } byName[] = {{"io.alacritty", true}, {"net.kovidgoyal.KITTY", true}, {"com.example.kittycat.notes", true}, {"com.example.cat", false}};
    for (const auto& c : byName) {
        launch(c.bundleId);
        EXPECT_EQ(core.detectApp().isTerminal, c.terminal) << c.bundleId;
    }
}

TEST_F(AppDetectionTest, TheClassificationIsCachedPerBundleIdentifier) {
    loadFixture("terminal.json");
    ASSERT_TRUE(core.detectApp().isTerminal);
    // The cached flags win even though the focus no longer shows a terminal area, and one cache
    // entry exists per bundle identifier.
    ax.focus("com.example.Console", "window"); // no terminal area in focus any more
    EXPECT_TRUE(core.detectApp().isTerminal);
    EXPECT_EQ(core.detectionCache().size(), 1u);
    // A fresh engine has its own cache and sees the change.
    TextInsertionCore other{TextInsertionCore::Services{ax, desktop.workspace(), desktop.files(), clock}};
    EXPECT_FALSE(other.detectApp().isTerminal);
    // An engine given a cache shares it.
    auto shared = std::make_shared<TextInsertionCore::DetectionCache>();
    (*shared)["com.example.console"] = TextInsertionCore::DetectionFlags{false, true, false};
    TextInsertionCore sharing{TextInsertionCore::Services{ax, desktop.workspace(), desktop.files(), clock}, {}, shared};
    EXPECT_TRUE(sharing.detectApp().isChromiumBased);
}

TEST_F(AppDetectionTest, KittyNeedsNoAccessibilityQuery) {
    // Even with accessibility untrusted, the name alone marks this application as a terminal.
    ax.setTrusted(false);
    launch("net.kovidgoyal.kitty");
    EXPECT_TRUE(core.detectApp().isTerminal);
}

TEST_F(AppDetectionTest, ChromiumAndElectronAreKnownByTheBundlesContents) {
    const struct {
        const char* name;
        std::vector<std::string> directories;
        std::vector<std::string> files;
        bool chromium;
        bool electron;
    } cases[] = {
        {"plain", {"Contents/Frameworks/Sparkle.framework"}, {}, false, false},
        {"electronFramework", {"Contents/Frameworks/Electron Framework.framework"}, {}, true, true},
        {"asar", {}, {"Contents/Resources/app.asar"}, true, true},
        {"packageJson", {}, {"Contents/Resources/app/package.json"}, true, true},
        {"gpuHelper", {"Contents/Frameworks/Browser Helper (GPU).app"}, {}, true, false},
        {"chromiumFramework", {"Contents/Frameworks/Chromium Embedded Framework.framework"}, {}, true, false},
        {"hiddenElectron", {"Contents/Frameworks/.electron-cache"}, {}, false, false},
        {"noBundle", {}, {}, false, false},
    };
    for (const auto& c : cases) {
        const std::string bundle = std::string("/Applications/") + c.name + ".app";
        for (const auto& d : c.directories) {
            desktop.files().makeDirectory(bundle + "/" + d);
        }
        for (const auto& f : c.files) {
            desktop.files().writeFile(bundle + "/" + f, "{}");
        }
        // Cases with no bundle contents launch with an empty bundle path, so there is no bundle to
        // inspect.
        launch(std::string("com.example.") + c.name, c.directories.empty() && c.files.empty() ? "" : bundle);
        const auto app = core.detectApp();
        EXPECT_EQ(app.isChromiumBased, c.chromium) << c.name;
        EXPECT_EQ(app.isElectronBased, c.electron) << c.name;
    }
}

TEST_F(AppDetectionTest, AContainedFileMayNotEscapeItsBase) {
    desktop.files().writeFile("/Apps/A.app/Contents/x", "");
    desktop.files().writeFile("/Apps/A.app/Contents/Resources/app.asar", "");
    const std::string base = "/Apps/A.app/Contents/Resources";
    // Containment is judged on the normalized path. A trailing slash and "./" are accepted. Paths
    // that climb above the base through "..", even after first going deeper, are rejected, as is a
    // file that does not exist. A base of "/" admits any path beneath it.
    EXPECT_TRUE(core.containedFileExists(base, "app.asar"));
    EXPECT_TRUE(core.containedFileExists(base + "/", "./app.asar"));
    EXPECT_FALSE(core.containedFileExists(base, "../x"));
    EXPECT_FALSE(core.containedFileExists(base, "app/../../x"));
    EXPECT_FALSE(core.containedFileExists(base, "missing"));
    EXPECT_TRUE(core.containedFileExists("/", "Apps/A.app/Contents/x"));
}

TEST_F(AppDetectionTest, MarkdownAutoConvertIsOneWholeIdentifierInAnyCase) {
    // The match is the whole identifier, ignoring case. An extra ".helper" segment fails, and so
    // does an empty string.
    EXPECT_TRUE(TextInsertionCore::isMarkdownAutoConvertApp("md.obsidian"));
    EXPECT_TRUE(TextInsertionCore::isMarkdownAutoConvertApp("MD.Obsidian"));
    EXPECT_FALSE(TextInsertionCore::isMarkdownAutoConvertApp("md.obsidian.helper"));
    EXPECT_FALSE(TextInsertionCore::isMarkdownAutoConvertApp(""));
}

} // namespace
