#pragma once

#include "quenbry/platform/Accessibility.h"

namespace quenbry::platform::common {

// The accessibility of a desktop without an accessibility service: this
// process is not trusted and every call fails with apiDisabled, as on a
// desktop where the user has not granted access. The engine then still types
// into terminals and leaves text on the clipboard where it finds no field.
class UnavailableAccessibility final : public Accessibility {
public:
    bool isProcessTrusted() const override { return false; }
    AXElement systemWideElement() override { return {}; }
    AXElement applicationElement(int) override { return {}; }
    AXAttributeResult copyAttributeValue(AXElement, std::string_view) override { return {axerror::apiDisabled, std::nullopt}; }
    AXAttributeResult copyParameterizedAttributeValue(AXElement, std::string_view, const AXValue&) override {
        return {axerror::apiDisabled, std::nullopt};
    }
    AXError setAttributeValue(AXElement, std::string_view, const AXValue&) override { return axerror::apiDisabled; }
    AXSettableResult isAttributeSettable(AXElement, std::string_view) override { return {axerror::apiDisabled, false}; }
    AXError setMessagingTimeout(AXElement, double) override { return axerror::apiDisabled; }
};

} // namespace quenbry::platform::common
