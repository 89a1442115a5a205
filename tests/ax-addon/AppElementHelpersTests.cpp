/*
 * Tests the addon's element helpers against a simulated desktop. The helpers judge whether an
 * application is built on Chromium or Electron from files in its bundle or from traits the desktop
 * reports, and cache that result by bundle id. Other tests cover the frontmost application's info,
 * which applications accessibility may be switched on in, and the addon's writable-field rules
 * compared with the text insertion engine's own. The rest cover the search for a writable element
 * up the ancestor chain, string reads over UTF-16 ranges and one-line element descriptions.
 */
#include "AddonWorld.h"

#include <gtest/gtest.h>

namespace quenbry::ax_tests {
namespace {

TEST(DetectAppFlavor, ReadsTheBundleAndCachesByBundleId) {
    struct Case {
        std::vector<std::string> files; // below the bundle
        bool chromium, electron;
    };
    // Each case lists files placed below the bundle and the expected (chromium, electron) pair.
    // Sparkle together with app.json matches neither.
    const Case cases[] = {
        {{"Contents/Frameworks/Electron Framework.framework/x"}, true, true},
        {{"Contents/Resources/app.asar"}, true, true},
        {{"Contents/Resources/app/package.json"}, true, true},
        {{"Contents/Frameworks/Chromium Embedded Framework.framework/x"}, true, false},
        {{"Contents/Frameworks/Helper (GPU).app/x"}, true, false},
        {{"Contents/Frameworks/Sparkle.framework/x", "Contents/Resources/app.json"}, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh world, so the cache starts empty.
        AddonWorld world;
        for (const auto& file : c.files) {
            world.desktop.files().writeFile("/Applications/X.app/" + file, "");
        }
        EXPECT_EQ(world.helpers.detectAppFlavor("com.example.x", "/Applications/X.app"), std::make_pair(c.chromium, c.electron))
            << c.files.front();
        // Detection leaves exactly one cache entry for the bundle id.
        EXPECT_EQ(world.cache.count("com.example.x"), 1u);
    }
}

TEST(DetectAppFlavor, TheCacheWinsOverAChangedBundleAndBundlelessAppsAreNotCached) {
    AddonWorld world;
    world.desktop.files().writeFile("/Applications/E.app/Contents/Resources/app.asar", "");
    EXPECT_EQ(world.helpers.detectAppFlavor("com.example.e", "/Applications/E.app"), std::make_pair(true, true));
    // With the marker file removed, the cached answer still comes back unchanged.
    world.desktop.files().remove("/Applications/E.app/Contents/Resources/app.asar");
    EXPECT_EQ(world.helpers.detectAppFlavor("com.example.e", "/Applications/E.app"), std::make_pair(true, true));

    // An application with no bundle path is judged neither Chromium nor Electron, and the result
    // is not cached.
    EXPECT_EQ(world.helpers.detectAppFlavor("com.example.none", ""), std::make_pair(false, false));
    EXPECT_EQ(world.cache.count("com.example.none"), 0u);
}

TEST(AppInfo, TheFrontmostApplicationLowerCasedWithItsFlavor) {
    AddonWorld world;
    world.desktop.files().writeFile("/Applications/Chat.app/Contents/Frameworks/Electron Framework.framework/x", "");
    SimAXApplicationSpec app;
    app.windows = {element("win", "AXWindow")};
    // A mixed-case bundle id is reported lower-cased.
    world.launch("com.Example.Chat", app, 812, "/Applications/Chat.app");
    const ax::AppInfo info = world.helpers.frontmostAppInfo();
    EXPECT_EQ(info.bundleId, "com.example.chat");
    EXPECT_EQ(info.pid, 812);
    EXPECT_TRUE(info.chromium);
    EXPECT_TRUE(info.electron);
    // A pid with no running application gives an info with pid 0.
    EXPECT_EQ(world.helpers.appInfoForPid(999).pid, 0);
}

TEST(AppInfo, WhatTheDesktopKnowsOfAnApplicationAddsToItsBundle) {
    // Linux applications have no bundle folder: the desktop tells what they are.
    const struct {
        platform::ApplicationTraits traits;
        bool chromium, electron;
    } cases[] = {
        {{false, true, false}, true, false},
        {{false, true, true}, true, true},
        {{false, false, true}, true, true},
        {{true, false, false}, false, false},
    };
    for (const auto& c : cases) {
        AddonWorld world;
        SimAXApplicationSpec app;
        app.windows = {element("win", "AXWindow")};
        world.sim.defineApplication("Chromium", std::move(app));
        platform::RunningApplication running{"Chromium", "Chromium", 812, "/usr/lib/chromium/chromium"};
        running.traits = c.traits;
        world.desktop.workspace().launch(running, true);
        const ax::AppInfo info = world.helpers.frontmostAppInfo();
        // The name "Chromium" comes back lower-cased, as a bundle id would.
        EXPECT_EQ(info.bundleId, "chromium");
        EXPECT_EQ(info.chromium, c.chromium);
        EXPECT_EQ(info.electron, c.electron);
        EXPECT_EQ(world.helpers.appInfoForPid(812).chromium, c.chromium);
    }
}

TEST(ActivateAccessibility, NeverSwitchesAnythingOnInItselfOrWithoutAProcess) {
    AddonWorld world;
    SimAXApplicationSpec app;
    app.windows = {element("win", "AXWindow")};
    // The application runs under the helpers' own pid.
    world.launch("com.example.Host", app, AddonWorld::kOwnPid);
    std::vector<ax::AttributeRestore> restores;
    world.helpers.activateAccessibility(world.helpers.frontmostAppInfo(), restores);
    // An empty AppInfo has no process, so nothing is switched on for it either.
    world.helpers.activateAccessibility(ax::AppInfo{}, restores);
    EXPECT_TRUE(restores.empty());
    // Neither call recorded a restore or performed any write.
    EXPECT_TRUE(world.sim.writeLog().empty());
}

// Elements for the writable-field rules, inside one window.
SimAXApplicationSpec fieldsApp() {
    // Each element below exercises one writable-field rule, and all of them sit in one window.
    SimAXElementSpec staticEditable = element("static-editable", "AXStaticText");
    staticEditable.editable = true;
    SimAXElementSpec staticPlain = element("static-plain", "AXStaticText");
    staticPlain.attributes["AXSelectedTextRange"] = platform::AXRange{0, 0};
    SimAXElementSpec group = element("group-with-range", "AXGroup");
    group.attributes["AXSelectedTextRange"] = platform::AXRange{0, 0};
    SimAXElementSpec terminal = element("terminal", "AXUnknown");
    terminal.subrole = "AXTerminalArea";
    SimAXElementSpec other = element("other-with-range", "AXUnknown");
    other.attributes["AXSelectedTextRange"] = platform::AXRange{0, 0};
    SimAXElementSpec webWithField = element("web-field", "AXWebArea", {element("web-input", "AXTextField")});
    webWithField.focusedElement = "web-input";
    // A web area whose focused element is a static text with a selected range:
    // the engine would take it, the addon's rules do not.
    SimAXElementSpec webWithStatic = element("web-static", "AXWebArea", {element("web-label", "AXStaticText")});
    webWithStatic.focusedElement = "web-label";
    webWithStatic.children[0].attributes["AXSelectedTextRange"] = platform::AXRange{0, 0};
    // A web area whose focused element is the web area itself.
    SimAXElementSpec webSelf = element("web-self", "AXWebArea");
    webSelf.focusedElement = "web-self";
    SimAXApplicationSpec app;
    app.windows = {element("win", "AXWindow",
                           {element("field", "AXTextField"), staticEditable, staticPlain, group, terminal, other, webWithField,
                            webWithStatic, webSelf})};
    return app;
}

TEST(IsWritableTextField, FollowsTheAddonsRules) {
    AddonWorld world;
    world.launch("com.example.Fields", fieldsApp());
    // The expected answer for each element id under the addon's rules.
    const std::pair<const char*, bool> cases[] = {
        {"field", true},          {"static-editable", true}, {"static-plain", false},  {"group-with-range", false},
        {"terminal", true},       {"other-with-range", true}, {"web-field", true},      {"web-static", false},
        {"web-self", false},
    };
    for (const auto& [id, writable] : cases) {
        EXPECT_EQ(world.helpers.isWritableTextField(world.live("com.example.Fields", id)), writable) << id;
    }
}

TEST(IsWritableTextField, TheEnginesDefaultRulesStayTheirOwn) {
    AddonWorld world;
    world.launch("com.example.Fields", fieldsApp());
    // The engine is built over the same accessibility, but with its default rules.
    textinsertion::TextInsertionCore engine({world.ax, world.desktop.workspace(), world.desktop.files(), world.clock});
    // The engine accepts web-static and refuses terminal, the opposite of the addon's rules. Both
    // refuse web-self.
    EXPECT_TRUE(engine.isWritableTextField(world.live("com.example.Fields", "web-static")));
    EXPECT_FALSE(engine.isWritableTextField(world.live("com.example.Fields", "terminal")));
    EXPECT_FALSE(engine.isWritableTextField(world.live("com.example.Fields", "web-self")));
}

TEST(ResolveWritableElement, ChecksTheElementAndSevenAncestorsAndAWebAreasFocus) {
    // field-holder > a1 > ... > a8 > leaf; only the holder accepts text.
    for (int depth : {7, 8}) {
        // For depth 7, the loop wraps the leaf in a6 down to a1 and then the holder. That makes
        // the holder the leaf's 7th ancestor, and the 8th when the depth is 8.
        SimAXElementSpec leaf = element("leaf", "AXGroup");
        SimAXElementSpec current = leaf;
        for (int i = depth - 1; i >= 1; --i) {
            current = element("a" + std::to_string(i), "AXGroup", {current});
        }
        SimAXElementSpec holder = element("holder", "AXTextArea", {current});
        SimAXApplicationSpec app;
        app.windows = {element("win", "AXWindow", {holder})};
        AddonWorld world;
        world.launch("com.example.Deep", app);
        const AXElement found = world.helpers.resolveWritableElement(world.live("com.example.Deep", "leaf"));
        // The holder is the leaf's depth-th ancestor.
        EXPECT_EQ(found, depth == 7 ? world.live("com.example.Deep", "holder") : AXElement()) << depth;
    }
    AddonWorld world;
    world.launch("com.example.Fields", fieldsApp());
    // For a web area, the element found is its focused element rather than the area itself.
    EXPECT_EQ(world.helpers.resolveWritableElement(world.live("com.example.Fields", "web-field")),
              world.live("com.example.Fields", "web-input"));
}

TEST(ReadStringForRange, FallsBackToTheValueAndRefusesRangesBeyondIt) {
    SimAXElementSpec field = element("field", "AXTextField");
    // In UTF-16 units, é is 1 unit and the emoji is 2. That puts the emoji at 6–7 and "world" at
    // 9–13, for 14 units in all.
    field.value = "h\u00e9llo \U0001F600 world";
    // Making AXStringForRange fail forces the helper to cut the range out of the value instead.
    field.readErrors["AXStringForRange"] = platform::axerror::parameterizedAttributeUnsupported;
    SimAXApplicationSpec app;
    app.windows = {element("win", "AXWindow", {field})};
    AddonWorld world;
    world.launch("com.example.App", app);
    const AXElement live = world.live("com.example.App", "field");
    EXPECT_EQ(world.helpers.readStringForRange(live, 6, 2), "\U0001F600"); // UTF-16 units
    EXPECT_EQ(world.helpers.readStringForRange(live, 9, 5), "world");
    // A range of 9 + 6 = 15 ends past the 14 units of the value.
    EXPECT_EQ(world.helpers.readStringForRange(live, 9, 6), std::nullopt);
    // A negative start gives nothing.
    EXPECT_EQ(world.helpers.readStringForRange(live, -1, 2), std::nullopt);
}

TEST(DescribeElement, NamesRoleFlagsAndOwner) {
    SimAXElementSpec field = element("field", "AXTextField");
    field.value = "x";
    SimAXApplicationSpec app;
    app.windows = {element("win", "AXWindow", {field})};
    AddonWorld world;
    world.launch("com.example.App", app, 733);
    EXPECT_EQ(world.helpers.describeElement(world.live("com.example.App", "field")),
              "role=AXTextField subrole=? editable=0 settable=1 range=1 pid=733");
    // A null element is described as "<null>".
    EXPECT_EQ(world.helpers.describeElement(AXElement()), "<null>");
}

} // namespace
} // namespace quenbry::ax_tests
