#pragma once

#include "quenbry/platform/Accessibility.h"
#include "quenbry/platform/sim/SimFacility.h"
#include "quenbry/platform/sim/SimWorkspace.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quenbry::platform::sim {

class SimDesktop;

// One element of a simulated application's tree, as a fixture or a test
// describes it. Text is UTF-8 here and counted in UTF-16 units on the wire.
struct SimAXElementSpec {
    std::string id;   // how fixtures, commands and tests refer to it; unique within its application
    std::string role; // empty: "AXRole" cannot be read
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    std::optional<std::string> placeholder;
    std::optional<std::string> url;
    std::optional<bool> editable;
    // An element with a value holds text: "AXValue", "AXNumberOfCharacters",
    // "AXSelectedTextRange", "AXSelectedText", "AXStringForRange" and
    // "AXBoundsForRange", and accepts writes of the first three kinds.
    std::optional<std::string> value;
    std::optional<AXRange> selection; // default: the caret at the end
    // Geometry for "AXBoundsForRange": each character 8 wide, each line 16
    // high, from the frame's top left.
    AXRect frame{0, 0, 400, 200};
    // The descendant this element reports as its "AXFocusedUIElement" (a web
    // area's focused field).
    std::optional<std::string> focusedElement;
    // Further attributes; they also override the computed ones (any type,
    // so a test can answer with the wrong one).
    std::map<std::string, AXValue, std::less<>> attributes;
    // Reads (plain or parameterized) that fail with this code.
    std::map<std::string, AXError, std::less<>> readErrors;
    // Attributes writable besides the text attributes.
    std::vector<std::string> settable;

    enum class WriteMode { apply, ignore };
    WriteMode writes = WriteMode::apply; // ignore: writes succeed and change nothing
    AXError rejectWrites = axerror::success; // non-zero: every write fails with it
    double applyAfterMs = 0;                 // writes succeed at once and take effect this much later
    std::optional<std::string> appliesText;  // a selected-text write inserts this instead
    // After a change, reads keep answering the previous value, character
    // count or selected range for this long.
    struct Stale {
        double valueMs = 0;
        double countMs = 0;
        double rangeMs = 0;
    } stale;
    // Absent from the tree until the application's expanded accessibility
    // is switched on (see SimAXApplicationSpec::expandsWith).
    bool hiddenUntilExpanded = false;
    // Every call on it waits for the messaging time-out and fails.
    bool hangs = false;
    std::vector<SimAXElementSpec> children;
};

// The element tree of an application, by bundle identifier. Each running
// application with that identifier gets its own live copy at launch; the
// copy goes away when the application quits.
struct SimAXApplicationSpec {
    std::optional<std::string> focus;         // id of the focused element
    std::optional<std::string> focusedWindow; // default: the window holding the focus, else the first
    // When set, the system-wide focused-element read fails with this code
    // while the application is frontmost (its own read still works).
    std::optional<AXError> systemWideFocusError;
    // Attributes that, set to true on the application element, reveal the
    // hidden elements ("AXManualAccessibility", "AXEnhancedUserInterface").
    std::vector<std::string> expandsWith;
    // The application element's own attributes (e.g. "AXManualAccessibility": false).
    std::map<std::string, AXValue, std::less<>> attributes;
    bool hangs = false;
    std::vector<SimAXElementSpec> windows;
};

// The simulated accessibility interface: element trees that follow their
// applications, the trust flag and the messaging time-outs. Facility
// "accessibility", commands "ax-focus", "ax-set-value", "ax-select" and
// "ax-trust" (see docs/sim-desktop.md).
class SimAccessibility final : public Accessibility, public SimFacility {
public:
    // How long a hanging element keeps a caller waiting when no messaging
    // time-out was set.
    static constexpr double kDefaultMessagingTimeout = 6.0;

    explicit SimAccessibility(SimDesktop& desktop);
    ~SimAccessibility() override;

