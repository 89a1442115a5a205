// Elements, attributes and writes on AT-SPI. Text attributes are in
// AtspiText.cpp; roles in AtspiRoles.cpp.
#include "quenbry/platform/linux/AtspiAccessibility.h"

#include "AtspiApplications.h"
#include "AtspiBus.h"
#include "AtspiCall.h"
#include "AtspiRoles.h"
#include "AtspiText.h"
#include "quenbry/platform/common/ApplicationIdentities.h"
#include "quenbry/platform/linux/ProcFs.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace quenbry::platform::linuxos {

namespace {

// Handles share one 64-bit space. 1 is the system-wide element. An application is 2^32 plus its
// pid read as uint32, so pid 1234 gives 4294968530. Every other element gets a counter that starts
// at 2^33. All application handles therefore fall in [2^32, 2^33), and resolve() and
// setAttributeValue() tell the two kinds apart by range alone.
constexpr std::uint64_t kSystemWideHandle = 1;
constexpr std::uint64_t kApplicationHandleBase = std::uint64_t{1} << 32;
constexpr std::uint64_t kFirstNodeHandle = std::uint64_t{1} << 33;
// Bounds of the searches for a focused element, so a huge tree (a browser's
// page) costs a bounded number of calls.
constexpr int kFocusSearchNodes = 4000;
// Children deeper than this are not visited, whatever budget is left.
constexpr int kFocusSearchDepth = 48;

bool contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

// Results carry either a value with success or an error with no value, never both.
AXAttributeResult ok(AXValue value) { return {axerror::success, std::move(value)}; }
AXAttributeResult failed(AXError error) { return {error, std::nullopt}; }

// Whether the element still answers: a call that always reaches its
// application (a failed state read only reports the element defunct,
// whatever the cause).
AXError reachable(AtspiAccessible* object) {
    // The role read is used as the probe because it goes to the application. A state-set read
    // turns any failure into the defunct state, which hides the real cause.
    CallError error;
    atspi_accessible_get_role(object, error.out());
    return error ? error.code() : axerror::success;
}

// Chromium (and Electron, its embedder) joins the accessibility bus with
// its pages only when started so: checked on Debian's Chromium, neither
// org.a11y.Status IsEnabled nor ScreenReaderEnabled set while it runs makes
// it join, and --force-renderer-accessibility alone does not either. So the
// attributes that switch a fuller tree on elsewhere have no counterpart
// here; the first time they are asked of such an application, the log says
// what its user can do.
bool isExpandedAccessibilitySwitch(std::string_view attribute) {
    // These are the attribute names that callers set to ask for a fuller tree. Here they only
    // trigger the advice below; what happens to the write itself is decided later in
    // setAttributeValue.
    return attribute == "AXEnhancedUserInterface" || attribute == "AXManualAccessibility";
}

void tellHowChromiumPublishesItsTree(int pid) {
    // The flag is static, so the advice is printed at most once per process, whichever pid or
    // instance asks. Pids of zero or below, and executables not judged Chromium-based, leave the
    // flag unset so a later call can still print.
    static bool told = false;
    if (told || pid <= 0 || !common::applicationTraits({}, executablePath(pid)).chromiumBased) {
        return;
    }
    told = true;
    std::fprintf(stderr,
                 "[Accessibility] Chromium and Electron applications publish their pages to the accessibility bus only when "
                 "started with ACCESSIBILITY_ENABLED=1 and --force-renderer-accessibility; it cannot be switched on while they "
                 "run (see docs/linux-desktop.md)\n");
}

} // namespace

