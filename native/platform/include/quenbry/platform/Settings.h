#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenbry::platform {

// The program's own persistent preferences: a flat store of numbers by key
// (the widget keeps only its position there). Reads never fail: a key that
// is missing or holds something else than a number reads as none. Writes
// are kept at once; a store that cannot be written logs and keeps the
// values in memory.
class Settings {
public:
    virtual ~Settings() = default;

    virtual bool contains(const std::string& key) const = 0;
    virtual std::optional<double> number(const std::string& key) const = 0;
    // A whole number only (a fractional or out-of-range value reads as none).
    virtual std::optional<std::int64_t> integer(const std::string& key) const = 0;
    virtual void setNumber(const std::string& key, double value) = 0;
    virtual void setInteger(const std::string& key, std::int64_t value) = 0;
    virtual void remove(const std::string& key) = 0;
};

} // namespace quenbry::platform
