#pragma once

#include "quenbry/platform/Accessibility.h"

#include <set>

namespace quenbry::ax {

// The accessibility calls of one screen-context capture. Every element
// answers within the messaging time-out: it is the default of every element
// while this object lives (set on the system-wide element, whose own reads
// it bounds too), and the default is put back afterwards. An element that
// did not answer within it is not asked again: every later call on it fails
// at once with cannotComplete. Once the captured application's element did
// not answer, the system-wide element's reads (which ask that application
// for its focus) fail at once too.
class CaptureAccessibility final : public platform::Accessibility {
public:
    CaptureAccessibility(platform::Accessibility& inner, platform::AXElement application, double timeoutSeconds);
    ~CaptureAccessibility() override;
    CaptureAccessibility(const CaptureAccessibility&) = delete;
    CaptureAccessibility& operator=(const CaptureAccessibility&) = delete;

    bool answers(platform::AXElement element) const;

    bool isProcessTrusted() const override { return inner_.isProcessTrusted(); }
    platform::AXElement systemWideElement() override { return inner_.systemWideElement(); }
    platform::AXElement applicationElement(int pid) override { return inner_.applicationElement(pid); }
    platform::AXAttributeResult copyAttributeValue(platform::AXElement element, std::string_view attribute) override;
    platform::AXAttributeResult copyParameterizedAttributeValue(platform::AXElement element, std::string_view attribute,
                                                                const platform::AXValue& parameter) override;
    platform::AXError setAttributeValue(platform::AXElement element, std::string_view attribute,
                                        const platform::AXValue& value) override;
    platform::AXSettableResult isAttributeSettable(platform::AXElement element, std::string_view attribute) override;
    platform::AXError setMessagingTimeout(platform::AXElement element, double seconds) override {
        return inner_.setMessagingTimeout(element, seconds);
    }

private:
    // Notes an element that did not answer; returns the error unchanged.
    platform::AXError noted(platform::AXElement element, platform::AXError error);

    platform::Accessibility& inner_;
    const platform::AXElement application_;
    const platform::AXElement systemWide_;
    std::set<platform::AXElement> unresponsive_;
};

} // namespace quenbry::ax