// The D-Bus error text is sorted by substring. Gone objects and names become invalidUIElement, and
// missing methods, interfaces or properties become attributeUnsupported. The first group is
// checked first, so a message that matches both counts as invalid. A CallError that holds no
// GError reports plain failure.
AXError CallError::code() const {
    if (error_ == nullptr) {
        return axerror::failure;
    }
    const std::string_view text = error_->message != nullptr ? error_->message : "";
    if (contains(text, "UnknownObject") || contains(text, "ServiceUnknown") || contains(text, "NameHasNoOwner") ||
        contains(text, "was not provided by any .service") || contains(text, "does not exist")) {
        return axerror::invalidUIElement;
    }
    if (contains(text, "UnknownMethod") || contains(text, "UnknownInterface") || contains(text, "UnknownProperty") ||
        contains(text, "not supported") || contains(text, "doesn't exist")) {
        return axerror::attributeUnsupported;
    }
    // A time-out, a lost connection or anything else the application did
    // not finish.
    return axerror::cannotComplete;
}

// Per-instance state. It holds the bus status, the registry's desktop, the tables of handed-out
// handles, the timeouts, and the tracker of the active application.
struct AtspiAccessibility::State {
    // unknown means nothing has been tried yet. unreachable is also where the state rests between
    // attempts while the registry has not answered.
    enum class Bus { unknown, reachable, unreachable };
    Bus bus = Bus::unknown;
    AtspiAccessible* desktop = nullptr;
    // Every element handed out keeps its handle (and a reference).
    std::unordered_map<std::uint64_t, AtspiAccessible*> objects;
    // This is the reverse of `objects`. It lets wrap() give the same accessible the same handle
    // every time instead of a new one per lookup.
    std::unordered_map<AtspiAccessible*, std::uint64_t> handles;
    std::uint64_t nextHandle = kFirstNodeHandle;
    // Per-element timeouts, keyed by handle. An element with no entry uses defaultTimeout.
    std::map<std::uint64_t, double> timeouts;
    // Zero means unset, and applyTimeout() then falls back to kDefaultMessagingTimeout (6 s).
    double defaultTimeout = 0;
    AtspiActiveApplication active;

    // This drops the one reference that wrap() took for each stored accessible. Application
    // handles hold no reference and are not in `objects`.
    ~State() {
        for (auto& [handle, object] : objects) {
            g_object_unref(object);
        }
    }

    // Reaches the registry; false when there is no accessibility bus. A bus
    // that could not be opened stays unreachable for this process (libatspi
    // opens it once); a registry that did not answer is asked again.
    bool connect() {
        // The desktop is fetched only once. If it comes back null, the bus stays unreachable for
        // the life of this object.
        if (bus == Bus::unknown) {
            bus = Bus::unreachable;
            desktop = atspiDesktop();
        }
        // With a desktop but no answer yet, each call asks the registry for its child count again.
        // After one success it is never probed here again; isProcessTrusted() re-probes on its
        // own.
        if (bus == Bus::unreachable && desktop != nullptr) {
            CallError error;
            atspi_accessible_get_child_count(desktop, error.out());
            bus = error ? Bus::unreachable : Bus::reachable;
        }
        return bus == Bus::reachable;
    }

    // This must run before any bus call for the element, because it sets the one timeout that
    // libatspi applies to the calls that follow. For example, a 2.5 s override becomes 2500 ms.
    // The value is capped at 2e9 ms so the int conversion cannot overflow.
    void applyTimeout(AXElement element) {
        double seconds = defaultTimeout > 0 ? defaultTimeout : kDefaultMessagingTimeout;
        if (auto it = timeouts.find(element.handle()); it != timeouts.end()) {
            seconds = it->second;
        }
        setAtspiTimeoutMs(static_cast<int>(std::min(seconds * 1000.0, 2.0e9)));
    }

