#pragma once

#include "quenbry/platform/common/JsonSettingsValues.h"

#include <functional>
#include <optional>
#include <string>

namespace quenbry::platform::linuxos {

// Settings kept in one JSON file (an object of numbers by key). The file is
// read once at creation: a missing file is an empty store; an unreadable or
// corrupt one is ignored with a log line and replaced on the next write.
// Every change rewrites the whole file atomically (a temporary file beside
// it, flushed, then renamed over it), creating its directory when needed.
class JsonFileSettings final : public common::JsonSettingsValues {
public:
    using Log = std::function<void(const std::string& line)>;

    JsonFileSettings(std::string path, Log log);

    // $XDG_CONFIG_HOME/quenbry/settings.json, or ~/.config/quenbry/settings.json
    // when XDG_CONFIG_HOME is unset, empty or relative; none without a home.
    static std::optional<std::string> defaultPath(const std::function<std::optional<std::string>(const std::string&)>& getenv);

    const std::string& path() const { return path_; }

private:
    void changed() override;

    std::string path_;
    Log log_;
};

} // namespace quenbry::platform::linuxos
