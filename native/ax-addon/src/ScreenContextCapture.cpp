// The bounded capture of the frontmost application's accessibility context.
#include "ScreenContext.h"

#include "AxDebugLog.h"
#include "CaptureAccessibility.h"

#include "quenbry/text/Whitespace.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

namespace quenbry::ax {

namespace {

using platform::AXAttributeResult;
using Roles = std::initializer_list<std::string_view>;

// A walked element with text but one of these roles is left out of the nearby elements, unless it
// is also in `kMeaningfulRoles`.
const Roles kContainerRoles = {"AXWebArea", "AXScrollArea", "AXGroup",   "AXWindow", "AXApplication",
                                   "AXSplitGroup", "AXOutline", "AXList", "AXTable"};
// Elements with these roles keep their text in the nearby elements even if they also appear in
// `kContainerRoles`.
const Roles kMeaningfulRoles = {"AXStaticText", "AXHeading", "AXLink", "AXTextField", "AXTextArea", "AXSearchField",
                                    "AXComboBox", "AXButton", "AXMenuItem", "AXCheckBox", "AXRadioButton", "AXCell",
                                    "AXPopUpButton", "AXTab", "AXImage", "AXDisclosureTriangle", "AXMenuButton",
                                    "AXToolbarButton"};
// A container with one of these roles needs 2 text-bearing children instead of 3.
const Roles kListRoles = {"AXList", "AXTable", "AXOutline", "AXGrid"};
// Only children with these roles count toward making their parent a content container.
const Roles kItemRoles = {"AXGroup", "AXRow", "AXCell", "AXStaticText", "AXTextArea", "AXListItem", "AXLink", "AXHeading",
                              "AXUnknown"};
// `collectText` skips these roles along with their whole subtrees, and they are never content
// containers.
const Roles kChromeRoles = {"AXToolbar", "AXTabGroup", "AXMenuBar", "AXMenu", "AXScrollBar", "AXSplitter"};
// Nearby elements with these roles do not count as informative when deciding on the second walk
// from the window.
const Roles kControlRoles = {"AXButton", "AXToolbarButton", "AXMenuButton", "AXPopUpButton", "AXMenuItem", "AXMenuBarItem",
                                 "AXCheckBox", "AXRadioButton", "AXTab", "AXDisclosureTriangle", "AXSlider", "AXIncrementor",
                                 "AXProgressIndicator", "AXScrollBar", "AXImage"};

bool isOneOf(std::string_view role, Roles roles) { return std::find(roles.begin(), roles.end(), role) != roles.end(); }

// The time-out for each read, passed to the bounded accessibility wrapper.
constexpr double kMessagingTimeoutSeconds = 1.0;
// The only retry when no focused element is found the first time.
constexpr double kFocusRetryDelaySeconds = 0.150;
// A container is judged from at most its first 24 children.
constexpr std::size_t kContainerChildrenExamined = 24;
// `collectText` descends up to 4 levels below an item, so at most five levels are read, and it
// reads at most 24 elements per item.
constexpr int kItemTextDepth = 4;
constexpr int kItemTextBudget = 24;

// Blank names and bundle identifiers become absent rather than "".
std::optional<std::string> trimmedNonEmpty(const std::string& text) {
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// Every other field keeps its default: `success` false and quality "none".
ScreenContextResult failure(std::string code, std::string message, double elapsedMs) {
    ScreenContextResult result;
    result.errorCode = std::move(code);
    result.errorMessage = std::move(message);
    result.elapsedMs = elapsedMs;
    return result;
}

class Capture {
public:
    // The deadlines fall at 60%, 80% and 100% of the budget; a budget of 800 ms gives 480, 640 and
    // 800 ms after the start. They rely on `clock_`, `options_` and `start_` being declared, and
    // therefore initialised, before them.
    Capture(AppElementHelpers& helpers, const ScreenContextOptions& options)
        : helpers_(helpers),
          clock_(helpers.services().clock),
          options_(options),
          start_(clock_.now()),
          contentDeadline_(deadline(0.6)),
          itemDeadline_(deadline(0.8)),
          walkDeadline_(deadline(1.0)) {}

    ScreenContextResult run();

private:
    runtime::TimePoint deadline(double fraction) const {
        return start_ + runtime::toSteady(runtime::Seconds(options_.budgetMs * fraction / 1000.0));
    }
    // A deadline counts as reached at its very instant, so a zero budget
    // reads nothing whatever the clock's resolution.
    bool past(runtime::TimePoint when) const { return clock_.now() >= when; }
    double elapsedMs() const { return std::chrono::duration<double, std::milli>(clock_.now() - start_).count(); }

    AXAttributeResult read(AXElement element, std::string_view attribute);
    std::optional<std::string> string(AXElement element, std::string_view attribute);
    std::string role(AXElement element) { return string(element, "AXRole").value_or(""); }
    AXElement elementAttribute(AXElement element, std::string_view attribute);
    std::vector<AXElement> elements(AXElement element, std::string_view attribute);

    std::optional<std::string> elementText(AXElement element);
    void collectText(AXElement element, int depth, int& budget, std::string& text, runtime::TimePoint deadline);
    bool isContentContainer(AXElement element);
    AXElement findContainer(AXElement root, AXElement excluded, int& nodes);
    void readFocusedElement(AXElement focused);
    AXElement findContentRoot(AXElement focused);
    void readContent(AXElement root);
    void walk(AXElement root);
    void computeQuality();

    // The caller's helpers, for the questions that ask no application.
    AppElementHelpers& helpers_;
    runtime::Clock& clock_;
    const ScreenContextOptions& options_;
    const runtime::TimePoint start_, contentDeadline_, itemDeadline_, walkDeadline_;

    // Every call on an application goes through these while the capture
    // runs: each read is bounded by the messaging time-out, and an element
    // that did not answer once is not asked again.
    std::unique_ptr<CaptureAccessibility> ax_;
    FlavorCache unusedCache_; // the bounded helpers detect no application flavour
    std::unique_ptr<AppElementHelpers> bounded_;

    // Filled phase by phase by `run`, then moved out at its end.
    ScreenContextResult result_;
    AXElement focused_;
    // Texts already reported; shared by both walks, so the second walk adds only new texts.
    std::set<std::string> seenTexts_;
    // Bytes of reported nearby text, counted against `maxTotalChars` across both walks.
    std::int64_t characters_ = 0;
};

// Past the whole budget nothing more is asked: whatever phase the capture
// is in, it then ends within one read of its budget.
AXAttributeResult Capture::read(AXElement element, std::string_view attribute) {
    // A null element is never asked and does not mark the result truncated.
    if (!element) {
        return {};
    }
    if (past(walkDeadline_)) {
        result_.truncated = true;
        return {};
    }
    return ax_->copyAttributeValue(element, attribute);
}

std::optional<std::string> Capture::string(AXElement element, std::string_view attribute) {
    const AXAttributeResult answer = read(element, attribute);
    // An answer of any other type reads as absent.
    const auto* value = answer.as<std::string>();
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

AXElement Capture::elementAttribute(AXElement element, std::string_view attribute) {
    const AXAttributeResult answer = read(element, attribute);
    const auto* value = answer.as<AXElement>();
    return value != nullptr ? *value : AXElement();
}

std::vector<AXElement> Capture::elements(AXElement element, std::string_view attribute) {
    const AXAttributeResult answer = read(element, attribute);
    std::vector<AXElement> out;
    // Null elements in the list are dropped, so callers never recurse into them.
    if (const auto* list = answer.as<std::vector<AXElement>>()) {
        std::copy_if(list->begin(), list->end(), std::back_inserter(out), [](AXElement e) { return static_cast<bool>(e); });
    }
    return out;
}

std::optional<std::string> Capture::elementText(AXElement element) {
    // Takes the first attribute whose normalised text is non-empty; a value of only spaces falls
    // through to the title.
    for (std::string_view attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        if (const auto text = string(element, attribute)) {
            std::string normalized = normalizeContextText(*text, options_.maxTextLength);
            if (!normalized.empty()) {
                return normalized;
            }
        }
    }
    return std::nullopt;
}

// Also stops at `deadline`: the texts of one container's children may span
// hundreds of elements, and a slow application would otherwise hold the
// capture far beyond its budget.
void Capture::collectText(AXElement element, int depth, int& budget, std::string& text, runtime::TimePoint deadline) {
    // `budget` is shared by reference across the whole recursion and counts every element entered,
    // chrome elements included.
    if (budget <= 0 || past(deadline)) {
        return;
    }
    --budget;
    if (isOneOf(role(element), kChromeRoles)) {
        return;
    }
    // An element with text of its own ends that branch; only textless elements are descended into.
    if (const auto own = elementText(element)) {
        if (!text.empty()) {
            text += ' ';
        }
        text += *own;
    } else if (depth > 0) {
        for (AXElement child : elements(element, "AXChildren")) {
            collectText(child, depth - 1, budget, text, deadline);
        }
    }
}

bool Capture::isContentContainer(AXElement element) {
    const std::string ownRole = role(element);
    if (isOneOf(ownRole, kChromeRoles)) {
        return false;
    }
    // Counting stops once `needed` is reached or after 24 children. Children with other roles are
    // skipped but still count toward the 24.
    const int needed = isOneOf(ownRole, kListRoles) ? 2 : 3;
    int counted = 0;
    const auto children = elements(element, "AXChildren");
    for (std::size_t i = 0; i < children.size() && i < kContainerChildrenExamined && counted < needed; ++i) {
        // Running out of the content deadline means "not a container", not an error.
        if (past(contentDeadline_)) {
            return false;
        }
        if (!isOneOf(role(children[i]), kItemRoles)) {
            continue;
        }
        int budget = kItemTextBudget;
        std::string text;
        collectText(children[i], kItemTextDepth, budget, text, contentDeadline_);
        if (!text.empty()) {
            ++counted;
        }
    }
    return counted >= needed;
}

// Depth-first, in child order, with an explicit stack: a tree whose children
// lead back to an ancestor cannot exhaust the thread's stack.
AXElement Capture::findContainer(AXElement root, AXElement excluded, int& nodes) {
    // `nodes` belongs to the caller, so every search along the climb shares one `contentScanNodes`
    // budget. The root starts at `contentScanDepth`; with 6, seven levels are examined.
    std::vector<std::pair<AXElement, int>> pending{{root, options_.contentScanDepth}};
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        // Limits are checked when an entry is popped. An entry beyond the depth is dropped without
        // spending a node.
        if (nodes <= 0 || past(contentDeadline_)) {
            return {};
        }
        if (!element || depth < 0) {
            continue;
        }
        --nodes;
        if (isContentContainer(element)) {
            return element;
        }
        const auto children = elements(element, "AXChildren");
        // Pushed in reverse so the first child is popped first.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            // Skips the subtree the climb came from, which was already searched.
            if (*child != excluded) {
                pending.emplace_back(*child, depth - 1);
            }
        }
    }
    return {};
}

void Capture::readFocusedElement(AXElement focused) {
    FocusedElementInfo info;
    info.role = string(focused, "AXRole");
    info.roleDescription = string(focused, "AXRoleDescription");
    info.subrole = string(focused, "AXSubrole");
    info.title = string(focused, "AXTitle");
    info.value = string(focused, "AXValue");
    info.description = string(focused, "AXDescription");
    info.placeholder = string(focused, "AXPlaceholderValue");
    const AXAttributeResult focusedFlag = read(focused, "AXFocused");
    // True only when the answer is a boolean that is true.
    info.focused = focusedFlag.as<bool>() != nullptr && *focusedFlag.as<bool>();
    // The writability check runs only for an element that has answered and only while budget
    // remains. It goes through `bounded_`, so its reads also obey the time-out.
    info.editable = ax_->answers(focused) && !past(walkDeadline_) && bounded_->isWritableTextField(focused);
    const AXAttributeResult selection = read(focused, "AXSelectedTextRange");
    if (const auto* range = selection.as<platform::AXRange>()) {
        info.selection = ContextRange{range->location, range->length};
    }
    // Only the value is shortened; the other strings are kept as read.
    if (info.value) {
        info.value = normalizeContextText(*info.value, options_.maxTextLength);
    }
    result_.focusedElement = std::move(info);
}

AXElement Capture::findContentRoot(AXElement focused) {
    int nodes = options_.contentScanNodes;
    AXElement current = focused;
    AXElement previous;
    // At each level it tests the element itself and then its other subtrees, then moves to the
    // parent. With `maxDepth` 1 only the focused element is tested, because no parent is fetched.
    for (std::int64_t level = 1;; ++level) {
        if (past(contentDeadline_)) {
            return {};
        }
        if (isContentContainer(current)) {
            return current;
        }
        if (previous) {
            if (AXElement found = findContainer(current, previous, nodes)) {
                return found;
            }
        }
        const std::string currentRole = role(current);
        // The climb ends at the window or application without searching above it.
        if (currentRole == "AXWindow" || currentRole == "AXApplication") {
            return {};
        }
        const AXElement parent = level < options_.maxDepth ? elementAttribute(current, "AXParent") : AXElement();
        if (!parent || nodes <= 0) {
            return {};
        }
        previous = current;
        current = parent;
    }
}

void Capture::readContent(AXElement root) {
    ContentInfo content;
    content.role = role(root);
    content.subrole = string(root, "AXSubrole");
    content.label = elementText(root);
    // Visible children are used as they are. Otherwise only the last children are kept; with
    // `maxContentItems` 40 and 100 children, the last 40.
    std::vector<AXElement> children = elements(root, "AXVisibleChildren");
    if (!children.empty()) {
        content.source = "visible";
    } else {
        content.source = "children";
        children = elements(root, "AXChildren");
        const std::size_t keep = options_.maxContentItems >= 2 ? static_cast<std::size_t>(options_.maxContentItems) : 1;
        if (children.size() > keep) {
            children.erase(children.begin(), children.end() - static_cast<std::ptrdiff_t>(keep));
        }
    }
    for (AXElement child : children) {
        // The item deadline ends the loop but keeps the items already read.
        if (past(itemDeadline_)) {
            result_.truncated = true;
            break;
        }
        ContextNode item;
        item.depth = 1;
        item.role = role(child);
        item.subrole = string(child, "AXSubrole");
        int budget = kItemTextBudget;
        std::string text;
        collectText(child, kItemTextDepth, budget, text, itemDeadline_);
        item.text = normalizeContextText(text, options_.maxTextLength);
        // Children without text produce no item.
        if (!item.text.empty()) {
            content.items.push_back(std::move(item));
        }
    }
    // Trims to the last `maxContentItems`, which also bounds the visible-children case.
    if (options_.maxContentItems > 0 && content.items.size() > static_cast<std::size_t>(options_.maxContentItems)) {
        content.items.erase(content.items.begin(),
                            content.items.end() - static_cast<std::ptrdiff_t>(options_.maxContentItems));
    }
    result_.content = std::move(content);
}

// Pre-order, in child order, with an explicit stack (see findContainer).
void Capture::walk(AXElement root) {
    std::vector<std::pair<AXElement, std::int64_t>> pending;
    if (root) {
        pending.emplace_back(root, 0);
    }
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        // An entry over a limit is skipped and marks the result truncated, but the loop keeps
        // popping. A node that is too deep drops only itself, so shallower siblings are still
        // visited.
        if (depth > options_.maxDepth || result_.nodesVisited >= options_.maxNodes || characters_ >= options_.maxTotalChars ||
            past(walkDeadline_)) {
            result_.truncated = true;
            continue;
        }
        ++result_.nodesVisited;
        ContextNode node;
        node.depth = static_cast<std::int32_t>(depth);
        node.role = role(element);
        node.subrole = string(element, "AXSubrole");
        node.text = elementText(element).value_or("");
        // `element == focused_` alone would also match when both are null, hence the check on
        // `focused_`.
        node.focused = focused_ && element == focused_;
        if (options_.includeTree) {
            // The tree records every visited node, even ones without text.
            result_.tree.push_back(node);
        }
        // Duplicate texts are kept only once, compared exactly, and the first visited wins.
        if (!node.text.empty() && (isOneOf(node.role, kMeaningfulRoles) || !isOneOf(node.role, kContainerRoles)) &&
            seenTexts_.insert(node.text).second) {
            characters_ += static_cast<std::int64_t>(node.text.size());
            result_.nearbyElements.push_back(std::move(node));
        }
        const auto children = elements(element, "AXChildren");
        // Children are pushed without a depth check; depth is checked when they are popped.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.emplace_back(*child, depth + 1);
        }
    }
}

