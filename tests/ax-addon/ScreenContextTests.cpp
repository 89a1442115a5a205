/*
 * Tests screen-context capture on the simulated accessibility of AddonWorld. The tests cover what
 * a capture reports about the focused field, its ancestor roles, the window title, the main
 * content list and the nearby texts. They cover the error codes for no trust, no frontmost
 * application and itself being frontmost. They check that expanded accessibility is switched on
 * and then put back in reverse order. They check the node, character, depth and time limits,
 * including elements that hang and children or parents that loop. Spec builders make a chat window
 * and a large grid of static texts, and normalizeContextText is tested on its own at the end.
 */
#include "AddonWorld.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <numeric>

namespace quenbry::ax_tests {
namespace {

using ax::ScreenContextOptions;
using ax::ScreenContextResult;

// Builds a static-text element spec that carries the given value.
SimAXElementSpec staticText(std::string id, std::string value) {
    SimAXElementSpec spec = element(std::move(id), "AXStaticText");
    spec.value = std::move(value);
    return spec;
}

// A group holding one static text: a chat message.
SimAXElementSpec message(int i) {
    // Row i is a group with id "row"+i holding one static text, "message i".
    return element("row" + std::to_string(i), "AXGroup", {staticText("text" + std::to_string(i), "message " + std::to_string(i))});
}

// window > sidebar (two buttons) + main > [messages list, composer > input]
SimAXApplicationSpec chatApp(int messages = 5) {
    std::vector<SimAXElementSpec> rows;
    for (int i = 0; i < messages; ++i) {
        rows.push_back(message(i));
    }
    SimAXElementSpec input = element("input", "AXTextArea");
    // The double space and the trailing newline test the normalization. The raw value is 13 units
    // long.
    input.value = "draft  reply\n";
    SimAXElementSpec window = element("win", "AXWindow",
                                      {element("sidebar", "AXGroup", {titled("new", "AXButton", "New"), titled("find", "AXButton", "Find")}),
                                       element("main", "AXGroup",
                                               {element("messages", "AXList", std::move(rows)), element("composer", "AXGroup", {input})})});
    // The padding and newline are trimmed, so the title is reported as "Team chat".
    window.title = "  Team chat \n";
    SimAXApplicationSpec app;
    app.focus = "input";
    app.windows = {window};
    return app;
}

// Collects the nodes' texts in their reported order.
std::vector<std::string> texts(const std::vector<ax::ContextNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes) {
        out.push_back(node.text);
    }
    return out;
}

TEST(ScreenContextCapture, DescribesTheFocusedFieldItsAncestorsAndTheChatAroundIt) {
    AddonWorld world;
    world.launch("com.example.Chat", chatApp());
    const ScreenContextResult result = world.capture();

    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.appBundleId, "com.example.Chat"); // as reported, not lower-cased
    EXPECT_EQ(result.appPid, 700);
    EXPECT_EQ(result.windowTitle, "Team chat");
    ASSERT_TRUE(result.focusedElement);
    EXPECT_EQ(result.focusedElement->role, "AXTextArea");
    EXPECT_EQ(result.focusedElement->value, "draft reply");
    EXPECT_TRUE(result.focusedElement->editable);
    // The caret sits at 13, after the raw value's 13 units, not after the 11 units of the
    // normalized "draft reply".
    EXPECT_EQ(result.focusedElement->selection, (ax::ContextRange{13, 0}));
    // The climb starts at the field and passes the composer and main groups to reach the window.
    EXPECT_EQ(result.ancestorRoles, (std::vector<std::string>{"AXTextArea", "AXGroup", "AXGroup", "AXWindow"}));
    ASSERT_TRUE(result.content);
    EXPECT_EQ(result.content->role, "AXList");
    EXPECT_EQ(result.content->source, "children");
    // The content is the "messages" list read through its children, all five rows in order.
    EXPECT_EQ(texts(result.content->items),
              (std::vector<std::string>{"message 0", "message 1", "message 2", "message 3", "message 4"}));
    EXPECT_EQ(result.quality, "good");
    EXPECT_FALSE(result.truncated);
    EXPECT_TRUE(result.tree.empty());
    // Walked from the window: the buttons, the messages and the draft.
    const auto nearby = texts(result.nearbyElements);
    // The walk runs in window order: the sidebar's "New" button title comes first and the focused
    // draft comes last.
    EXPECT_EQ(nearby.front(), "New");
    EXPECT_EQ(nearby.back(), "draft reply");
    EXPECT_TRUE(result.nearbyElements.back().focused);
}

