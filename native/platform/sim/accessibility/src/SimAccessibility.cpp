/*
 * Simulates an accessibility API over element trees built from per-application fixture specs. Each
 * running application of the desktop's workspace gets a LiveApp whose Node tree instantiate builds
 * from that app's spec. Every node gets a numeric handle registered in nodes_, and lookup uses
 * that table to turn AXElement values back into nodes. The workspace listener and rebuildAll keep
 * live_ in step with launches, quits and newly defined specs. The AX-style entry points check
 * trust, resolve the handle, honour visibility and simulated hangs, and then read or apply values.
 * The fixture-side methods address elements by bundle id and element id instead.
 */
#include "quenbry/platform/sim/SimAccessibility.h"

#include "SimAXLive.h"

#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/text/Utf16.h"

#include <algorithm>
#include <cmath>

namespace quenbry::platform::sim {

namespace {

// The system-wide element is recognised by this handle alone; it is never put in nodes_, so lookup
// returns null for it.
constexpr std::uint64_t kSystemWideHandle = 1;
// Application elements are derived from the pid, so the same pid always
// gives an equal element; other elements count up from far above.
constexpr std::uint64_t kApplicationHandleBase = 1ull << 32;
// Node handles start at 2^40, so application roots at 2^32 + pid stay below them, and
// missingElementError can tell the two ranges apart.
constexpr std::uint64_t kFirstNodeHandle = 1ull << 40;

// Text geometry is a fixed grid: each UTF-16 unit is 8 points wide and each line is 16 points
// high, measured from the element's frame origin.
constexpr double kCharWidth = 8;
constexpr double kLineHeight = 16;

// These are the attribute names isSettable allows on an app root or a window. Whether writing one
// expands the app depends on that app's expandsWith list, which LiveApp::expanded checks.
const char* const kExpandedAttributes[] = {"AXEnhancedUserInterface", "AXManualAccessibility"};
// These attributes are treated as the live text of a text-holding node. They are settable on such
// a node, and apply routes them to the text and range rather than to the attribute map.
const char* const kTextAttributes[] = {"AXValue", "AXSelectedText", "AXSelectedTextRange"};

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Forces a range inside a text of size units: location goes into [0, size], then length into what
// remains. For example, {8, 5} on size 10 gives {8, 2}, and {-3, 4} gives {0, 4}.
AXRange clampRange(AXRange range, std::size_t size) {
    const auto limit = static_cast<std::int64_t>(size);
    range.location = std::clamp<std::int64_t>(range.location, 0, limit);
    range.length = std::clamp<std::int64_t>(range.length, 0, limit - range.location);
    return range;
}

// Unlike clampRange, this rejects a range rather than repairing it. It is true only when both
// fields are non-negative and location + length <= size; the check is written as length <= size -
// location, so the sum is never formed.
bool rangeFits(AXRange range, std::size_t size) {
    const auto limit = static_cast<std::int64_t>(size);
    return range.location >= 0 && range.length >= 0 && range.location <= limit && range.length <= limit - range.location;
}

// Line and column (in UTF-16 units) of an offset.
std::pair<std::int64_t, std::int64_t> lineAndColumn(const std::u16string& text, std::int64_t offset) {
    std::int64_t line = 0;
    std::int64_t column = 0;
    for (std::int64_t i = 0; i < offset && i < static_cast<std::int64_t>(text.size()); ++i) {
        if (text[static_cast<std::size_t>(i)] == u'\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return {line, column};
}

AXRect boundsOf(const SimAccessibility::Node& node, const std::u16string& text, AXRange range) {
    const AXRect& frame = node.spec.frame;
    const auto [firstLine, firstColumn] = lineAndColumn(text, range.location);
    const auto [lastLine, lastColumn] = lineAndColumn(text, range.location + range.length);
    if (firstLine == lastLine) {
        return AXRect{frame.x + kCharWidth * static_cast<double>(firstColumn), frame.y + kLineHeight * static_cast<double>(firstLine),
                      kCharWidth * static_cast<double>(range.length), kLineHeight};
    }
    return AXRect{frame.x, frame.y + kLineHeight * static_cast<double>(firstLine), frame.width,
                  kLineHeight * static_cast<double>(lastLine - firstLine + 1)};
}

} // namespace

// An app is expanded when any attribute named in its expandsWith holds boolean true on the root;
// false or a non-boolean does not count. apply writes non-text attributes into this same map, so
// setting one of them to true on the root turns expansion on.
bool SimAccessibility::LiveApp::expanded() const {
    for (const std::string& attribute : spec.expandsWith) {
        auto it = root->spec.attributes.find(attribute);
        if (it != root->spec.attributes.end()) {
            if (const bool* on = std::get_if<bool>(&it->second); on != nullptr && *on) {
                return true;
            }
        }
    }
    return false;
}

// A node is hidden while the app is not expanded and some node on its path to the root, itself
// included, has hiddenUntilExpanded. Hiding a window therefore hides everything below it.
bool SimAccessibility::LiveApp::visible(const Node& node) const {
    if (expanded()) {
        return true;
    }
    for (const Node* n = &node; n != nullptr; n = n->parent) {
        if (n->spec.hiddenUntilExpanded) {
            return false;
        }
    }
    return true;
}

// nextHandle_ starts at kFirstNodeHandle and instantiate only ever increments it. Nodes of a
// rebuilt tree therefore get new handles, and AXElements from the old tree resolve to nothing.
SimAccessibility::SimAccessibility(SimDesktop& desktop)
    : desktop_(desktop), nextHandle_(kFirstNodeHandle) {
    // A launch builds the app's tree and a quit drops it. The listener captures this, so the
    // destructor removes it.
    listener_ = desktop.workspace().addAppListener([this](SimWorkspace::AppChange change, const RunningApplication& app) {
        if (change == SimWorkspace::AppChange::launched) {
            instantiate(app);
        } else if (change == SimWorkspace::AppChange::quit) {
            destroy(app.pid);
        }
    });
    // Picks up the apps that are already running when the facility is created.
    rebuildAll();
}

SimAccessibility::~SimAccessibility() { desktop_.workspace().removeAppListener(listener_); }

// Validates ids and references before storing the spec. It then rebuilds every app, which discards
// the live text, focus and attribute changes of all running apps, not only those of this bundle.
void SimAccessibility::defineApplication(const std::string& bundleId, SimAXApplicationSpec spec) {
    checkAXApplication(spec, "/accessibility/applications/" + bundleId);
    specs_[bundleId] = std::move(spec);
    rebuildAll();
}

// Destroys one app at a time from the front, because destroy erases the entry and a range loop
// over live_ would be invalidated. It then instantiates every running app again.
void SimAccessibility::rebuildAll() {
    while (!live_.empty()) {
        destroy(live_.begin()->first);
    }
    for (const RunningApplication& app : desktop_.workspace().runningApplications()) {
        instantiate(app);
    }
}

void SimAccessibility::instantiate(const RunningApplication& app) {
    // Replacing an existing tree first drops its handles from nodes_ and timeouts_.
    destroy(app.pid);
    auto live = std::make_unique<LiveApp>();
    live->pid = app.pid;
    live->bundleId = app.bundleIdentifier;
    auto specIt = specs_.find(app.bundleIdentifier);
    // The spec is copied, not moved, so specs_ keeps its windows for later rebuilds and for
    // state(). A bundle with no spec gets a default spec and a tree holding only the root.
    SimAXApplicationSpec spec = specIt != specs_.end() ? specIt->second : SimAXApplicationSpec{};
    std::vector<SimAXElementSpec> windows = std::move(spec.windows);
    spec.windows.clear();
    live->spec = std::move(spec);

    auto root = std::make_unique<Node>();
    // The root is synthesised from the running app: role AXApplication, the localized name as
    // title, and a copy of the app spec's attributes, which later writes change.
    root->spec.role = "AXApplication";
    root->spec.title = app.localizedName;
    root->spec.attributes = live->spec.attributes;
    // The root handle is kApplicationHandleBase + pid. Once the app is gone, this handle falls in
    // the range that missingElementError answers with cannotComplete.
    root->handle = kApplicationHandleBase + static_cast<std::uint64_t>(app.pid);
    root->app = live.get();
    LiveApp* owner = live.get();
    // Turns specs into nodes depth-first: each child is numbered before its own children, and it
    // is attached to its parent only after its subtree has grown. Ids go into byId;
    // checkAXApplication rejects duplicate ids before any spec is stored, so no entry is
    // overwritten.
    std::function<void(Node&, std::vector<SimAXElementSpec>)> grow = [&](Node& parent, std::vector<SimAXElementSpec> specs) {
        for (SimAXElementSpec& childSpec : specs) {
            auto child = std::make_unique<Node>();
            std::vector<SimAXElementSpec> grandchildren = std::move(childSpec.children);
            childSpec.children.clear();
            child->spec = std::move(childSpec);
            child->handle = nextHandle_++;
            child->parent = &parent;
            child->app = owner;
            if (child->holdsText()) {
                child->text = text::utf16::fromUtf8(*child->spec.value);
                // A text node starts with the spec selection clamped to its text, or with a caret
                // at the end. For example, value "hello" with no selection gives {5, 0}, and
                // selection {3, 10} becomes {3, 2}.
                child->range = child->spec.selection ? clampRange(*child->spec.selection, child->text.size())
                                                     : AXRange{static_cast<std::int64_t>(child->text.size()), 0};
            }
            if (!child->spec.id.empty()) {
                owner->byId[child->spec.id] = child.get();
            }
            grow(*child, std::move(grandchildren));
            parent.children.push_back(std::move(child));
        }
    };
    grow(*root, std::move(windows));
    live->root = std::move(root);

    if (live->spec.focus) {
        // byId.at throws on a missing id, but checkAXApplication has already required focus and
        // focusedWindow to name existing ids.
        live->focus = live->byId.at(*live->spec.focus);
    }
    if (live->spec.focusedWindow) {
        live->focusedWindow = live->byId.at(*live->spec.focusedWindow);
    } else {
        // Without an explicit focused window, the focused node's top-level ancestor (the one whose
        // parent is the root) is used. If nothing is focused, or only the root is, the first
        // window is used instead.
        for (Node* n = live->focus; n != nullptr; n = n->parent) {
            if (n->parent == live->root.get()) {
                live->focusedWindow = n;
            }
        }
        if (live->focusedWindow == nullptr && !live->root->children.empty()) {
            live->focusedWindow = live->root->children.front().get();
        }
    }
    // Registers every node, the root included, in nodes_ by handle; lookup depends on this table.
    std::function<void(Node&)> index = [&](Node& n) {
        nodes_[n.handle] = &n;
        for (auto& child : n.children) {
            index(*child);
        }
    };
    index(*live->root);
    live_[app.pid] = std::move(live);
}

// Removes a subtree's handles from nodes_ along with any per-element messaging timeouts, so
// AXElements for it resolve to nothing. The nodes themselves are freed when their LiveApp is
// erased.
void SimAccessibility::forget(Node& node) {
    nodes_.erase(node.handle);
    timeouts_.erase(node.handle);
    for (auto& child : node.children) {
        forget(*child);
    }
}

void SimAccessibility::destroy(int pid) {
    auto it = live_.find(pid);
    // Destroying a pid that has no tree does nothing.
    if (it == live_.end()) {
        return;
    }
    forget(*it->second->root);
    live_.erase(it);
}

// Resolves a bundle id through the workspace's pid. It throws SimError when the bundle has no pid
// or no live tree.
SimAccessibility::LiveApp& SimAccessibility::running(const std::string& bundleId) const {
    const auto pid = desktop_.workspace().pidForBundleId(bundleId);
    auto it = pid ? live_.find(*pid) : live_.end();
    if (it == live_.end()) {
        throw SimError("no running application with bundleId " + bundleId);
    }
    return *it->second;
}

// Looks up an element by its fixture id, so an element without an id cannot be addressed here.
SimAccessibility::Node& SimAccessibility::node(const std::string& bundleId, const std::string& elementId) const {
    LiveApp& app = running(bundleId);
    auto it = app.byId.find(elementId);
    if (it == app.byId.end()) {
        throw SimError("no element " + elementId + " in " + bundleId);
    }
    return *it->second;
}

// Sets the app's focus and moves the focused window to the target's top-level ancestor. Focusing
// the root leaves focusedWindow unchanged, and visibility is not checked.
void SimAccessibility::focus(const std::string& bundleId, const std::string& elementId) {
    Node& target = node(bundleId, elementId);
    LiveApp& app = *target.app;
    app.focus = &target;
    for (Node* n = &target; n != nullptr; n = n->parent) {
        if (n->parent == app.root.get()) {
            app.focusedWindow = n;
        }
    }
}

// This is the fixture-side text change. It records the old text and range with the current clock
// time, and read uses these to answer with old values inside the node's stale windows. The new
// selection is clamped, or else defaults to a caret at the end.
void SimAccessibility::setValue(const std::string& bundleId, const std::string& elementId, const std::string& value,
                                std::optional<AXRange> selection) {
    Node& target = node(bundleId, elementId);
    if (!target.holdsText()) {
        throw SimError("element " + elementId + " holds no text");
    }
    target.previousText = target.text;
    target.previousRange = target.range;
    target.changedAt = desktop_.clock().now();
    target.text = text::utf16::fromUtf8(value);
    target.range = selection ? clampRange(*selection, target.text.size()) : AXRange{static_cast<std::int64_t>(target.text.size()), 0};
}

// Moves the selection without recording previous state. A stale read of the range therefore still
// reports the range from before the last text change, not the one before this call.
void SimAccessibility::select(const std::string& bundleId, const std::string& elementId, AXRange range) {
    Node& target = node(bundleId, elementId);
    if (!target.holdsText()) {
        throw SimError("element " + elementId + " holds no text");
    }
    target.range = clampRange(range, target.text.size());
}

AXElement SimAccessibility::element(const std::string& bundleId, const std::string& elementId) const {
    return AXElement(node(bundleId, elementId).handle);
}

// Returns the live text, never the stale one.
std::optional<std::string> SimAccessibility::text(const std::string& bundleId, const std::string& elementId) const {
    const Node& n = node(bundleId, elementId);
    return n.holdsText() ? std::optional<std::string>(text::utf16::toUtf8(n.text)) : std::nullopt;
}

std::optional<AXRange> SimAccessibility::selection(const std::string& bundleId, const std::string& elementId) const {
    const Node& n = node(bundleId, elementId);
    return n.holdsText() ? std::optional<AXRange>(n.range) : std::nullopt;
}

// Gives the id of the element that would receive typing: the focused node, or the element its
// focusedElement names. It is empty when there is no tree or focus, when the redirect names an
// unknown id, or when the target holds no text or is hidden. An element without an id yields its
// empty spec id.
std::optional<std::string> SimAccessibility::keyboardTarget(int pid) const {
    auto it = live_.find(pid);
    if (it == live_.end() || it->second->focus == nullptr) {
        return std::nullopt;
    }
    const LiveApp& app = *it->second;
    const Node* target = app.focus;
    if (target->spec.focusedElement) {
        auto inner = app.byId.find(*target->spec.focusedElement);
        target = inner != app.byId.end() ? inner->second : nullptr;
    }
    if (target == nullptr || !target->holdsText() || !app.visible(*target)) {
        return std::nullopt;
    }
    return target->spec.id;
}

// Reads the live root attributes, so values written through setAttributeValue show up here. It is
// empty when the bundle is not running or lacks the attribute.
std::optional<AXValue> SimAccessibility::applicationAttribute(const std::string& bundleId, const std::string& attribute) const {
    const auto pid = desktop_.workspace().pidForBundleId(bundleId);
    auto it = pid ? live_.find(*pid) : live_.end();
    if (it == live_.end()) {
        return std::nullopt;
    }
    const auto& attributes = it->second->root->spec.attributes;
    auto found = attributes.find(attribute);
    return found != attributes.end() ? std::optional<AXValue>(found->second) : std::nullopt;
}

AXElement SimAccessibility::systemWideElement() { return AXElement(kSystemWideHandle); }

// Builds the handle from the pid cast to 32 bits, so it always lies in the application range, even
// for a pid that has no tree.
AXElement SimAccessibility::applicationElement(int pid) {
    return AXElement(kApplicationHandleBase + static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)));
}

// Returns null for the system-wide handle, for application handles of apps not running, and for
// handles of destroyed trees.
SimAccessibility::Node* SimAccessibility::lookup(AXElement element) const {
    auto it = nodes_.find(element.handle());
    return it != nodes_.end() ? it->second : nullptr;
}

// A per-element timeout wins. Otherwise the system-wide value set through setMessagingTimeout
// applies, and kDefaultMessagingTimeout applies while that value is zero.
double SimAccessibility::timeoutFor(AXElement element) const {
    auto it = timeouts_.find(element.handle());
    if (it != timeouts_.end()) {
        return it->second;
    }
    return defaultTimeout_ > 0 ? defaultTimeout_ : kDefaultMessagingTimeout;
}

// Simulates an unresponsive app. When the node or its whole app is marked as hanging, it sleeps
// the desktop clock for the element's timeout and returns true, so callers answer cannotComplete.
// For example, with 2 seconds set on the system-wide element and no timeout of its own, each call
// costs 2 simulated seconds.
bool SimAccessibility::hangs(AXElement element, const Node& n) {
    if (!n.spec.hangs && !n.app->spec.hangs) {
        return false;
    }
    desktop_.clock().sleep(runtime::Seconds(timeoutFor(element)));
    return true;
}

namespace {
// An unknown element: one of an application that does not run, or of a tree
// that went away.
AXError missingElementError(AXElement element) {
    // Handles in [2^32, 2^40) are application elements and are answered with cannotComplete. Any
    // other unknown handle gives invalidUIElement; callers also use this path for hidden nodes.
    return element.handle() >= kApplicationHandleBase && element.handle() < kFirstNodeHandle ? axerror::cannotComplete
                                                                                              : axerror::invalidUIElement;
}
} // namespace

// Checks run in order: trust, the system-wide element, a known and visible node, a hang, and then
// the read. A hidden node is answered as if it did not exist.
AXAttributeResult SimAccessibility::copyAttributeValue(AXElement element, std::string_view attribute) {
    if (!trusted_) {
        return {axerror::apiDisabled, std::nullopt};
    }
    if (element.handle() == kSystemWideHandle) {
        return readSystemWide(attribute);
    }
    Node* n = lookup(element);
    if (n == nullptr || !n->app->visible(*n)) {
        return {missingElementError(element), std::nullopt};
    }
    if (hangs(element, *n)) {
        return {axerror::cannotComplete, std::nullopt};
    }
    return read(*n, attribute);
}

// Both answers come from the workspace's frontmost app. AXFocusedApplication needs only a live
// tree. AXFocusedUIElement also honours systemWideFocusError and a hang via the root, timed with
// the system-wide element's timeout, and then needs a visible focus.
AXAttributeResult SimAccessibility::readSystemWide(std::string_view attribute) {
    const auto front = desktop_.workspace().frontmostApplication();
    auto it = front ? live_.find(front->pid) : live_.end();
    if (attribute == "AXFocusedApplication") {
        if (it == live_.end()) {
            return {axerror::noValue, std::nullopt};
        }
        return {axerror::success, AXValue(AXElement(it->second->root->handle))};
    }
    if (attribute != "AXFocusedUIElement") {
        return {axerror::attributeUnsupported, std::nullopt};
    }
    if (it == live_.end()) {
        return {axerror::noValue, std::nullopt};
    }
    LiveApp& app = *it->second;
    if (app.spec.systemWideFocusError) {
        return {*app.spec.systemWideFocusError, std::nullopt};
    }
    if (hangs(systemWideElement(), *app.root)) {
        return {axerror::cannotComplete, std::nullopt};
    }
    if (app.focus == nullptr || !app.visible(*app.focus)) {
        return {axerror::noValue, std::nullopt};
    }
    return {axerror::success, AXValue(AXElement(app.focus->handle))};
}

// Resolution order: a configured read error first, then an explicitly given attribute, which
// overrides even role, children and text. Built-in attributes from the spec and tree come next,
// and text attributes for text nodes come last.
AXAttributeResult SimAccessibility::read(Node& n, std::string_view attribute) {
    auto ok = [](AXValue value) { return AXAttributeResult{axerror::success, std::move(value)}; };
    const AXAttributeResult none{axerror::noValue, std::nullopt};
    if (auto error = n.spec.readErrors.find(attribute); error != n.spec.readErrors.end()) {
        return {error->second, std::nullopt};
    }
    if (auto given = n.spec.attributes.find(attribute); given != n.spec.attributes.end()) {
        return ok(given->second);
    }
    LiveApp& app = *n.app;
    // AXWindows and AXFocusedWindow answer only on the root, and on the root AXFocusedUIElement
    // means the app's focus.
    const bool isRoot = &n == app.root.get();
    if (attribute == "AXRole") {
        return n.spec.role.empty() ? AXAttributeResult{axerror::attributeUnsupported, std::nullopt} : ok(n.spec.role);
    }
    auto optionalString = [&](const std::optional<std::string>& s) { return s ? ok(*s) : none; };
    if (attribute == "AXSubrole") {
        return optionalString(n.spec.subrole);
    }
    if (attribute == "AXTitle") {
        return optionalString(n.spec.title);
    }
    if (attribute == "AXPlaceholderValue") {
        return optionalString(n.spec.placeholder);
    }
    if (attribute == "AXURL") {
        return n.spec.url ? ok(AXURL{*n.spec.url}) : none;
    }
    if (attribute == "AXEditable") {
        return n.spec.editable ? ok(*n.spec.editable) : none;
    }
    // Hidden children are left out, so a hidden window is missing from AXWindows until the app is
    // expanded.
    if (attribute == "AXChildren" || (isRoot && attribute == "AXWindows")) {
        std::vector<AXElement> children;
        for (const auto& child : n.children) {
            if (app.visible(*child)) {
                children.emplace_back(child->handle);
            }
        }
        return ok(std::move(children));
    }
    if (attribute == "AXParent") {
        return n.parent != nullptr ? ok(AXElement(n.parent->handle)) : none;
    }
    if (attribute == "AXFocusedUIElement") {
        Node* focused = isRoot ? app.focus : nullptr;
        // A non-root node reports only its focusedElement redirect; a redirect to an unknown id,
        // or any hidden target, answers noValue.
        if (!isRoot && n.spec.focusedElement) {
            auto it = app.byId.find(*n.spec.focusedElement);
            focused = it != app.byId.end() ? it->second : nullptr;
        }
        return focused != nullptr && app.visible(*focused) ? ok(AXElement(focused->handle)) : none;
    }
    if (isRoot && attribute == "AXFocusedWindow") {
        return app.focusedWindow != nullptr && app.visible(*app.focusedWindow) ? ok(AXElement(app.focusedWindow->handle)) : none;
    }
    if (attribute == "AXFrame") {
        return ok(n.spec.frame);
    }
    // Every remaining attribute needs a text node, so other nodes report attributeUnsupported.
    if (!n.holdsText()) {
        return {axerror::attributeUnsupported, std::nullopt};
    }
    const auto now = desktop_.clock().now();
    // This is true within ms milliseconds after the last text change, and never true before the
    // first change. Each attribute has its own window. For example, with value 100 and count 0, 50
    // ms after a change AXValue still shows the old text while AXNumberOfCharacters already counts
    // the new one.
    auto stale = [&](double ms) {
        return n.changedAt && ms > 0 && now < *n.changedAt + runtime::toSteady(runtime::Seconds(ms / 1000.0));
    };
    const std::u16string& text = stale(n.spec.stale.valueMs) ? n.previousText : n.text;
    const AXRange range = stale(n.spec.stale.rangeMs) ? n.previousRange : n.range;
    if (attribute == "AXValue") {
        return ok(text::utf16::toUtf8(text));
    }
    if (attribute == "AXNumberOfCharacters") {
        const auto& counted = stale(n.spec.stale.countMs) ? n.previousText : n.text;
        return ok(static_cast<double>(counted.size()));
    }
    if (attribute == "AXSelectedTextRange") {
        return ok(range);
    }
    if (attribute == "AXSelectedText") {
        // The range is clamped again because a stale range and the current text, or the reverse,
        // may come from different moments and no longer fit each other.
        const AXRange r = clampRange(range, text.size());
        return ok(text::utf16::toUtf8(std::u16string_view(text).substr(static_cast<std::size_t>(r.location),
                                                                         static_cast<std::size_t>(r.length))));
    }
    return {axerror::attributeUnsupported, std::nullopt};
}

// Supports AXStringForRange and AXBoundsForRange on visible text nodes. The parameter must be an
// AXRange that fits the text, checked against the old text while the value window is open. A wrong
// type or an overhanging range is illegalArgument rather than being clamped, and the system-wide
// element gives parameterizedAttributeUnsupported.
AXAttributeResult SimAccessibility::copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                                    const AXValue& parameter) {
    if (!trusted_) {
        return {axerror::apiDisabled, std::nullopt};
    }
    Node* n = element.handle() == kSystemWideHandle ? nullptr : lookup(element);
    if (n == nullptr || !n->app->visible(*n)) {
        return {element.handle() == kSystemWideHandle ? axerror::parameterizedAttributeUnsupported : missingElementError(element),
                std::nullopt};
    }
    if (hangs(element, *n)) {
        return {axerror::cannotComplete, std::nullopt};
    }
    // Configured read errors win even over the unsupported-attribute answer below.
    if (auto error = n->spec.readErrors.find(attribute); error != n->spec.readErrors.end()) {
        return {error->second, std::nullopt};
    }
    if (!n->holdsText() || (attribute != "AXStringForRange" && attribute != "AXBoundsForRange")) {
        return {axerror::parameterizedAttributeUnsupported, std::nullopt};
    }
    const AXRange* range = std::get_if<AXRange>(&parameter);
    const bool staleValue = n->changedAt && n->spec.stale.valueMs > 0 &&
                            desktop_.clock().now() < *n->changedAt + runtime::toSteady(runtime::Seconds(n->spec.stale.valueMs / 1000.0));
    const std::u16string& text = staleValue ? n->previousText : n->text;
    if (range == nullptr || !rangeFits(*range, text.size())) {
        return {axerror::illegalArgument, std::nullopt};
    }
    if (attribute == "AXStringForRange") {
        return {axerror::success, AXValue(text::utf16::toUtf8(std::u16string_view(text).substr(
                                      static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length))))};
    }
    return {axerror::success, AXValue(boundsOf(*n, text, *range))};
}

