/*
 * Loads the settings file into the shared values in the constructor. changed(), which runs after
 * each change, writes the values out through a temporary file named with the process id, then
 * fsync and rename. The helpers above handle directory creation, short writes and EINTR.
 */
#include "quenbry/platform/linux/JsonFileSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quenbry::platform::linuxos {

namespace {

std::string errnoText() { return std::strerror(errno); }

// Creates every missing directory of `dir` (mode 0700: preferences are private).
bool makeDirectories(const std::string& dir) {
    // Walks each prefix of `dir`: for "/home/u/.config/quenbry" it tries "/home", "/home/u",
    // "/home/u/.config", then the full path, skipping the empty prefix before the leading slash.
    // An existing entry (EEXIST) counts as done.
    std::string partial;
    std::size_t start = 0;
    while (start <= dir.size()) {
        std::size_t slash = dir.find('/', start);
        if (slash == std::string::npos) {
            slash = dir.size();
        }
        partial = dir.substr(0, slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

// Loops until every byte is written, because write may write fewer bytes than asked or be
// interrupted (EINTR) before writing any.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

JsonFileSettings::JsonFileSettings(std::string path, Log log) : path_(std::move(path)), log_(std::move(log)) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        // A missing file (ENOENT) is the normal first-run case and is not logged.
        if (errno != ENOENT && log_) {
            log_("cannot read settings file " + path_ + ": " + errnoText() + "; starting with no settings");
        }
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions off, a parse error gives a discarded value instead of throwing.
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        if (log_) {
            log_("ignoring corrupt settings file " + path_ + " (not a JSON object)");
        }
        return;
    }
    replaceValues(std::move(parsed));
}

std::optional<std::string> JsonFileSettings::defaultPath(
    const std::function<std::optional<std::string>(const std::string&)>& getenv) {
    auto config = getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME counts as unset; e.g. "cfg" with HOME "/home/u" gives
    // "/home/u/.config/quenbry/settings.json".
    if (config && !config->empty() && config->front() == '/') {
        base = *config;
    } else {
        auto home = getenv("HOME");
        if (!home || home->empty() || home->front() != '/') {
            return std::nullopt;
        }
        base = *home + "/.config";
    }
    return base + "/quenbry/settings.json";
}

void JsonFileSettings::changed() {
    const std::size_t slash = path_.rfind('/');
    // A path with no slash uses the current directory; a path like "/settings.json" gives an empty
    // dir, and nothing is created.
    const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash);
    if (!dir.empty() && !makeDirectories(dir)) {
        if (log_) {
            log_("cannot create settings directory " + dir + ": " + errnoText());
        }
        return;
    }
    // The temporary sits in the same directory so that rename replaces the file in one step; the
    // pid keeps two processes from sharing one temporary.
    const std::string temp = path_ + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (log_) {
            log_("cannot write settings file " + temp + ": " + errnoText());
        }
        return;
    }
    const std::string text = values().dump(2) + "\n";
    const bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    // errno is read before close, which could overwrite it.
    const std::string failure = ok ? std::string() : errnoText();
    ::close(fd);
    // On any failure, the temporary is removed and the old file stays as it was.
    if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
        if (log_) {
            log_("cannot write settings file " + path_ + ": " + (ok ? errnoText() : failure));
        }
        ::unlink(temp.c_str());
    }
}

} // namespace quenbry::platform::linuxos
