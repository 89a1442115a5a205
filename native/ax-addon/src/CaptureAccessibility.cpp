/*
 * Wraps another Accessibility for one capture. The constructor sets the messaging time-out on the
 * captured application's element and on the system-wide element, and the destructor sets the
 * system-wide one back to 0. Each read, write or settable check asks answers() first and fails at
 * once with cannotComplete for a noted element. Otherwise it forwards to the inner object and
 * notes the element when the answer is cannotComplete.
 */
#include "CaptureAccessibility.h"

namespace quenbry::ax {

using platform::AXAttributeResult;
using platform::AXElement;
using platform::AXError;
namespace axerror = platform::axerror;

CaptureAccessibility::CaptureAccessibility(platform::Accessibility& inner, AXElement application, double timeoutSeconds)
    : inner_(inner), application_(application), systemWide_(inner.systemWideElement()) {
    inner_.setMessagingTimeout(application_, timeoutSeconds);
    inner_.setMessagingTimeout(systemWide_, timeoutSeconds);
}

// The process sets no default time-out of its own outside a capture.
CaptureAccessibility::~CaptureAccessibility() { inner_.setMessagingTimeout(systemWide_, 0); }

bool CaptureAccessibility::answers(AXElement element) const {
    // The system-wide element is refused once the application is noted, even though it was never
    // noted itself.
    if (element == systemWide_ && unresponsive_.count(application_) != 0) {
        return false;
    }
    return unresponsive_.count(element) == 0;
}

AXError CaptureAccessibility::noted(AXElement element, AXError error) {
    // Only cannotComplete marks an element; any other error, such as a missing attribute, leaves
    // it askable.
    if (error == axerror::cannotComplete) {
        unresponsive_.insert(element);
    }
    return error;
}

AXAttributeResult CaptureAccessibility::copyAttributeValue(AXElement element, std::string_view attribute) {
    if (!answers(element)) {
        return {axerror::cannotComplete, std::nullopt};
    }
    AXAttributeResult answer = inner_.copyAttributeValue(element, attribute);
    noted(element, answer.error);
    return answer;
}

AXAttributeResult CaptureAccessibility::copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                                        const platform::AXValue& parameter) {
    if (!answers(element)) {
        return {axerror::cannotComplete, std::nullopt};
    }
    AXAttributeResult answer = inner_.copyParameterizedAttributeValue(element, attribute, parameter);
    noted(element, answer.error);
    return answer;
}

AXError CaptureAccessibility::setAttributeValue(AXElement element, std::string_view attribute, const platform::AXValue& value) {
    if (!answers(element)) {
        return axerror::cannotComplete;
    }
    return noted(element, inner_.setAttributeValue(element, attribute, value));
}

platform::AXSettableResult CaptureAccessibility::isAttributeSettable(AXElement element, std::string_view attribute) {
    if (!answers(element)) {
        return {axerror::cannotComplete, false};
    }
    const platform::AXSettableResult answer = inner_.isAttributeSettable(element, attribute);
    noted(element, answer.error);
    return answer;
}

} // namespace quenbry::ax