    // Applications whose role and pid can be read become pid handles and store no reference. They
    // are looked up again by pid at each use, so a restarted application with the same pid answers
    // to the same handle. Any other accessible, or an application whose pid cannot be read, goes
    // into the node tables once and keeps a reference until the State is destroyed.
    AXElement wrap(AtspiAccessible* object) {
        if (object == nullptr) {
            return {};
        }
        CallError error;
        if (atspi_accessible_get_role(object, error.out()) == ATSPI_ROLE_APPLICATION && !error) {
            if (auto pid = atspiProcessId(object)) {
                return AXElement(kApplicationHandleBase + static_cast<std::uint32_t>(*pid));
            }
        }
        if (auto it = handles.find(object); it != handles.end()) {
            return AXElement(it->second);
        }
        const std::uint64_t handle = nextHandle++;
        objects[handle] = static_cast<AtspiAccessible*>(g_object_ref(object));
        handles[object] = handle;
        return AXElement(handle);
    }

    // The element's accessible (a new reference), or the error a call on it
    // gives: an application that does not run cannot complete, an unknown
    // element is invalid.
    std::pair<GObjectPtr<AtspiAccessible>, AXError> resolve(AXElement element) {
        const std::uint64_t handle = element.handle();
        // The handle is turned back into a pid through uint32, which is the inverse of the packing
        // above. A pid with no application on the bus gives cannotComplete, not invalidUIElement.
        if (handle >= kApplicationHandleBase && handle < kFirstNodeHandle) {
            auto app = atspiApplication(static_cast<int>(static_cast<std::uint32_t>(handle - kApplicationHandleBase)));
            return {std::move(app), app ? axerror::success : axerror::cannotComplete};
        }
        // A node handle not in the table was never handed out by this object, so it is invalid.
        auto it = objects.find(handle);
        if (it == objects.end()) {
            return {nullptr, axerror::invalidUIElement};
        }
        // The reference is taken afresh so that the caller's GObjectPtr releases its own copy and
        // the stored reference stays alive.
        return {GObjectPtr<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(it->second))), axerror::success};
    }

    // Depth-first search below `root` (itself excluded) for a focused element.
    GObjectPtr<AtspiAccessible> focusedBelow(AtspiAccessible* root) {
        // One budget is shared by the whole recursion and charged once for each child visited.
        // After 4000 children the search gives up, even in branches not yet seen.
        int budget = kFocusSearchNodes;
        std::function<GObjectPtr<AtspiAccessible>(AtspiAccessible*, int)> search =
            [&](AtspiAccessible* node, int depth) -> GObjectPtr<AtspiAccessible> {
            if (depth > kFocusSearchDepth) {
                return nullptr;
            }
            CallError error;
            // A failed child listing is not reported. That node simply adds no children to the
            // search.
            for (auto& child : atspiChildren(node, error)) {
                if (--budget < 0) {
                    return nullptr;
                }
                // GTK 4 before 4.10 marks its widgets visible, never showing.
                GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(child.get()));
                // A child that is neither showing nor visible is skipped together with its whole
                // subtree, so focus inside a hidden subtree is never found.
                if (!states || (!atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING) &&
                                !atspi_state_set_contains(states.get(), ATSPI_STATE_VISIBLE))) {
                    continue;
                }
                // The first focused child in depth-first order wins. A focused node is returned
                // without its own children being searched.
                if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) {
                    return std::move(child);
                }
                if (auto found = search(child.get(), depth + 1)) {
                    return found;
                }
            }
            return nullptr;
        };
        return search(root, 0);
    }

    // The system-wide element answers only for the two focus attributes. It is bounded by the
    // default timeout, because setMessagingTimeout() on this handle changes only defaultTimeout.
    AXAttributeResult readSystemWide(std::string_view attribute) {
        if (attribute != "AXFocusedUIElement" && attribute != "AXFocusedApplication") {
            return failed(axerror::attributeUnsupported);
        }
        applyTimeout(AXElement(kSystemWideHandle));
        auto app = active.find();
        if (!app) {
            return failed(axerror::noValue);
        }
        if (attribute == "AXFocusedApplication") {
            return ok(wrap(app.get()));
        }
        // The focused element is looked for only inside the active application's focused window,
        // and it is reported only if found below it within the search bounds.
        auto window = atspiFocusedWindow(app.get(), true);
        auto focused = window ? focusedBelow(window.get()) : nullptr;
        return focused ? ok(wrap(focused.get())) : failed(axerror::noValue);
    }

    // A listing error wins over any partial list. The predicate then filters the children, and
    // each kept child is wrapped, which may register new handles.
    AXAttributeResult elementList(std::vector<GObjectPtr<AtspiAccessible>> list, const CallError& error,
                                  const std::function<bool(AtspiAccessible*)>& keep) {
        if (error) {
            return failed(error.code());
        }
        std::vector<AXElement> elements;
        for (auto& object : list) {
            if (keep(object.get())) {
                elements.push_back(wrap(object.get()));
            }
        }
        return ok(std::move(elements));
    }

    AXAttributeResult read(AtspiAccessible* object, std::string_view attribute);
    AXAttributeResult readString(AtspiAccessible* object, std::string_view attribute);
};

