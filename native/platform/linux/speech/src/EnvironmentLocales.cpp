/*
 * Reads locale settings through a lookup function, which is the process environment by default or
 * an injected one, and derives a list of preferred language tags and a current locale identifier.
 * The messages locale comes from LC_ALL, then LC_MESSAGES, then LANG. LANGUAGE puts its
 * colon-separated list ahead of the messages locale.
 */
#include "quenbry/platform/linux/EnvironmentLocales.h"

#include <algorithm>
#include <cstdlib>

namespace quenbry::platform::linuxos {

namespace {

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so it cannot shadow a later one in the precedence list.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::string toLanguageTag(std::string id) {
    std::replace(id.begin(), id.end(), '_', '-');
    return id;
}

} // namespace

std::string stripLocaleName(const std::string& name) {
    // Drops the codeset and modifier: "en_US.UTF-8@euro" becomes "en_US". With neither present,
    // npos keeps the whole name.
    std::string id = name.substr(0, name.find_first_of(".@"));
    // The C and POSIX locales name no language, so they yield empty and callers fall back.
    if (id == "C" || id == "POSIX") {
        return {};
    }
    return id;
}

EnvironmentLocales::EnvironmentLocales() : lookup_(processEnvironment) {}

EnvironmentLocales::EnvironmentLocales(Lookup lookup) : lookup_(std::move(lookup)) {}

std::optional<std::string> EnvironmentLocales::messagesLocale() const {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // Empty values are skipped here too, since an injected lookup may return them.
        if (auto value = lookup_(name); value && !value->empty()) {
            return value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> EnvironmentLocales::preferredLanguages() const {
    std::vector<std::string> out;
    auto add = [&out](const std::string& name) {
        std::string id = stripLocaleName(name);
        if (!id.empty()) {
            id = toLanguageTag(id);
            if (std::find(out.begin(), out.end(), id) == out.end()) {
                out.push_back(id);
            }
        }
    };
    if (auto list = lookup_("LANGUAGE")) {
        std::size_t start = 0;
        // The "<=" lets the segment after the last colon be read. "fr_CA::en" yields "fr-CA" and
        // "en", and add drops the empty middle entry.
        while (start <= list->size()) {
            const std::size_t end = std::min(list->find(':', start), list->size());
            add(list->substr(start, end - start));
            start = end + 1;
        }
    }
    if (auto locale = messagesLocale()) {
        add(*locale);
    }
    return out;
}

std::string EnvironmentLocales::currentLocaleIdentifier() const {
    auto locale = messagesLocale();
    std::string id = locale ? stripLocaleName(*locale) : std::string();
    // Keeps the underscore form, unlike preferredLanguages.
    return id.empty() ? "en_US_POSIX" : id;
}

} // namespace quenbry::platform::linuxos
