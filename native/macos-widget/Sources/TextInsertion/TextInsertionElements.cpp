// Attribute helpers and the search for the element that accepts text.
#include "TextInsertionCore.h"

#include "quenbry/text/Utf16.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenbry::textinsertion {

namespace {

// Elements with any of these roles count as writable outright, without further attribute reads.
constexpr std::string_view kTextRoles[] = {"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"};
// These roles are never judged writable just because they report a selected range; only
// "AXEditable", or for a web area a writable focused descendant, makes them writable.
constexpr std::string_view kContainerRoles[] = {"AXWebArea", "AXScrollArea", "AXGroup",   "AXWindow", "AXApplication",
                                                "AXSplitGroup", "AXOutline", "AXList", "AXTable"};
// The loop checks depths 0 through 7 and stops early at a null parent.
constexpr int kAncestorSteps = 8; // the element and 7 ancestors
// Web areas followed through their focused element before giving up.
constexpr int kMaxWebAreaNesting = 8;

template <std::size_t N>
bool isOneOf(const std::optional<std::string>& role, const std::string_view (&roles)[N]) {
    // An absent role never matches any list.
    return role && std::find(std::begin(roles), std::end(roles), *role) != std::end(roles);
}

std::string roleForLog(const std::optional<std::string>& role) { return role.value_or("unknown"); }

} // namespace

platform::AXAttributeResult TextInsertionCore::read(AXElement element, std::string_view attribute) {
    // A null element short-circuits to a default result with no accessibility call. Every helper
    // built on read() therefore reports absent or false for a null element.
    if (!element) {
        return {};
    }
    return services_.accessibility.copyAttributeValue(element, attribute);
}