TEST(ScreenContextCapture, ContentKeepsTheLastItemsAndPrefersVisibleChildren) {
    AddonWorld world;
    world.launch("com.example.Chat", chatApp(6));
    ScreenContextOptions options;
    options.maxContentItems = 3;
    // With six messages and a limit of three, the last three are kept.
    EXPECT_EQ(texts(world.capture(options).content->items), (std::vector<std::string>{"message 3", "message 4", "message 5"}));

    // Once the list reports rows 1 and 2 as visible, the content uses only those and is marked
    // "visible", even though they are fewer than the limit.
    world.ax.override(world.live("com.example.Chat", "messages"), "AXVisibleChildren",
                      std::vector<AXElement>{world.live("com.example.Chat", "row1"), world.live("com.example.Chat", "row2")});
    const auto visible = world.capture(options);
    EXPECT_EQ(visible.content->source, "visible");
    EXPECT_EQ(texts(visible.content->items), (std::vector<std::string>{"message 1", "message 2"}));
}

TEST(ScreenContextCapture, ContentNeedsTwoItemsInAListThreeElsewhereAndNeverAToolbar) {
    struct Case {
        const char* role;
        int items;
        bool found;
    };
    // Two items are enough for a list, a group needs three, and a toolbar is never taken, even
    // with five.
    for (const Case& c : {Case{"AXList", 2, true}, Case{"AXGroup", 2, false}, Case{"AXGroup", 3, true}, Case{"AXToolbar", 5, false}}) {
        AddonWorld world;
        std::vector<SimAXElementSpec> rows;
        for (int i = 0; i < c.items; ++i) {
            rows.push_back(message(i));
        }
        SimAXApplicationSpec app;
        app.focus = "field";
        app.windows = {element("win", "AXWindow", {element("box", c.role, std::move(rows)), element("field", "AXTextField")})};
        world.launch("com.example.App", app);
        const auto result = world.capture();
        EXPECT_EQ(result.content.has_value(), c.found) << c.role << " with " << c.items;
    }
}

TEST(ScreenContextCapture, FailsWithoutTrustWithoutAFrontmostAppAndWhenItselfIsFrontmost) {
    {
        AddonWorld world;
        world.launch("com.example.Chat", chatApp());
        world.sim.setTrusted(false);
        EXPECT_EQ(world.capture().errorCode, "ACCESSIBILITY_UNAVAILABLE");
    }
    {
        // No application is launched, so there is no frontmost application.
        AddonWorld world;
        const auto result = world.capture();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.errorCode, "NO_FRONTMOST_APP");
        EXPECT_EQ(result.errorMessage, "No frontmost application.");
    }
    {
        AddonWorld world;
        // Launched under the addon's own pid, so the capture must stop before writing any
        // attribute.
        world.launch("com.example.Host", chatApp(), AddonWorld::kOwnPid);
        const auto result = world.capture();
        EXPECT_EQ(result.errorCode, "SELF_FRONTMOST");
        EXPECT_EQ(result.errorMessage, "Quenbry is the frontmost application.");
        EXPECT_TRUE(world.sim.writeLog().empty()); // nothing switched on in itself
    }
}

TEST(ScreenContextCapture, TakesTheFocusedWindowWhenTheClimbEndsBelowIt) {
    AddonWorld world;
    world.launch("com.example.Chat", chatApp());
    ScreenContextOptions options;
    // With depth 1 the climb stops at the composer group, yet the title still comes from the
    // focused window.
    options.maxDepth = 1;
    const auto result = world.capture(options);
    EXPECT_EQ(result.ancestorRoles, (std::vector<std::string>{"AXTextArea", "AXGroup"}));
    EXPECT_EQ(result.windowTitle, "Team chat");
}

TEST(ScreenContextCapture, AZeroBudgetWalksNothing) {
    AddonWorld world;
    world.launch("com.example.Chat", chatApp());
    ScreenContextOptions options;
    // A zero budget leaves the walk no time, so no node is visited and nothing nearby is
    // collected.
    options.budgetMs = 0;
    const auto result = world.capture(options);
    ASSERT_TRUE(result.success);
    EXPECT_FALSE(result.content);
    EXPECT_TRUE(result.nearbyElements.empty());
    EXPECT_EQ(result.nodesVisited, 0);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.quality, "partial"); // the application and a focused element are known
}