// The caller must pass one of the five attributes listed in read(). Each one fills `value` from a
// different AT-SPI call, then shares one error check and one empty check.
AXAttributeResult AtspiAccessibility::State::readString(AtspiAccessible* object, std::string_view attribute) {
    CallError error;
    GString value;
    if (attribute == "AXTitle") {
        value.reset(atspi_accessible_get_name(object, error.out()));
    } else if (attribute == "AXDescription") {
        value.reset(atspi_accessible_get_description(object, error.out()));
    } else if (attribute == "AXRoleDescription") {
        value.reset(atspi_accessible_get_localized_role_name(object, error.out()));
    } else if (attribute == "AXPlaceholderValue") {
        if (GHashTable* attributes = atspi_accessible_get_attributes(object, error.out())) {
            // The placeholder comes from the object's attribute table under "placeholder-text". It
            // is copied before the table is released.
            if (const auto* text = static_cast<const gchar*>(g_hash_table_lookup(attributes, "placeholder-text"))) {
                value.reset(g_strdup(text));
            }
            g_hash_table_unref(attributes);
        }
    } else if (attribute == "AXURL") {
        GObjectPtr<AtspiDocument> document(atspi_accessible_get_document_iface(object));
        if (!document) {
            return failed(axerror::noValue);
        }
        // The document's "DocURL" attribute is tried first and "URI" second. The first non-empty
        // one is kept.
        for (const char* name : {"DocURL", "URI"}) {
            value.reset(atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(name), error.out()));
            if (value && *value) {
                break;
            }
        }
    }
    if (error) {
        return failed(error.code());
    }
    // An empty string is reported as noValue, the same as a missing one. So callers never get an
    // empty title or URL.
    if (!value || *value == '\0') {
        return failed(axerror::noValue);
    }
    // The URL comes back as its own AXURL type so callers can tell it from plain text.
    if (attribute == "AXURL") {
        return ok(AXURL{value.get()});
    }
    return ok(std::string(value.get()));
}