// With a bundle identifier, focus and only 2 nearby elements, the quality is "partial"; a third
// nearby element makes it "good".
void Capture::computeQuality() {
    const bool hasFocus = result_.focusedElement.has_value();
    if (result_.content && !result_.content->items.empty()) {
        result_.quality = "good";
    } else if (result_.nearbyElements.size() > 2 && hasFocus) {
        result_.quality = "good";
    } else if ((result_.appBundleId || result_.appName) && (!result_.nearbyElements.empty() || hasFocus)) {
        result_.quality = "partial";
    } else {
        result_.quality = "none";
    }
}

ScreenContextResult Capture::run() {
    platform::Accessibility& unbounded = helpers_.services().accessibility;
    // Nothing is asked of any application without the permission.
    if (!unbounded.isProcessTrusted()) {
        return failure("ACCESSIBILITY_UNAVAILABLE", "Accessibility permission is not granted.", elapsedMs());
    }
    const auto front = helpers_.services().workspace.frontmostApplication();
    if (!front) {
        return failure("NO_FRONTMOST_APP", "No frontmost application.", elapsedMs());
    }
    // Capturing the addon's own application is refused.
    if (front->pid == helpers_.services().ownPid) {
        return failure("SELF_FRONTMOST", "Quenbry is the frontmost application.", elapsedMs());
    }
    result_.appName = trimmedNonEmpty(front->localizedName);
    result_.appBundleId = trimmedNonEmpty(front->bundleIdentifier);
    result_.appPid = front->pid;
    const AXElement application = unbounded.applicationElement(front->pid);
    // From here on, application reads go through `ax_` with the one-second time-out. The bounded
    // helpers are built on it so that their reads obey the same time-out.
    ax_ = std::make_unique<CaptureAccessibility>(unbounded, application, kMessagingTimeoutSeconds);
    const AppElementHelpers::Services& s = helpers_.services();
    bounded_ = std::make_unique<AppElementHelpers>(
        AppElementHelpers::Services{*ax_, s.workspace, s.fileSystem, s.clock, s.ownPid, s.pasteboard, s.keyboard, s.fonts},
        unusedCache_);

    std::vector<AttributeRestore> restores;
    // Declared before activation so that the attribute changes recorded in `restores` are undone
    // on any exit from this point, an exception included.
    struct Restorer {
        AppElementHelpers& helpers;
        std::vector<AttributeRestore>& restores;
        ~Restorer() { helpers.restoreAccessibility(restores); }
    } restorer{*bounded_, restores};
    bounded_->activateAccessibility(helpers_.frontmostAppInfo(), restores);

    // One retry after 150 ms, for applications that report focus late.
    focused_ = bounded_->focusedElement();
    if (!focused_) {
        clock_.sleep(runtime::Seconds(kFocusRetryDelaySeconds));
        focused_ = bounded_->focusedElement();
    }

    AXElement walkRoot;
    AXElement window;
    if (focused_) {
        readFocusedElement(focused_);
        // A negative `maxDepth` walks only from the focused element and records no ancestors.
        if (options_.maxDepth < 0) {
            walkRoot = focused_;
        } else {
            AXElement current = focused_;
            for (std::int64_t level = 0;; ++level) {
                const std::string currentRole = role(current);
                result_.ancestorRoles.push_back(currentRole);
                if (currentRole == "AXWindow") {
                    window = current;
                    walkRoot = walkRoot ? walkRoot : current;
                    break;
                }
                // Level 0 is the focused element, so with `ancestorClimb` 4 the walk starts at the
                // fourth ancestor. Climbing continues to find the window.
                if (level == options_.ancestorClimb && !walkRoot) {
                    walkRoot = current;
                }
                // A parent chain that loops ends with the budget at the latest.
                if (level >= options_.maxDepth || past(walkDeadline_)) {
                    walkRoot = walkRoot ? walkRoot : current;
                    break;
                }
                const AXElement parent = elementAttribute(current, "AXParent");
                // A chain that ends early may leave no walk root; the window then becomes the root
                // below.
                if (!parent) {
                    break;
                }
                current = parent;
            }
        }
    }
    if (!window) {
        // Falls back to the application's focused window when the climb found none.
        window = elementAttribute(application, "AXFocusedWindow");
    }
    if (window) {
        if (const auto title = string(window, "AXTitle")) {
            result_.windowTitle = trimmedNonEmpty(*title);
        }
    }
    walkRoot = walkRoot ? walkRoot : window;

    // The content search needs focus and at least one level and one node of budget.
    if (focused_ && options_.maxDepth >= 1 && options_.contentScanNodes >= 1) {
        if (const AXElement contentRoot = findContentRoot(focused_)) {
            readContent(contentRoot);
        }
    }

    // A null root makes the walk a no-op.
    walk(walkRoot);
    const auto informative = std::count_if(result_.nearbyElements.begin(), result_.nearbyElements.end(),
                                           [](const ContextNode& node) { return !isOneOf(node.role, kControlRoles); });
    // A second walk from the window runs when at most 5 non-control texts were found, the first
    // walk started below the window, and nothing was cut short. The tree is cleared so it holds
    // only this walk. Nearby texts and `nodesVisited` carry over, so both walks share the node and
    // character limits.
    if (window && informative <= 5 && walkRoot != window && !result_.truncated) {
        result_.tree.clear();
        walk(window);
    }

    // Restores before measuring the elapsed time, so the restore is included in it.
    bounded_->restoreAccessibility(restores);
    result_.success = true;
    computeQuality();
    result_.elapsedMs = elapsedMs();
    axLog("getScreenContext: quality=%s nodes=%d nearby=%zu content=%d truncated=%d elapsed=%.1fms", result_.quality.c_str(),
          result_.nodesVisited, result_.nearbyElements.size(), result_.content ? 1 : 0, result_.truncated ? 1 : 0,
          result_.elapsedMs);
    return std::move(result_);
}

} // namespace

ScreenContextResult captureScreenContext(AppElementHelpers& helpers, const ScreenContextOptions& options) {
    // A fresh `Capture` per call. It holds `options` by reference, which outlives it within this
    // expression.
    return Capture(helpers, options).run();
}

ScreenContextResult accessibilityUnavailableResult() {
    // Reports 0 ms because no clock is consulted.
    return failure("ACCESSIBILITY_UNAVAILABLE", "Accessibility permission is not granted.", 0);
}

} // namespace quenbry::ax