TEST(ScreenContextCapture, ReportsEachTextOnceAndTheWholeTreeOnlyWhenAsked) {
    AddonWorld world;
    SimAXApplicationSpec app;
    app.focus = "field";
    // "Same   text" and "Same text\n" normalize to the same string, so it is reported only once.
    app.windows = {element("win", "AXWindow",
                           {staticText("a", "Same   text"), staticText("b", "Same text\n"), staticText("c", "Other"),
                            element("field", "AXTextField")})};
    world.launch("com.example.App", app);
    const auto plain = world.capture();
    EXPECT_EQ(texts(plain.nearbyElements), (std::vector<std::string>{"Same text", "Other"}));
    EXPECT_TRUE(plain.tree.empty());

    ScreenContextOptions options;
    options.includeTree = true;
    const auto withTree = world.capture(options);
    EXPECT_EQ(withTree.tree.size(), 5u); // the window and its four children
    EXPECT_EQ(withTree.tree.front().role, "AXWindow");
    // Five nodes visited means that nothing beyond the tree was walked.
    EXPECT_EQ(withTree.nodesVisited, 5);
}

TEST(ScreenContextCapture, SwitchesExpandedAccessibilityOnAndPutsItBackInReverseOrder) {
    AddonWorld world;
    SimAXApplicationSpec app = chatApp();
    app.attributes["AXEnhancedUserInterface"] = false;
    // Enhanced UI starts false and the window can set it. The system-wide focus error also brings
    // in manual accessibility.
    app.systemWideFocusError = platform::axerror::cannotComplete; // so manual accessibility is switched on too
    app.windows[0].settable = {"AXEnhancedUserInterface"};
    world.launch("com.example.Chat", app);
    ASSERT_TRUE(world.capture().success);
    // The writes go on in the order app, window, manual, and come back off in the order manual,
    // window, app. Both attributes end false.
    EXPECT_EQ(world.sim.writeLog(),
              (std::vector<std::string>{"AXApplication.AXEnhancedUserInterface", "win.AXEnhancedUserInterface",
                                        "AXApplication.AXManualAccessibility", "AXApplication.AXManualAccessibility",
                                        "win.AXEnhancedUserInterface", "AXApplication.AXEnhancedUserInterface"}));
    EXPECT_EQ(world.sim.applicationAttribute("com.example.Chat", "AXEnhancedUserInterface"), AXValue(false));
    EXPECT_EQ(world.sim.applicationAttribute("com.example.Chat", "AXManualAccessibility"), AXValue(false));
}

// window > `groups` groups of `perGroup` static texts, and the focused field.
SimAXApplicationSpec largeApp(int groups, int perGroup) {
    std::vector<SimAXElementSpec> children;
    for (int g = 0; g < groups; ++g) {
        std::vector<SimAXElementSpec> rows;
        for (int i = 0; i < perGroup; ++i) {
            rows.push_back(staticText("t" + std::to_string(g) + "-" + std::to_string(i), "row " + std::to_string(g) + "-" + std::to_string(i)));
        }
        children.push_back(element("g" + std::to_string(g), "AXGroup", std::move(rows)));
    }
    children.push_back(element("field", "AXTextField"));
    SimAXApplicationSpec app;
    app.focus = "field";
    app.windows = {element("win", "AXWindow", std::move(children))};
    return app;
}

// Sums std::string sizes, so the total is counted in bytes, not UTF-16 units.
std::size_t totalBytes(const std::vector<ax::ContextNode>& nodes) {
    return std::accumulate(nodes.begin(), nodes.end(), std::size_t{0},
                           [](std::size_t sum, const ax::ContextNode& node) { return sum + node.text.size(); });
}

TEST(ScreenContextBounds, LargeTreesStopAtTheNodeAndCharacterLimits) {
    AddonWorld world;
    // The app has 40 × 100 texts, 40 groups, the window and the field, 4042 elements in all.
    world.launch("com.example.Big", largeApp(40, 100)); // about 4,000 elements
    ScreenContextOptions options;
    options.includeTree = true;
    const auto byNodes = world.capture(options);
    // With only includeTree set, the default limits stop both the visit and the tree at 500 nodes.
    EXPECT_EQ(byNodes.nodesVisited, 500);
    EXPECT_EQ(byNodes.tree.size(), 500u);
    EXPECT_TRUE(byNodes.truncated);

    options.maxTotalChars = 100;
    const auto byChars = world.capture(options);
    EXPECT_TRUE(byChars.truncated);
    const std::size_t bytes = totalBytes(byChars.nearbyElements);
    EXPECT_GE(bytes, 100u);
    // The total goes past 100 bytes, but without its last text it stays under 100, so the walk
    // stopped at the first text that crossed the limit.
    EXPECT_LT(bytes - byChars.nearbyElements.back().text.size(), 100u); // stopped right after crossing it

    options = {};
    // The options are reset first, so only the depth limit of 1 applies here.
    options.maxDepth = 1;
    const auto byDepth = world.capture(options);
    for (const auto& node : byDepth.nearbyElements) {
        EXPECT_LE(node.depth, 1);
    }
}