// The role is read first, so an unreachable element fails with the call's error code before any
// attribute is looked at. A readable element in the defunct state is then invalid. The order of
// the checks below matters: generic attributes come before the Text interface, and that interface
// comes before Value.
AXAttributeResult AtspiAccessibility::State::read(AtspiAccessible* object, std::string_view attribute) {
    CallError error;
    const AtspiRole role = atspi_accessible_get_role(object, error.out());
    if (error) {
        return failed(error.code());
    }
    GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    auto has = [&](AtspiStateType state) { return states && atspi_state_set_contains(states.get(), state); };
    if (has(ATSPI_STATE_DEFUNCT)) {
        return failed(axerror::invalidUIElement);
    }
    const bool isApplication = role == ATSPI_ROLE_APPLICATION;
    // The mapping takes multi-line and editable into account, so, for example, one text role can
    // give different AXRole and AXSubrole answers depending on those states.
    const AXRoleNames names = axRoleFor(role, RoleStates{has(ATSPI_STATE_MULTI_LINE), has(ATSPI_STATE_EDITABLE)});
    if (attribute == "AXRole") {
        return ok(std::string(names.role));
    }
    if (attribute == "AXSubrole") {
        return names.subrole ? ok(std::string(*names.subrole)) : failed(axerror::noValue);
    }
    if (attribute == "AXTitle" || attribute == "AXDescription" || attribute == "AXRoleDescription" ||
        attribute == "AXPlaceholderValue" || attribute == "AXURL") {
        return readString(object, attribute);
    }
    if (attribute == "AXEditable") {
        return ok(has(ATSPI_STATE_EDITABLE));
    }
    if (attribute == "AXFocused") {
        return ok(has(ATSPI_STATE_FOCUSED));
    }
    if (attribute == "AXEnabled") {
        // Either AT-SPI state counts as enabled.
        return ok(has(ATSPI_STATE_ENABLED) || has(ATSPI_STATE_SENSITIVE));
    }
    // Only applications answer AXWindows. Their children are kept when the role mapping, with no
    // states given, names them AXWindow.
    if (attribute == "AXChildren" || attribute == "AXVisibleChildren" || (isApplication && attribute == "AXWindows")) {
        auto list = atspiChildren(object, error);
        if (attribute == "AXChildren") {
            return elementList(std::move(list), error, [](AtspiAccessible*) { return true; });
        }
        if (attribute == "AXVisibleChildren") {
            return elementList(std::move(list), error, [](AtspiAccessible* child) { return atspiHasState(child, ATSPI_STATE_SHOWING); });
        }
        return elementList(std::move(list), error, [](AtspiAccessible* child) {
            CallError roleError;
            const AtspiRole childRole = atspi_accessible_get_role(child, roleError.out());
            return !roleError && axRoleFor(childRole, {}).role == "AXWindow";
        });
    }
    if (attribute == "AXParent") {
        // An application is treated as a top-level element with no parent.
        if (isApplication) {
            return failed(axerror::noValue);
        }
        GObjectPtr<AtspiAccessible> parent(atspi_accessible_get_parent(object, error.out()));
        if (error) {
            return failed(error.code());
        }
        return parent ? ok(wrap(parent.get())) : failed(axerror::noValue);
    }
    if (isApplication && attribute == "AXFocusedWindow") {
        auto window = atspiFocusedWindow(object, false);
        return window ? ok(wrap(window.get())) : failed(axerror::noValue);
    }
    if (attribute == "AXFocusedUIElement") {
        // An application answers with its focused element; a web area with
        // the focused element inside it.
        GObjectPtr<AtspiAccessible> focused;
        if (isApplication) {
            if (auto window = atspiFocusedWindow(object, false)) {
                focused = focusedBelow(window.get());
            }
        } else if (names.role == "AXWebArea") {
            focused = focusedBelow(object);
        }
        return focused ? ok(wrap(focused.get())) : failed(axerror::noValue);
    }
    if (attribute == "AXFrame" || attribute == "AXPosition" || attribute == "AXSize") {
        GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(object));
        if (!component) {
            return failed(axerror::attributeUnsupported);
        }
        // Extents are in screen coordinates. The rect is freed on the error path as well as the
        // success path.
        AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
        if (error || rect == nullptr) {
            g_free(rect);
            return failed(error ? error.code() : axerror::noValue);
        }
        const AXRect frame{static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->width),
                           static_cast<double>(rect->height)};
        g_free(rect);
        if (attribute == "AXPosition") {
            return ok(AXPoint{frame.x, frame.y});
        }
        if (attribute == "AXSize") {
            return ok(AXSize{frame.width, frame.height});
        }
        return ok(frame);
    }
    // Any attribute not handled above, on an element with a Text interface, goes to
    // readTextAttribute. For text elements this includes AXValue, so the Value interface below is
    // only asked when there is no Text interface.
    if (GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object)); text) {
        return readTextAttribute(text.get(), attribute);
    }
    if (attribute == "AXValue") {
        if (GObjectPtr<AtspiValue> value(atspi_accessible_get_value_iface(object)); value) {
            const double current = atspi_value_get_current_value(value.get(), error.out());
            return error ? failed(error.code()) : ok(current);
        }
        return failed(axerror::noValue);
    }
    return failed(axerror::attributeUnsupported);
}

