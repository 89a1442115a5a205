#pragma once

#include "quenbry/platform/Accessibility.h"

#include <memory>

namespace quenbry::platform::linuxos {

// Accessibility through AT-SPI: the applications the registry of the
// accessibility bus knows, their elements in the product's vocabulary of
// roles and attributes, text read and written through the Text and
// EditableText interfaces (AT-SPI counts characters, the product UTF-16
// units: offsets are converted both ways).
//
// The trust check answers whether the accessibility bus is reachable; the
// bus is first reached on first use, so a process that never asks needs no
// session bus. Elements keep one handle for their lifetime in this object
// (an application's element is its pid's, like applicationElement's), and a
// handle of an element that went away fails with invalidUIElement. Messaging
// time-outs bound every call on the bus (6 s unless set).
class AtspiAccessibility final : public Accessibility {
public:
    static constexpr double kDefaultMessagingTimeout = 6.0;

    AtspiAccessibility();
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    bool isProcessTrusted() const override;
    AXElement systemWideElement() override;
    AXElement applicationElement(int pid) override;
    AXAttributeResult copyAttributeValue(AXElement element, std::string_view attribute) override;
    AXAttributeResult copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                      const AXValue& parameter) override;
    AXError setAttributeValue(AXElement element, std::string_view attribute, const AXValue& value) override;
    AXSettableResult isAttributeSettable(AXElement element, std::string_view attribute) override;
    AXError setMessagingTimeout(AXElement element, double seconds) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace quenbry::platform::linuxos