// Reads of the walk per element: role, subrole, value, title, description, children.
constexpr double kReadsPerElement = 6;

TEST(ScreenContextBounds, SlowApplicationsOverrunTheBudgetByOneElementAtMost) {
    for (double readMs : {0.5, 3.0, 20.0}) {
        AddonWorld world;
        world.launch("com.example.Big", largeApp(20, 100));
        world.ax.setEveryReadDelay(readMs);
        ScreenContextOptions options;
        options.budgetMs = 200;
        const auto result = world.capture(options);
        ASSERT_TRUE(result.success);
        EXPECT_TRUE(result.truncated) << readMs;
        // The capture may go over budget by at most one element's six reads; at 20 ms per read
        // that is 200 + 120 = 320 ms.
        EXPECT_LE(result.elapsedMs, options.budgetMs + kReadsPerElement * readMs) << readMs;
        // Only delays where ten elements fit in the budget must visit anything: at 0.5 ms that is
        // 30 ms and at 3 ms 180 ms, both under 200 ms, while at 20 ms it is 1200 ms.
        if (readMs * kReadsPerElement * 10 < options.budgetMs) {
            EXPECT_GT(result.nodesVisited, 0) << readMs; // the earlier phases left the walk its share
        }
    }
}

TEST(ScreenContextBounds, AnUnresponsiveElementCostsOneTimeOutNotOnePerAttribute) {
    AddonWorld world;
    SimAXApplicationSpec app = largeApp(3, 5);
    // children[1] is the group g1, since the groups come before the field.
    app.windows[0].children[1].hangs = true; // the second group never answers
    world.launch("com.example.Big", app);
    const auto result = world.capture();
    ASSERT_TRUE(result.success);
    // One wait of the default messaging time-out, then the element is skipped.
    EXPECT_LT(result.elapsedMs, platform::sim::SimAccessibility::kDefaultMessagingTimeout * 1000 + 800);
    EXPECT_TRUE(result.truncated);
}

// The capture's messaging time-out (1 s) bounds every read, the system-wide
// element's included, and an element (or application) that did not answer
// is not asked again: whatever never answers costs the capture one time-out.
TEST(ScreenContextBounds, WhatNeverAnswersCostsOneSecondOfTheCaptureAtMost) {
    struct Case {
        const char* what;
        std::function<void(SimAXApplicationSpec&)> hang;
    };
    const Case cases[] = {
        {"a child group", [](SimAXApplicationSpec& app) { app.windows[0].children[1].hangs = true; }},
        {"the focused field", [](SimAXApplicationSpec& app) { app.windows[0].children.back().hangs = true; }},
        {"the window", [](SimAXApplicationSpec& app) { app.windows[0].hangs = true; }},
        {"the whole application", [](SimAXApplicationSpec& app) { app.hangs = true; }},
    };
    for (const Case& c : cases) {
        AddonWorld world;
        SimAXApplicationSpec app = largeApp(3, 5);
        c.hang(app);
        world.launch("com.example.Big", app);
        // Default options apply, so the limit is the 800 ms budget plus 1000 + 150 = 1950 ms.
        const ScreenContextOptions options; // an 800 ms budget
        const auto result = world.capture(options);
        ASSERT_TRUE(result.success) << c.what;
        // The budget, one time-out and the one retry of the focus.
        EXPECT_LE(result.elapsedMs, options.budgetMs + 1000 + 150) << c.what;
        EXPECT_EQ(result.appBundleId, "com.example.Big") << c.what;
    }
}