    // Building worlds in code: the tree every application with this bundle
    // identifier gets (running ones get a fresh copy at once). Throws
    // SimError when the tree's ids do not fit together.
    void defineApplication(const std::string& bundleId, SimAXApplicationSpec spec);
    void setTrusted(bool trusted) { trusted_ = trusted; }

    // What the user does, on the application running with this bundle
    // identifier (SimError when it does not run or has no such element).
    void focus(const std::string& bundleId, const std::string& elementId);
    // Replaces the text; the caret goes to the end unless a selection is given.
    void setValue(const std::string& bundleId, const std::string& elementId, const std::string& value,
                  std::optional<AXRange> selection = std::nullopt);
    void select(const std::string& bundleId, const std::string& elementId, AXRange range);

    // Inspection: the live element, its text and selection.
    AXElement element(const std::string& bundleId, const std::string& elementId) const;
    std::optional<std::string> text(const std::string& bundleId, const std::string& elementId) const;
    std::optional<AXRange> selection(const std::string& bundleId, const std::string& elementId) const;
    // The id of the element that receives the keyboard in the application
    // with this pid: its focused element, or the field a focused web area
    // points to. None when it does not run or nothing there holds text.
    std::optional<std::string> keyboardTarget(int pid) const;
    // The application element's own attribute (none when unset or not running).
    std::optional<AXValue> applicationAttribute(const std::string& bundleId, const std::string& attribute) const;
    // Every attribute write that succeeded, in order, as "<element id>.<attribute>".
    const std::vector<std::string>& writeLog() const { return writeLog_; }

    // Accessibility
    bool isProcessTrusted() const override { return trusted_; }
    AXElement systemWideElement() override;
    AXElement applicationElement(int pid) override;
    AXAttributeResult copyAttributeValue(AXElement element, std::string_view attribute) override;
    AXAttributeResult copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                      const AXValue& parameter) override;
    AXError setAttributeValue(AXElement element, std::string_view attribute, const AXValue& value) override;
    AXSettableResult isAttributeSettable(AXElement element, std::string_view attribute) override;
    AXError setMessagingTimeout(AXElement element, double seconds) override;

    // SimFacility
    std::string name() const override { return "accessibility"; }
    std::vector<std::string> dependencies() const override { return {"workspace"}; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override { return {"ax-focus", "ax-set-value", "ax-select", "ax-trust"}; }
    Json handle(const std::string& op, const Json& request) override;

    struct Node;
    struct LiveApp;

private:
    void instantiate(const RunningApplication& app);
    void destroy(int pid);
    void rebuildAll();
    void forget(Node& node);
    LiveApp& running(const std::string& bundleId) const;
    Node& node(const std::string& bundleId, const std::string& elementId) const;
    Node* lookup(AXElement element) const;
    // Waits out the messaging time-out of a hanging element; true when it hangs.
    bool hangs(AXElement element, const Node& node);
    double timeoutFor(AXElement element) const;
    AXAttributeResult readSystemWide(std::string_view attribute);
    AXAttributeResult read(Node& node, std::string_view attribute);
    bool isSettable(const Node& node, std::string_view attribute) const;
    AXError apply(Node& node, std::string_view attribute, const AXValue& value);

    SimDesktop& desktop_;
    bool trusted_ = true;
    std::map<std::string, SimAXApplicationSpec> specs_;
    std::map<int, std::unique_ptr<LiveApp>> live_;
    std::unordered_map<std::uint64_t, Node*> nodes_;
    std::map<std::uint64_t, double> timeouts_;
    double defaultTimeout_ = 0;
    std::uint64_t nextHandle_;
    std::vector<std::string> writeLog_;
    SimWorkspace::ObserverId listener_ = 0;
};

// Fixture form of one application's tree (docs/sim-desktop.md), both ways.
SimAXApplicationSpec parseAXApplication(const Json& value, const std::string& path);
Json axApplicationToJson(const SimAXApplicationSpec& spec);
// Checks that ids are unique and that every reference names an element.
void checkAXApplication(const SimAXApplicationSpec& spec, const std::string& path);

} // namespace quenbry::platform::sim
