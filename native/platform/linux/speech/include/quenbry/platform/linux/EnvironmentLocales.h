#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform::linuxos {

// The user's languages from the usual locale environment: LANGUAGE (a colon
// list), then the messages locale (LC_ALL, else LC_MESSAGES, else LANG).
// "C" and "POSIX" name no language. Identifiers come out as "en-US".
class EnvironmentLocales {
public:
    using Lookup = std::function<std::optional<std::string>(const char* name)>;

    // Reads the process environment.
    EnvironmentLocales();
    explicit EnvironmentLocales(Lookup lookup);

    std::vector<std::string> preferredLanguages() const;
    // The messages locale as "en_US", or "en_US_POSIX" for C, POSIX or unset.
    std::string currentLocaleIdentifier() const;

private:
    std::optional<std::string> messagesLocale() const;

    Lookup lookup_;
};

// "en_GB.UTF-8@euro" -> "en_GB"; empty for "C", "POSIX" and "".
std::string stripLocaleName(const std::string& name);

} // namespace quenbry::platform::linuxos