AtspiAccessibility::AtspiAccessibility() : state_(std::make_unique<State>()) {}
AtspiAccessibility::~AtspiAccessibility() = default;

// Even after connect() succeeds, the registry is asked again so that a bus lost since then reads
// as untrusted.
bool AtspiAccessibility::isProcessTrusted() const {
    if (!state_->connect()) {
        return false;
    }
    // Reachable now, not only when first reached.
    CallError error;
    atspi_accessible_get_child_count(state_->desktop, error.out());
    return !error;
}

AXElement AtspiAccessibility::systemWideElement() { return AXElement(kSystemWideHandle); }

// This needs no bus and does no check that the pid runs. Whether the application exists is only
// found out when the handle is resolved.
AXElement AtspiAccessibility::applicationElement(int pid) {
    return AXElement(kApplicationHandleBase + static_cast<std::uint32_t>(pid));
}

// connect() comes first so a missing bus reads as apiDisabled. The timeout is applied before
// resolve(), so the lookup of an application by pid is bounded too.
AXAttributeResult AtspiAccessibility::copyAttributeValue(AXElement element, std::string_view attribute) {
    if (!state_->connect()) {
        return failed(axerror::apiDisabled);
    }
    if (element.handle() == kSystemWideHandle) {
        return state_->readSystemWide(attribute);
    }
    state_->applyTimeout(element);
    auto [object, error] = state_->resolve(element);
    if (!object) {
        return failed(error);
    }
    return state_->read(object.get(), attribute);
}

AXAttributeResult AtspiAccessibility::copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                                      const AXValue& parameter) {
    if (!state_->connect()) {
        return failed(axerror::apiDisabled);
    }
    // Parameterized attributes exist only on elements with a Text interface. Everything else, the
    // system-wide element included, reports them unsupported.
    if (element.handle() == kSystemWideHandle) {
        return failed(axerror::parameterizedAttributeUnsupported);
    }
    state_->applyTimeout(element);
    auto [object, error] = state_->resolve(element);
    if (!object) {
        return failed(error);
    }
    GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
    if (!text) {
        return failed(axerror::parameterizedAttributeUnsupported);
    }
    return readTextParameterized(text.get(), attribute, parameter);
}

namespace {
// These are the text attributes that may be written; AXFocused is handled on its own.
bool isTextWrite(std::string_view attribute) {
    return attribute == "AXValue" || attribute == "AXSelectedText" || attribute == "AXSelectedTextRange";
}
} // namespace

AXSettableResult AtspiAccessibility::isAttributeSettable(AXElement element, std::string_view attribute) {
    if (!state_->connect()) {
        return {axerror::apiDisabled, false};
    }
    if (element.handle() == kSystemWideHandle) {
        return {axerror::attributeUnsupported, false};
    }
    state_->applyTimeout(element);
    auto [object, error] = state_->resolve(element);
    if (!object) {
        return {error, false};
    }
    // The reachability probe comes before the state read so that a lost or slow application gives
    // its own error rather than invalidUIElement.
    if (const AXError unreachable = reachable(object.get()); unreachable != axerror::success) {
        return {unreachable, false};
    }
    GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(object.get()));
    auto has = [&](AtspiStateType state) { return states && atspi_state_set_contains(states.get(), state); };
    if (has(ATSPI_STATE_DEFUNCT)) {
        return {axerror::invalidUIElement, false};
    }
    // For AXFocused, being settable only requires the focusable state.
    if (attribute == "AXFocused") {
        return {axerror::success, has(ATSPI_STATE_FOCUSABLE)};
    }
    if (!isTextWrite(attribute)) {
        return {axerror::success, false};
    }
    GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
    // Setting a selection range needs only the Text interface. Replacing the value or the selected
    // text also needs the EditableText interface and the editable state.
    if (attribute == "AXSelectedTextRange") {
        return {axerror::success, text != nullptr};
    }
    GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object.get()));
    return {axerror::success, text && editable && has(ATSPI_STATE_EDITABLE)};
}