// An attribute is settable when the spec lists it, when it is a text attribute of a text node, or
// when it is an expansion attribute on the root or a window.
bool SimAccessibility::isSettable(const Node& n, std::string_view attribute) const {
    if (contains(n.spec.settable, attribute)) {
        return true;
    }
    if (n.holdsText() && std::find(std::begin(kTextAttributes), std::end(kTextAttributes), attribute) != std::end(kTextAttributes)) {
        return true;
    }
    const bool isRootOrWindow = &n == n.app->root.get() || n.parent == n.app->root.get();
    return isRootOrWindow &&
           std::find(std::begin(kExpandedAttributes), std::end(kExpandedAttributes), attribute) != std::end(kExpandedAttributes);
}

AXSettableResult SimAccessibility::isAttributeSettable(AXElement element, std::string_view attribute) {
    if (!trusted_) {
        return {axerror::apiDisabled, false};
    }
    Node* n = lookup(element);
    if (n == nullptr || !n->app->visible(*n)) {
        // The system-wide handle is never in nodes_, so it ends up here and answers
        // attributeUnsupported.
        return {element.handle() == kSystemWideHandle ? axerror::attributeUnsupported : missingElementError(element), false};
    }
    if (hangs(element, *n)) {
        return {axerror::cannotComplete, false};
    }
    return {axerror::success, isSettable(*n, attribute)};
}

