/*
 * Builds a simulated desktop on a manual clock whose accessibility layer is wrapped by
 * ScriptedAccessibility, so that tests can slow reads down or script answers. AddonWorld builds
 * the addon's helpers over that wrapper, the workspace, the file system, the clock and a fixed pid
 * of its own, sharing one flavor cache. A test first defines an application's element tree and
 * launches it with launch, then looks up live elements by their spec ids, and finally calls the
 * helpers or capture. The members depend on their declaration order: the wrapper needs the
 * simulated accessibility, and the helpers need both the wrapper and the cache.
 */
#pragma once

// A simulated desktop on the manual clock for the addon's helpers and its
// screen-context capture, with an accessibility layer that tests can make
// slow or give extra attributes (element lists a fixture cannot express,
// such as visible children or children that lead back to an ancestor).

#include "AppElementHelpers.h"
#include "ScreenContext.h"

#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFileSystem.h"
#include "quenbry/platform/sim/SimWorkspace.h"
#include "quenbry/runtime/ManualClock.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace quenbry::ax_tests {

using platform::AXAttributeResult;
using platform::AXElement;
using platform::AXValue;
using platform::sim::SimAXApplicationSpec;
using platform::sim::SimAXElementSpec;

// Passes every call to the simulated accessibility, except that reads of
// chosen elements take time on the manual clock and chosen attributes answer
// as the test says.
class ScriptedAccessibility final : public platform::Accessibility {
public:
    // Keeps references only, so the inner accessibility and the clock must outlive this object.
    ScriptedAccessibility(platform::Accessibility& inner, runtime::ManualClock& clock) : inner_(inner), clock_(clock) {}

    // A delay set for one element takes precedence over the every-read delay, even when it is 0.
    void setReadDelay(AXElement element, double ms) { delays_[element] = ms; }
    void setEveryReadDelay(double ms) { everyReadMs_ = ms; }
    // Replaces any earlier answer for the same element and attribute.
    void override(AXElement element, const std::string& attribute, AXValue value) {
        overrides_[{element, attribute}] = std::move(value);
    }
    // Counts plain and parameterized reads, including those answered by an override.
    int reads() const { return reads_; }

    bool isProcessTrusted() const override { return inner_.isProcessTrusted(); }
    AXElement systemWideElement() override { return inner_.systemWideElement(); }
    AXElement applicationElement(int pid) override { return inner_.applicationElement(pid); }
    // Counts the read and pays its delay before checking overrides, so scripted answers cost time
    // like real ones.
    AXAttributeResult copyAttributeValue(AXElement element, std::string_view attribute) override {
        ++reads_;
        wait(element);
        if (auto it = overrides_.find({element, std::string(attribute)}); it != overrides_.end()) {
            return {platform::axerror::success, it->second};
        }
        return inner_.copyAttributeValue(element, attribute);
    }
    AXAttributeResult copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                      const AXValue& parameter) override {
        // Parameterized reads are delayed and counted but never overridden.
        ++reads_;
        wait(element);
        return inner_.copyParameterizedAttributeValue(element, attribute, parameter);
    }
    // Writes, settable checks and timeouts pass straight through, without a delay or a count.
    platform::AXError setAttributeValue(AXElement element, std::string_view attribute, const AXValue& value) override {
        return inner_.setAttributeValue(element, attribute, value);
    }
    platform::AXSettableResult isAttributeSettable(AXElement element, std::string_view attribute) override {
        return inner_.isAttributeSettable(element, attribute);
    }
    platform::AXError setMessagingTimeout(AXElement element, double seconds) override {
        return inner_.setMessagingTimeout(element, seconds);
    }

private:
    // For example, with an every-read delay of 50 and 0 set for one element, reads of that element
    // take no time. A delay of 250 ms advances the manual clock by 0.25 s.
    void wait(AXElement element) {
        double ms = everyReadMs_;
        if (auto it = delays_.find(element); it != delays_.end()) {
            ms = it->second;
        }
        if (ms > 0) {
            clock_.sleep(runtime::Seconds(ms / 1000.0));
        }
    }

    platform::Accessibility& inner_;
    runtime::ManualClock& clock_;
    std::map<AXElement, double> delays_;
    double everyReadMs_ = 0;
    std::map<std::pair<AXElement, std::string>, AXValue> overrides_;
    int reads_ = 0;
};

// Builds an element spec with no title or other attributes.
inline SimAXElementSpec element(std::string id, std::string role, std::vector<SimAXElementSpec> children = {}) {
    SimAXElementSpec spec;
    spec.id = std::move(id);
    spec.role = std::move(role);
    spec.children = std::move(children);
    return spec;
}

inline SimAXElementSpec titled(std::string id, std::string role, std::string title) {
    SimAXElementSpec spec = element(std::move(id), std::move(role));
    spec.title = std::move(title);
    return spec;
}

struct AddonWorld {
    // The helpers receive this as their own pid, and they switch nothing on in an application with
    // this pid.
    static constexpr int kOwnPid = 4242;

    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::sim::SimDesktop desktop{loop};
    platform::sim::SimAccessibility& sim = desktop.add(std::make_unique<platform::sim::SimAccessibility>(desktop));
    ScriptedAccessibility ax{sim, clock};
    ax::FlavorCache cache;
    // The helpers read through the scripted wrapper, so delays and overrides affect them.
    ax::AppElementHelpers helpers{{ax, desktop.workspace(), desktop.files(), clock, kOwnPid}, cache};

    // Defines the tree of `bundleId` and launches it frontmost.
    int launch(const std::string& bundleId, SimAXApplicationSpec spec, int pid = 700, std::string bundlePath = {}) {
        // The tree is defined before the launch, and the application is launched frontmost, with a
        // default pid of 700.
        sim.defineApplication(bundleId, std::move(spec));
        platform::RunningApplication app;
        app.bundleIdentifier = bundleId;
        app.localizedName = "App " + bundleId;
        app.pid = pid;
        app.bundlePath = std::move(bundlePath);
        return desktop.workspace().launch(app, true);
    }
    // Finds the live element for a spec id within the launched application's tree.
    AXElement live(const std::string& bundleId, const std::string& id) const { return sim.element(bundleId, id); }

    ax::ScreenContextResult capture(const ax::ScreenContextOptions& options = {}) {
        return ax::captureScreenContext(helpers, options);
    }
};

} // namespace quenbry::ax_tests
