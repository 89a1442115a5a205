/*
 * Tests how the engine describes the frontmost application. It covers the helpers that strip a
 * browser or application suffix from a tab title, take a URL's host and look up known browsers,
 * then covers detectFrontmostContext on simulated fixtures. That function classifies the
 * application, searches for a web area within limits on element count, depth and time, reads the
 * address, and otherwise falls back to the window title. Checks cover the reported fields, the log
 * lines and, where timing matters, exactly how far the manual clock moved.
 */
#include "EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using namespace quenbry::textinsertion;
using platform::RunningApplication;
using platform::sim::parseAXApplication;

namespace {

// The suffix is removed when it matches either the application or the browser name after a hyphen,
// en dash or em dash. A title that is only the name is kept, and " - Safari" only loses its
// leading space because nothing precedes the separator. Only the last suffix goes, and blank or
// absent titles give nullopt.
TEST(TabTitle, TheBrowserOrApplicationSuffixIsStripped) {
    const struct {
        std::optional<std::string> title;
        std::optional<std::string> app;
        std::optional<std::string> browser;
        std::optional<std::string> expected;
    } cases[] = {
        {"Inbox - Safari", "Safari", "Safari", "Inbox"},
        {"Quarterly plan - Brave", "Brave Browser", "Brave", "Quarterly plan"},
        {"Safari", "Safari", "Safari", "Safari"},
        {" - Safari", "Safari", "Safari", "- Safari"},
        {"Notes \u2014 Arc", std::nullopt, "Arc", "Notes"},
        {"Notes \u2013 Arc \n", "Arc", std::nullopt, "Notes"},
        {"Plan - Docs - Brave", "Brave", "Brave", "Plan - Docs"},
        {"Untitled", "Brave", "Brave", "Untitled"},
        {"  \n", "Brave", "Brave", std::nullopt},
        {std::nullopt, "Brave", "Brave", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strippedTabTitle(c.title, c.app, c.browser), c.expected) << c.title.value_or("<none>");
    }
}

// User info, port and IPv6 brackets are removed from the host; file and about URLs, non-URLs,
// scheme-less text and the empty string give no host.
TEST(UrlHost, TheHostOfAnAbsoluteUrl) {
    const struct {
        const char* url;
        std::optional<std::string> host;
    } cases[] = {
        {"https://docs.example.com/plan?tab=2", "docs.example.com"},
        {"http://user:pw@example.org:8080/x", "example.org"},
        {"https://[::1]:3000/", "::1"},
        {"file:///tmp/x.html", std::nullopt},
        {"about:blank", std::nullopt},
        {"not a url", std::nullopt},
        {"example.com/path", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlHost(c.url), c.host) << c.url;
    }
}

// Keys are lower-cased identifiers, so the mixed-case Safari id misses, while the Canary id still
// maps to Chrome.
TEST(KnownBrowsers, TheTableIsKeyedByLowerCasedIdentifiers) {
    EXPECT_EQ(knownBrowserName("com.apple.safari"), "Safari");
    EXPECT_EQ(knownBrowserName("com.kagi.kagimacos"), "Orion");
    EXPECT_EQ(knownBrowserName("com.google.chrome.canary"), "Chrome");
    EXPECT_EQ(knownBrowserName("com.apple.Safari"), std::nullopt);
}

// launch makes the given application frontmost with pid 0, and optionally a bundle path for the
// engine to inspect.
struct FrontmostContextTest : ::testing::Test, EngineWorld {
    void launch(const std::string& bundleId, const std::string& name = "App", const std::string& bundlePath = "") {
        desktop.workspace().launch(RunningApplication{bundleId, name, 0, bundlePath}, true);
    }
};

// From the Safari fixture every field is filled: the tab title is the window title without " -
// Safari", the host comes from the URL, and the timestamp is UTC with milliseconds.
TEST_F(FrontmostContextTest, ABrowserWithAWebAreaReportsItsTab) {
    loadFixture("web-area.json");
    const FrontmostContext context = core.detectFrontmostContext();
    EXPECT_EQ(context.name, "Safari");
    EXPECT_EQ(context.bundleId, "com.apple.Safari");
    EXPECT_EQ(context.pid, 1050);
    EXPECT_TRUE(context.isBrowser);
    EXPECT_EQ(context.browserName, "Safari");
    EXPECT_EQ(context.tabTitle, "A long story");
    EXPECT_EQ(context.windowTitle, "A long story - Safari");
    EXPECT_EQ(context.url, "https://news.example.org/story");
    EXPECT_EQ(context.hostname, "news.example.org");
    EXPECT_EQ(context.platform, "macos");
    EXPECT_THAT(context.timestamp, ::testing::MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9][0-9][0-9]Z"));
    // Exactly one log line is written, with the bundle id lower-cased, and nothing is written
    // through accessibility.
    EXPECT_THAT(lines, ::testing::ElementsAre("frontmost-context: com.apple.safari browser=Safari webArea=true url=true"));
    EXPECT_TRUE(ax.writeLog().empty());
}

TEST_F(FrontmostContextTest, AnUnlistedChromiumBrowserIsNamedAfterTheApplication) {
    loadFixture("browser-stale.json");
    const FrontmostContext context = core.detectFrontmostContext();
    // Chromey is not in the table, so the browser is named after the application itself.
    EXPECT_EQ(context.browserName, "Chromey");
    EXPECT_EQ(context.tabTitle, "Quarterly plan");
    EXPECT_EQ(context.hostname, "docs.example.com");
}

// The web area appears only after the attribute in expandsWith is set. The engine sets
// AXManualAccessibility, searches, and only then sets AXEnhancedUserInterface; each round costs
// 0.075 s, so one needed attribute costs 0.075 s and both cost 0.15 s.
TEST_F(FrontmostContextTest, AHiddenWebAreaIsSearchedAgainAfterEachExpandedAttribute) {
    loadFixture("browser-stale.json");
    for (const char* needed : {"AXManualAccessibility", "AXEnhancedUserInterface"}) {
        SCOPED_TRACE(needed);
        lines.clear();
        auto spec = parseAXApplication(Json::parse(R"({"focus": "page", "attributes": {"AXEnhancedUserInterface": false},
            "windows": [{"id": "window", "role": "AXWindow", "title": "Plan - Chromey", "children": [
              {"id": "page", "role": "AXWebArea", "hiddenUntilExpanded": true, "attributes": {"AXURL": "https://x.example/"}}]}]})"), "");
        spec.expandsWith = {needed};
        ax.defineApplication("com.example.Chromey", spec);
        const auto start = clock.now();
        const FrontmostContext context = core.detectFrontmostContext();
        EXPECT_EQ(context.url, "https://x.example/");
        EXPECT_EQ(context.tabTitle, "Plan");
        // both is true when the area needs the second attribute, so the first set alone does not
        // reveal it.
        const bool both = std::string(needed) == "AXEnhancedUserInterface";
        EXPECT_EQ(clock.now() - start, runtime::toSteady(runtime::Seconds(both ? 0.15 : 0.075)));
        std::vector<std::string> expected{"set AXManualAccessibility=true"};
        if (both) {
            expected.push_back("set AXEnhancedUserInterface=true");
        }
        expected.push_back("frontmost-context: com.example.chromey browser=Chromey webArea=true url=true");
        EXPECT_EQ(lines, expected);
        // Put back as they were: absent counts as false.
        EXPECT_EQ(ax.applicationAttribute("com.example.Chromey", "AXManualAccessibility"), platform::AXValue(false));
        EXPECT_EQ(ax.applicationAttribute("com.example.Chromey", "AXEnhancedUserInterface"), platform::AXValue(false));
    }
}

// A non-string AXURL such as 42 falls back to AXDocument, and a file URL is kept as the url with
// no host. A document that is not a string gives no url.
TEST_F(FrontmostContextTest, TheAddressFallsBackToTheDocument) {
    loadFixture("web-area.json");
    const struct {
        const char* attributes;
        std::optional<std::string> url;
    } cases[] = {
        {R"({"AXURL": 42, "AXDocument": "https://doc.example.net/a"})", "https://doc.example.net/a"},
        {R"({"AXDocument": "file:///tmp/page.html"})", "file:///tmp/page.html"},
        {R"({"AXDocument": {"url": "https://x.example"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case uses a bare window around one web area whose attributes are replaced.
        Json tree = Json::parse(R"({"windows": [{"role": "AXWindow", "children": [{"role": "AXWebArea"}]}]})");
        tree["windows"][0]["children"][0]["attributes"] = Json::parse(c.attributes);
        ax.defineApplication("com.apple.Safari", parseAXApplication(tree, ""));
        const FrontmostContext context = core.detectFrontmostContext();
        EXPECT_EQ(context.url, c.url) << c.attributes;
        EXPECT_EQ(context.hostname, c.url ? urlHost(*c.url) : std::nullopt) << c.attributes;
    }
}

// The framework folder inside the bundle marks the application as Chromium, but with an empty name
// it is not a browser and its name is reported as nullopt.
TEST_F(FrontmostContextTest, AChromiumApplicationWithoutANameIsNoBrowser) {
    desktop.files().makeDirectory("/Applications/Nameless.app/Contents/Frameworks/Chromium Embedded Framework.framework");
    launch("com.example.nameless", "", "/Applications/Nameless.app");
    const FrontmostContext context = core.detectFrontmostContext();
    EXPECT_FALSE(context.isBrowser);
    EXPECT_EQ(context.name, std::nullopt);
    EXPECT_EQ(context.bundleId, "com.example.nameless");
}

// An Electron application gets no browser fields and writes no log line.
TEST_F(FrontmostContextTest, AnElectronApplicationIsNoBrowser) {
    loadFixture("electron-expanded.json");
    const FrontmostContext context = core.detectFrontmostContext();
    EXPECT_EQ(context.bundleId, "com.example.Chatter");
    EXPECT_EQ(context.name, "Chatter");
    EXPECT_FALSE(context.isBrowser);
    EXPECT_FALSE(context.browserName || context.windowTitle || context.tabTitle || context.url);
    EXPECT_TRUE(lines.empty());
}

// An id carrying ".app." after the Chrome prefix is a web application, not a browser, whereas
// com.google.chrome.foo is still named Chrome.
TEST_F(FrontmostContextTest, ChromeWebApplicationsAreNoBrowsers) {
    launch("com.google.Chrome.app.abcdef");
    EXPECT_FALSE(core.detectFrontmostContext().isBrowser);
    launch("com.google.chrome.foo");
    EXPECT_EQ(core.detectFrontmostContext().browserName, "Chrome");
}

// Without accessibility trust only the application identity is used, so the browser name survives
// but every field read through accessibility is empty.
TEST_F(FrontmostContextTest, WithoutTrustOnlyTheApplicationIsReported) {
    loadFixture("web-area.json");
    ax.setTrusted(false);
    const FrontmostContext context = core.detectFrontmostContext();
    EXPECT_EQ(context.browserName, "Safari");
    EXPECT_FALSE(context.url || context.tabTitle || context.windowTitle || context.hostname);
}

// The window title " Inbox - Safari " is trimmed to "Inbox - Safari", and the tab title strips the
// suffix to "Inbox"; the log reports no web area and no URL.
TEST_F(FrontmostContextTest, WithoutAWebAreaTheTabTitleComesFromTheWindow) {
    loadFixture("web-area.json");
    ax.defineApplication("com.apple.Safari",
                         parseAXApplication(Json::parse(R"({"windows": [{"role": "AXWindow", "title": " Inbox - Safari "}]})"), ""));
    const FrontmostContext context = core.detectFrontmostContext();
    EXPECT_EQ(context.tabTitle, "Inbox");
    EXPECT_EQ(context.windowTitle, "Inbox - Safari");
    EXPECT_FALSE(context.url);
    EXPECT_TRUE(lines.back() == "frontmost-context: com.apple.safari browser=Safari webArea=false url=false");
}

// The web-area search: a window whose children are `groups` groups, with a
// web area as the child at `webAreaIndex`.
Json wideWindow(int groups, int webAreaIndex) {
    // Child i is the (i + 2)th element counting the window first, so index 398 is the 400th
    // element examined and 399 the 401st.
    Json children = Json::array();
    for (int i = 0; i < groups; ++i) {
        children.push_back({{"role", i == webAreaIndex ? "AXWebArea" : "AXGroup"}, {"id", "e" + std::to_string(i)}});
    }
    return {{"windows", {{{"id", "window"}, {"role", "AXWindow"}, {"children", children}}}}};
}

// The web area is wrapped in webAreaDepth - 1 groups; for webAreaDepth 12, that is 11 groups,
// putting the area at depth 12 with the window's child at depth 1.
Json deepWindow(int webAreaDepth) {
    Json node = {{"id", "web"}, {"role", "AXWebArea"}};
    for (int depth = webAreaDepth - 1; depth >= 1; --depth) {
        node = {{"role", "AXGroup"}, {"children", {node}}};
    }
    return {{"windows", {{{"id", "window"}, {"role", "AXWindow"}, {"children", {node}}}}}};
}

// A search of 400 elements and a depth of 12 still find the area; one element or one level more
// does not.
TEST_F(FrontmostContextTest, TheWebAreaSearchExaminesAtMost400ElementsAndDepth12) {
    loadFixture("web-area.json");
    const struct {
        const char* name;
        Json tree;
        bool found;
    } cases[] = {
        {"400th element", wideWindow(450, 398), true},
        {"401st element", wideWindow(450, 399), false},
        {"depth 12", deepWindow(12), true},
        {"depth 13", deepWindow(13), false},
    };
    for (const auto& c : cases) {
        ax.defineApplication("com.apple.Safari", parseAXApplication(c.tree, ""));
        const auto window = ax.element("com.apple.Safari", "window");
        EXPECT_EQ(static_cast<bool>(core.findWebAreaBounded(window)), c.found) << c.name;
    }
}

// A child whose role cannot be read is still descended into, so the web area under it is found; a
// hanging group uses up the deadline, over 0.25 s, before the web area after it is reached.
TEST_F(FrontmostContextTest, TheWebAreaSearchStopsAtItsDeadlineAndExpandsUnreadableRoles) {
    loadFixture("web-area.json");
    ax.defineApplication("com.apple.Safari", parseAXApplication(Json::parse(R"({"windows": [{"id": "window", "role": "AXWindow",
        "children": [{"readErrors": {"AXRole": -25204}, "children": [{"id": "web", "role": "AXWebArea"}]}]}]})"), ""));
    EXPECT_EQ(core.findWebAreaBounded(ax.element("com.apple.Safari", "window")), ax.element("com.apple.Safari", "web"));

    ax.defineApplication("com.apple.Safari", parseAXApplication(Json::parse(R"({"windows": [{"id": "window", "role": "AXWindow",
        "children": [{"role": "AXGroup", "hangs": true}, {"id": "web", "role": "AXWebArea"}]}]})"), ""));
    const auto start = clock.now();
    EXPECT_FALSE(core.findWebAreaBounded(ax.element("com.apple.Safari", "window")));
    EXPECT_GT(clock.now() - start, runtime::toSteady(runtime::Seconds(0.25)));
}

TEST_F(FrontmostContextTest, TheApplicationElementWaitsAtMostAQuarterSecond) {
    loadFixture("web-area.json");
    // The application is classified before it hangs, so the browser name is still known
    // afterwards.
    core.detectApp(); // classified (and cached) while the application still answers
    auto spec = parseAXApplication(Json::parse(R"({"windows": [{"role": "AXWindow", "title": "T - Safari"}]})"), "");
    spec.hangs = true;
    ax.defineApplication("com.apple.Safari", spec);
    const auto start = clock.now();
    const FrontmostContext context = core.detectFrontmostContext();
    // The application element is given up after exactly 0.25 s, leaving no window title.
    EXPECT_EQ(clock.now() - start, runtime::toSteady(runtime::Seconds(0.25)));
    EXPECT_FALSE(context.windowTitle);
    EXPECT_EQ(context.browserName, "Safari");
}

} // namespace