// Checks run in order: trust, a visible node, a hang, settability, rejectWrites, and then, for
// text attributes, the value type and a fitting range. The range write needs an AXRange and the
// text writes need a string. Only after all of these pass does the write mode matter: ignore
// reports success and changes nothing.
AXError SimAccessibility::setAttributeValue(AXElement element, std::string_view attribute, const AXValue& value) {
    if (!trusted_) {
        return axerror::apiDisabled;
    }
    Node* n = lookup(element);
    if (n == nullptr || !n->app->visible(*n)) {
        return element.handle() == kSystemWideHandle ? axerror::attributeUnsupported : missingElementError(element);
    }
    if (hangs(element, *n)) {
        return axerror::cannotComplete;
    }
    if (!isSettable(*n, attribute)) {
        return axerror::attributeUnsupported;
    }
    if (n->spec.rejectWrites != axerror::success) {
        return n->spec.rejectWrites;
    }
    const bool textAttribute = n->holdsText() && std::find(std::begin(kTextAttributes), std::end(kTextAttributes), attribute) !=
                                                     std::end(kTextAttributes);
    if (textAttribute) {
        const bool wantsRange = attribute == "AXSelectedTextRange";
        if (wantsRange ? !std::holds_alternative<AXRange>(value) : !std::holds_alternative<std::string>(value)) {
            return axerror::illegalArgument;
        }
        if (wantsRange && !rangeFits(std::get<AXRange>(value), n->text.size())) {
            return axerror::illegalArgument;
        }
    }
    if (n->spec.writes == SimAXElementSpec::WriteMode::ignore) {
        return axerror::success;
    }
    // A delayed write captures the handle, not the node, and resolves it again when the timer
    // fires, so the write is dropped if the tree was destroyed in the meantime. The caller sees
    // success at once.
    if (n->spec.applyAfterMs > 0) {
        const std::uint64_t handle = n->handle;
        desktop_.after(runtime::Seconds(n->spec.applyAfterMs / 1000.0),
                       [this, handle, name = std::string(attribute), value] {
                           if (Node* later = lookup(AXElement(handle))) {
                               apply(*later, name, value);
                           }
                       });
        return axerror::success;
    }
    return apply(*n, attribute, value);
}

