/*
 * Writes the addon's debug lines. One LogState, built on first use from QUENBRY_AX_DEBUG and never
 * freed, holds the on/off flag, the log file and a mutex. axLog formats and time-stamps each line
 * outside the lock, then under the lock writes it to standard error and, when the file opened, to
 * the file too.
 */
#include "AxDebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

#include <pwd.h>
#include <unistd.h>

namespace quenbry::ax {

namespace {

struct LogState {
    bool enabled = false;
    std::FILE* file = nullptr; // open for the life of the process
    std::mutex writeMutex;     // keeps lines from two threads apart
};

// HOME comes first; when it is unset or empty, the current user's password entry is used. An empty
// result leaves the log on standard error only.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

// Opens ~/Library/Logs/quenbry_ax.log for appending, creating the two
// folders when the home directory lacks them.
std::FILE* openLogFile() {
    const std::string home = homeDirectory();
    if (home.empty()) {
        return nullptr;
    }
    // mkdir's result is not checked, so a folder that already exists passes; if a folder still
    // cannot be made, fopen returns null.
    std::string folder = home + "/Library";
    ::mkdir(folder.c_str(), 0755);
    folder += "/Logs";
    ::mkdir(folder.c_str(), 0755);
    return std::fopen((folder + "/quenbry_ax.log").c_str(), "a");
}

LogState& state() {
    // Never destroyed: lines may still be written while the process exits.
    static LogState* log = [] {
        auto* created = new LogState;
        const char* flag = std::getenv("QUENBRY_AX_DEBUG");
        // Example: unset, "" or "0" leave it off; "1" or any other text turns it on.
        created->enabled = flag != nullptr && *flag != '\0' && std::string(flag) != "0";
        if (created->enabled) {
            created->file = openLogFile();
        }
        return created;
    }();
    return *log;
}

} // namespace

bool axLogEnabled() { return state().enabled; }

void axLog(const char* format, ...) {
    LogState& log = state();
    if (!log.enabled) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, on a copy, because a va_list is used up once read; a negative
    // size leaves the message empty.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) {
        // Size plus one leaves room for the terminating null that vsnprintf writes.
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    }
    va_end(args);

    timeval now{};
    gettimeofday(&now, nullptr);
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    // Example: 12:34:56 with tv_usec 123456 is stamped 12:34:56.123.
    const int millis = static_cast<int>(now.tv_usec / 1000);

    std::lock_guard<std::mutex> guard(log.writeMutex);
    std::fprintf(stderr, "[quenbry_ax %s.%03d] %s\n", clock, millis, message.c_str());
    std::fflush(stderr);
    if (log.file != nullptr) {
        std::fprintf(log.file, "[%s.%03d] %s\n", clock, millis, message.c_str());
        std::fflush(log.file);
    }
}

void axLogBuilderLine(const std::string& line) {
    // With no " first" in the line, find gives npos and the whole line is logged; otherwise
    // everything from that space on is dropped.
    const std::size_t quoted = line.find(" first");
    axLog("%s", line.substr(0, quoted).c_str());
}

} // namespace quenbry::ax