std::optional<std::string> TextInsertionCore::axStringAttr(AXElement element, std::string_view attribute) {
    const auto result = read(element, attribute);
    const auto* value = result.as<std::string>();
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

bool TextInsertionCore::axBoolAttr(AXElement element, std::string_view attribute) {
    return axOptionalBoolAttr(element, attribute).value_or(false);
}

std::optional<bool> TextInsertionCore::axOptionalBoolAttr(AXElement element, std::string_view attribute) {
    const auto result = read(element, attribute);
    const auto* value = result.as<bool>();
    return value != nullptr ? std::optional<bool>(*value) : std::nullopt;
}

std::optional<std::string> TextInsertionCore::elementRole(AXElement element) { return axStringAttr(element, "AXRole"); }
std::optional<std::string> TextInsertionCore::elementSubrole(AXElement element) { return axStringAttr(element, "AXSubrole"); }
std::optional<std::string> TextInsertionCore::elementValue(AXElement element) { return axStringAttr(element, "AXValue"); }

std::optional<std::int64_t> TextInsertionCore::numberOfCharacters(AXElement element) {
    const auto result = read(element, "AXNumberOfCharacters");
    const auto* value = result.as<double>();
    // A count that is not a finite number in range is no count.
    if (value == nullptr || !std::isfinite(*value) || std::fabs(*value) >= 9.0e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

std::optional<TextRange> TextInsertionCore::selectedTextRange(AXElement element) {
    const auto result = read(element, "AXSelectedTextRange");
    const auto* value = result.as<TextRange>();
    return value != nullptr ? std::optional<TextRange>(*value) : std::nullopt;
}

TextInsertionCore::AXElement TextInsertionCore::parentElement(AXElement element) {
    const auto result = read(element, "AXParent");
    const auto* value = result.as<AXElement>();
    return value != nullptr ? *value : AXElement();
}

TextInsertionCore::AXElement TextInsertionCore::focusedWindowElement(AXElement appElement) {
    const auto result = read(appElement, "AXFocusedWindow");
    const auto* value = result.as<AXElement>();
    return value != nullptr ? *value : AXElement();
}

std::optional<std::string> TextInsertionCore::currentSubstring(AXElement element, TextRange range) {
    if (!element) {
        return std::nullopt;
    }
    // The element's own string-for-range answer is preferred. The fallback slices AXValue in
    // UTF-16 units, the unit the range counts in.
    const auto direct = services_.accessibility.copyParameterizedAttributeValue(element, "AXStringForRange", range);
    if (const auto* text = direct.as<std::string>()) {
        return *text;
    }
    const auto value = elementValue(element);
    if (!value || range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    const std::u16string units = text::utf16::fromUtf8(*value);
    const auto size = static_cast<std::int64_t>(units.size());
    // The test is written as length > size − location so the sum cannot overflow. For example,
    // with value "héllo" (5 units), range {1,3} gives "éll" and range {4,2} gives nothing.
    if (range.location > size || range.length > size - range.location) {
        return std::nullopt;
    }
    return text::utf16::toUtf8(std::u16string_view(units).substr(static_cast<std::size_t>(range.location),
                                                                  static_cast<std::size_t>(range.length)));
}

TextInsertionCore::AXElement TextInsertionCore::focusedElement() {
    platform::Accessibility& ax = services_.accessibility;
    // The system-wide focus is tried first, then the frontmost application's own focus. When both
    // fail, both error codes are logged together.
    const auto systemWide = ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement");
    if (const auto* element = systemWide.as<AXElement>()) {
        return *element;
    }
    const auto front = services_.workspace.frontmostApplication();
    if (!front) {
        log("focusedElement: no frontmost app");
        return {};
    }
    const auto appLevel = ax.copyAttributeValue(ax.applicationElement(front->pid), "AXFocusedUIElement");
    if (const auto* element = appLevel.as<AXElement>()) {
        log("focusedElement: found via app-level fallback (pid=" + std::to_string(front->pid) + ")");
        return *element;
    }
    log("focusedElement: system-wide err=" + std::to_string(systemWide.error) +
        ", app-level err=" + std::to_string(appLevel.error));
    return {};
}

TextInsertionCore::AXElement TextInsertionCore::findWritableDescendant(AXElement element) { return findWritableDescendant(element, 0); }

TextInsertionCore::AXElement TextInsertionCore::findWritableDescendant(AXElement element, int webAreaNesting) {
    // Only a web area can yield a descendant, and only through its focused element; other roles
    // return null.
    if (elementRole(element) != "AXWebArea") {
        return {};
    }
    const auto result = read(element, "AXFocusedUIElement");
    const auto* focused = result.as<AXElement>();
    if (focused == nullptr) {
        return {};
    }
    if (rules_.webAreaFocusMustBeWritable) {
        // Under the addon's rules the focused element must itself be writable. The search recurses
        // with nesting + 1 and gives up once nesting reaches 8, so a web area that names itself as
        // its own focus still ends.
        return webAreaNesting < kMaxWebAreaNesting && isWritableTextField(*focused, webAreaNesting + 1) ? *focused : AXElement();
    }
    // Under the engine's rules the focused element is accepted when it has a text role, is
    // "AXEditable", or reports a readable selected range.
    if (isOneOf(elementRole(*focused), kTextRoles) || axBoolAttr(*focused, "AXEditable") || selectedTextRange(*focused)) {
        return *focused;
    }
    return {};
}

bool TextInsertionCore::isWritableTextField(AXElement element) { return isWritableTextField(element, 0); }

// The tests run in this order: text role; terminal subrole when that rule is on; "AXStaticText"
// decided by "AXEditable" alone; a web area that is editable or has a writable descendant; any
// "AXEditable"; container roles rejected; otherwise a readable selected range.
bool TextInsertionCore::isWritableTextField(AXElement element, int webAreaNesting) {
    const auto role = elementRole(element);
    if (isOneOf(role, kTextRoles)) {
        return true;
    }
    if (rules_.terminalAreaIsWritable && elementSubrole(element) == "AXTerminalArea") {
        return true;
    }
    if (role) {
        if (*role == "AXStaticText") {
            return axBoolAttr(element, "AXEditable");
        }
        if (*role == "AXWebArea" && (axBoolAttr(element, "AXEditable") || findWritableDescendant(element, webAreaNesting))) {
            return true;
        }
    }
    if (axBoolAttr(element, "AXEditable")) {
        return true;
    }
    if (isOneOf(role, kContainerRoles)) {
        return false;
    }
    return selectedTextRange(element).has_value();
}

TextInsertionCore::AXElement TextInsertionCore::resolveWritableElement(AXElement element) {
    // A web area's writable focused descendant wins over the element itself. After that the
    // element and up to 7 ancestors are tested, nearest first.
    if (!element) {
        return {};
    }
    if (const AXElement descendant = findWritableDescendant(element)) {
        log("resolved writable descendant (role=" + roleForLog(elementRole(descendant)) + ")");
        return descendant;
    }
    AXElement current = element;
    for (int depth = 0; depth < kAncestorSteps && current; ++depth) {
        if (isWritableTextField(current)) {
            if (depth > 0) {
                log("resolved writable ancestor at depth " + std::to_string(depth) + " (role=" + roleForLog(elementRole(current)) + ")");
            }
            return current;
        }
        current = parentElement(current);
    }
    return {};
}

bool TextInsertionCore::hasActiveTextInputContext(AXElement element) {
    if (!element) {
        return false;
    }
    // This check is looser than resolveWritableElement. A selected range on the element, or for a
    // web area on its focused element, also counts as an active input context.
    if (resolveWritableElement(element)) {
        return true;
    }
    if (elementRole(element) != "AXWebArea") {
        return selectedTextRange(element).has_value();
    }
    const auto result = read(element, "AXFocusedUIElement");
    const auto* focused = result.as<AXElement>();
    return focused != nullptr && selectedTextRange(*focused).has_value();
}

} // namespace quenbry::textinsertion
