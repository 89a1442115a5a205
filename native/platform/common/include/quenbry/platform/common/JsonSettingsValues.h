#pragma once

#include "quenbry/platform/Settings.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace quenbry::platform::common {

// A settings store's values as one JSON object, shared by the backends that
// keep them in JSON (the settings file, the simulated desktop's section).
// Members that are not numbers are kept as they are and read as none.
class JsonSettingsValues : public platform::Settings {
public:
    bool contains(const std::string& key) const override { return values_.contains(key); }
    std::optional<double> number(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end() || !it->is_number()) {
            return std::nullopt;
        }
        return it->get<double>();
    }
    std::optional<std::int64_t> integer(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end() || !it->is_number()) {
            return std::nullopt;
        }
        if (it->is_number_integer()) {
            if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
                return std::nullopt;
            }
            return it->get<std::int64_t>();
        }
        const double d = it->get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) {
            return static_cast<std::int64_t>(d);
        }
        return std::nullopt;
    }
    void setNumber(const std::string& key, double value) override {
        // JSON has no infinities or NaN: such a value is not kept.
        if (!std::isfinite(value)) {
            return;
        }
        values_[key] = value;
        changed();
    }
    void setInteger(const std::string& key, std::int64_t value) override {
        values_[key] = value;
        changed();
    }
    void remove(const std::string& key) override {
        if (values_.erase(key) != 0) {
            changed();
        }
    }

    const nlohmann::json& values() const { return values_; }

protected:
    // Called after every change (the file backend writes the file).
    virtual void changed() {}
    void replaceValues(nlohmann::json values) { values_ = std::move(values); }

private:
    nlohmann::json values_ = nlohmann::json::object();
};

} // namespace quenbry::platform::common
