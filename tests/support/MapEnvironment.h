#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quenbry::test {

// An environment lookup (PlatformHost::Getenv) that reads `env` at each call,
// so a test can change variables between the hosts it makes.
inline std::function<std::optional<std::string>(const std::string&)> mapEnvironment(const std::map<std::string, std::string>& env) {
    return [&env](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

} // namespace quenbry::test