TEST(ScreenContextBounds, TheDefaultMessagingTimeOutIsPutBackAfterTheCapture) {
    AddonWorld world;
    SimAXApplicationSpec app = largeApp(3, 5);
    app.windows[0].children[1].hangs = true;
    world.launch("com.example.Big", app);
    world.capture();
    // Outside a capture a call waits the platform's default again.
    const auto before = world.clock.now();
    // Reading g1's role after the capture waits the whole default time-out and ends in
    // cannotComplete.
    EXPECT_EQ(world.sim.copyAttributeValue(world.live("com.example.Big", "g1"), "AXRole").error,
              platform::axerror::cannotComplete);
    EXPECT_DOUBLE_EQ(std::chrono::duration<double>(world.clock.now() - before).count(),
                     platform::sim::SimAccessibility::kDefaultMessagingTimeout);
}

// Sets every count and depth limit to INT32_MAX, so that only the time budget can end a capture.
ScreenContextOptions unbounded(double budgetMs) {
    ScreenContextOptions options;
    options.maxDepth = INT32_MAX;
    options.maxNodes = INT32_MAX;
    options.maxTotalChars = INT32_MAX;
    options.contentScanNodes = INT32_MAX;
    options.contentScanDepth = INT32_MAX;
    options.budgetMs = budgetMs;
    return options;
}

TEST(ScreenContextBounds, ChildrenThatLeadBackToAnAncestorEndWithTheBudget) {
    AddonWorld world;
    world.launch("com.example.Big", largeApp(3, 5));
    // A group that lists the window among its children.
    world.ax.override(world.live("com.example.Big", "g1"), "AXChildren",
                      std::vector<AXElement>{world.live("com.example.Big", "t1-0"), world.live("com.example.Big", "win")});
    world.ax.setEveryReadDelay(0.01);
    const auto options = unbounded(50);
    const auto result = world.capture(options);
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(result.truncated);
    // More than 1000 visits only happen by going round the loop again and again.
    EXPECT_GT(result.nodesVisited, 1000); // went round many times
    EXPECT_LE(result.elapsedMs, options.budgetMs + kReadsPerElement * 0.01 + 1e-6);
    // The walk goes round through the window before it reaches the third
    // group: the first group's texts and the looping group's one, each once.
    EXPECT_EQ(result.nearbyElements.size(), 6u);
}

TEST(ScreenContextBounds, ParentsThatLoopEndWithTheBudget) {
    AddonWorld world;
    world.launch("com.example.Big", largeApp(3, 5));
    const AXElement window = world.live("com.example.Big", "win");
    // The window's parent becomes the field, and its role is no longer AXWindow, so the climb from
    // the field cycles until the budget ends it.
    world.ax.override(window, "AXParent", world.live("com.example.Big", "field"));
    world.ax.override(window, "AXRole", std::string("AXGroup")); // so the climb never meets a window
    world.ax.setEveryReadDelay(0.01);
    const auto options = unbounded(50);
    const auto result = world.capture(options);
    ASSERT_TRUE(result.success);
    // More than 100 ancestor roles can only come from going round that cycle.
    EXPECT_GT(result.ancestorRoles.size(), 100u);
    EXPECT_LE(result.elapsedMs, options.budgetMs + kReadsPerElement * 0.01 + 1e-6);
}

TEST(NormalizeContextText, CollapsesWhiteSpaceAndCutsAtUtf16Units) {
    struct Case {
        std::string in;
        int max;
        std::string out;
    };
    // For 500 x's, a maximum of 400 keeps 400 and adds an ellipsis, while a maximum of 0 leaves
    // the text whole.
    const std::string long500(500, 'x');
    const Case cases[] = {
        {"  two\n\twords  ", 400, "two words"},
        {"a\u00A0b\u2028c", 400, "a b c"},
        {long500, 400, std::string(400, 'x') + "\u2026"},
        {long500, 0, long500},
        {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9\u2026"},
        {"ab\U0001F600c", 3, "ab\u2026"}, // the emoji's pair is not split
        {"ab\U0001F600c", 4, "ab\U0001F600\u2026"},
        {" \n ", 400, ""},
    };
    // The maximum counts UTF-16 units. "ééé" is six bytes but three units, so a maximum of 2 keeps
    // two. The emoji takes units 3 and 4, so a maximum of 3 stops before it and a maximum of 4
    // keeps it. Runs of white space, including a no-break space and a line separator, become
    // single spaces and are trimmed at both ends.
    for (const Case& c : cases) {
        EXPECT_EQ(ax::normalizeContextText(c.in, c.max), c.out) << c.in;
    }
}

} // namespace
} // namespace quenbry::ax_tests
