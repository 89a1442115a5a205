#include "quenbry/platform/sim/SimSettings.h"

#include "quenbry/platform/sim/SimJson.h"

namespace quenbry::platform::sim {

std::function<void()> SimSettings::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    // Any JSON value is allowed, as in the file: values that are not numbers
    // read as none, which is how a damaged entry looks to the program.
    return [this, section] { replaceValues(section); };
}

Json SimSettings::handle(const std::string& op, const Json& request) {
    (void)op;
    json::allowOnly(request, "", {"op", "id", "key", "value"});
    const std::string key = json::requireString(request, "", "key");
    if (!request.contains("value")) {
        throw SimError("/value: required");
    }
    const Json& value = request.at("value");
    if (value.is_null()) {
        remove(key);
    } else if (value.is_number_integer()) {
        setInteger(key, value.get<std::int64_t>());
    } else if (value.is_number()) {
        setNumber(key, value.get<double>());
    } else {
        throw SimError("/value: expected a number or null");
    }
    return Json{{"key", key}, {"value", value}};
}

} // namespace quenbry::platform::sim