AXError SimAccessibility::apply(Node& n, std::string_view attribute, const AXValue& value) {
    // Logs each applied write as id.attribute, or as role.attribute when the node has no id.
    writeLog_.push_back((n.spec.id.empty() ? n.spec.role : n.spec.id) + "." + std::string(attribute));
    const bool textAttribute = n.holdsText() && std::find(std::begin(kTextAttributes), std::end(kTextAttributes), attribute) !=
                                                    std::end(kTextAttributes);
    if (!textAttribute) {
        // Non-text attributes go into the node's attribute map, which read consults before
        // anything built in, so later reads return the written value.
        n.spec.attributes[std::string(attribute)] = value;
        return axerror::success;
    }
    if (attribute == "AXSelectedTextRange") {
        n.range = clampRange(std::get<AXRange>(value), n.text.size());
        return axerror::success;
    }
    // Writes of the value and of the selected text record the old text and range for stale reads;
    // a range write does not.
    n.previousText = n.text;
    n.previousRange = n.range;
    n.changedAt = desktop_.clock().now();
    if (attribute == "AXValue") {
        n.text = text::utf16::fromUtf8(std::get<std::string>(value));
        n.range = AXRange{static_cast<std::int64_t>(n.text.size()), 0};
        return axerror::success;
    }
    // Writing AXSelectedText replaces the selection with the value, or with appliesText when the
    // spec sets it, and leaves a caret after the insertion. For example, "hello world" with
    // selection {6, 5} and value "there" becomes "hello there" with range {11, 0}.
    const std::u16string inserted = text::utf16::fromUtf8(n.spec.appliesText ? *n.spec.appliesText : std::get<std::string>(value));
    const AXRange r = clampRange(n.range, n.text.size());
    n.text.replace(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length), inserted);
    n.range = AXRange{r.location + static_cast<std::int64_t>(inserted.size()), 0};
    return axerror::success;
}

// Negative or non-finite seconds give illegalArgument. On the system-wide element the value
// becomes the default for every element. On any other element, zero removes the element's own
// timeout so that it falls back to the default.
AXError SimAccessibility::setMessagingTimeout(AXElement element, double seconds) {
    if (seconds < 0 || !std::isfinite(seconds)) {
        return axerror::illegalArgument;
    }
    if (element.handle() == kSystemWideHandle) {
        defaultTimeout_ = seconds;
    } else if (seconds == 0) {
        timeouts_.erase(element.handle());
    } else {
        timeouts_[element.handle()] = seconds;
    }
    return axerror::success;
}

} // namespace quenbry::platform::sim
