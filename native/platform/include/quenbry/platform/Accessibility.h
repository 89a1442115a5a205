#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quenbry::platform {

// Accessibility error codes, with the numbers the product logs.
using AXError = int;
namespace axerror {
inline constexpr AXError success = 0;
inline constexpr AXError failure = -25200;
inline constexpr AXError illegalArgument = -25201;
inline constexpr AXError invalidUIElement = -25202;
inline constexpr AXError cannotComplete = -25204; // also what a messaging time-out gives
inline constexpr AXError attributeUnsupported = -25205;
inline constexpr AXError notImplemented = -25208;
inline constexpr AXError apiDisabled = -25211; // the process is not trusted
inline constexpr AXError noValue = -25212;
inline constexpr AXError parameterizedAttributeUnsupported = -25213;
} // namespace axerror

// An opaque reference to a user-interface element of some application (or
// the system-wide element). Two references to the same element compare
// equal; the default reference is null and names nothing.
class AXElement {
public:
    AXElement() = default;
    explicit AXElement(std::uint64_t handle) : handle_(handle) {}

    std::uint64_t handle() const { return handle_; }
    explicit operator bool() const { return handle_ != 0; }
    auto operator<=>(const AXElement&) const = default;

private:
    std::uint64_t handle_ = 0;
};

// A text range in UTF-16 code units.
struct AXRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    auto operator<=>(const AXRange&) const = default;
};
struct AXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const AXPoint&) const = default;
};
struct AXSize {
    double width = 0;
    double height = 0;
    bool operator==(const AXSize&) const = default;
};
struct AXRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const AXRect&) const = default;
};
struct AXURL {
    std::string absoluteString;
    bool operator==(const AXURL&) const = default;
};
// A value of a type the product does not read (data, dates, attributed
// strings...). Callers treat it as absent.
struct AXOtherValue {
    std::string typeName;
    bool operator==(const AXOtherValue&) const = default;
};

// A typed attribute value. Numbers are doubles; booleans are their own type
// (a boolean is not a number).
using AXValue = std::variant<std::string, bool, double, AXRange, AXPoint, AXSize, AXRect, AXElement,
                             std::vector<AXElement>, AXURL, AXOtherValue>;

// What an attribute read answers: an error code and, on success, a value.
struct AXAttributeResult {
    AXError error = axerror::noValue;
    std::optional<AXValue> value;

    bool ok() const { return error == axerror::success && value.has_value(); }
    // The value when it was read and holds a T; null otherwise.
    template <typename T>
    const T* as() const {
        return error == axerror::success && value ? std::get_if<T>(&*value) : nullptr;
    }
};

struct AXSettableResult {
    AXError error = axerror::failure;
    bool settable = false;
};

// The accessibility interface of the desktop: the trust check, the
// system-wide and application elements, attribute and parameterized
// attribute reads, writes, settable checks and messaging time-outs. Calls
// block until the application answers or its messaging time-out passes.
// Called on the main thread only; nothing here throws.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use accessibility; without it every call
    // fails with apiDisabled.
    virtual bool isProcessTrusted() const = 0;

    virtual AXElement systemWideElement() = 0;
    // The element of the application with this pid (it need not run: calls
    // on it then fail). The same pid always gives an equal element.
    virtual AXElement applicationElement(int pid) = 0;

    virtual AXAttributeResult copyAttributeValue(AXElement element, std::string_view attribute) = 0;
    virtual AXAttributeResult copyParameterizedAttributeValue(AXElement element, std::string_view attribute,
                                                              const AXValue& parameter) = 0;
    virtual AXError setAttributeValue(AXElement element, std::string_view attribute, const AXValue& value) = 0;
    virtual AXSettableResult isAttributeSettable(AXElement element, std::string_view attribute) = 0;

    // How long calls on this element reference wait for its application
    // (seconds; 0 restores the default). Set on the system-wide element it
    // is the default of every element.
    virtual AXError setMessagingTimeout(AXElement element, double seconds) = 0;
};

} // namespace quenbry::platform