AXError AtspiAccessibility::setAttributeValue(AXElement element, std::string_view attribute, const AXValue& value) {
    if (!state_->connect()) {
        return axerror::apiDisabled;
    }
    if (element.handle() == kSystemWideHandle) {
        return axerror::attributeUnsupported;
    }
    // The advice is printed before the element is resolved, so it appears even when the
    // application cannot be reached.
    if (isExpandedAccessibilitySwitch(attribute) && element.handle() >= kApplicationHandleBase && element.handle() < kFirstNodeHandle) {
        tellHowChromiumPublishesItsTree(static_cast<int>(static_cast<std::uint32_t>(element.handle() - kApplicationHandleBase)));
    }
    state_->applyTimeout(element);
    auto [object, error] = state_->resolve(element);
    if (!object) {
        return error;
    }
    // The same probe-then-defunct order as in isAttributeSettable keeps the error codes of the two
    // methods consistent.
    if (const AXError unreachable = reachable(object.get()); unreachable != axerror::success) {
        return unreachable;
    }
    if (atspiHasState(object.get(), ATSPI_STATE_DEFUNCT)) {
        return axerror::invalidUIElement;
    }
    if (attribute == "AXFocused") {
        const bool* focus = std::get_if<bool>(&value);
        if (focus == nullptr) {
            return axerror::illegalArgument;
        }
        GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(object.get()));
        // Focus is granted only through the Component interface, and only to focusable elements.
        if (!component || !atspiHasState(object.get(), ATSPI_STATE_FOCUSABLE)) {
            return axerror::attributeUnsupported;
        }
        if (!*focus) {
            return axerror::success; // focus leaves only by going elsewhere
        }
        CallError callError;
        const bool done = atspi_component_grab_focus(component.get(), callError.out());
        return callError ? callError.code() : (done ? axerror::success : axerror::cannotComplete);
    }
    if (!isTextWrite(attribute)) {
        return axerror::attributeUnsupported;
    }
    GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
    if (!text) {
        return axerror::attributeUnsupported;
    }
    GObjectPtr<AtspiEditableText> editable;
    // For AXSelectedTextRange no EditableText is fetched, and writeTextAttribute gets a null one.
    // For the other writes the editable state is checked before the interface is fetched.
    if (attribute != "AXSelectedTextRange") {
        if (!atspiHasState(object.get(), ATSPI_STATE_EDITABLE)) {
            return axerror::attributeUnsupported;
        }
        editable.reset(atspi_accessible_get_editable_text_iface(object.get()));
    }
    return writeTextAttribute(text.get(), editable.get(), attribute, value);
}

// This needs no bus, and the value is stored only to be applied by later calls. A negative value,
// NaN or infinity is rejected. For the system-wide element, 0 brings back the 6 s default. For any
// other element, 0 removes its override so it falls back to the default.
AXError AtspiAccessibility::setMessagingTimeout(AXElement element, double seconds) {
    if (seconds < 0 || !std::isfinite(seconds)) {
        return axerror::illegalArgument;
    }
    if (element.handle() == kSystemWideHandle) {
        state_->defaultTimeout = seconds;
    } else if (seconds == 0) {
        state_->timeouts.erase(element.handle());
    } else {
        state_->timeouts[element.handle()] = seconds;
    }
    return axerror::success;
}

} // namespace quenbry::platform::linuxos
