/*
 * Reads a process's parent pid and executable path from /proc, giving an empty result rather than
 * failing when the process is gone or a field does not parse.
 */
#include "quenbry/platform/linux/ProcFs.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quenbry::platform::linuxos {

std::optional<int> parentPidFromStat(const std::string& stat) {
    // The last ')' ends the command name, so "7 (a) b) S 1" yields state "S" and parent 1.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    if (!(fields >> state >> parent)) {
        return std::nullopt;
    }
    return parent;
}

std::optional<int> parentPidFromProc(int pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) {
        return std::nullopt;
    }
    return parentPidFromStat(stat);
}

std::string executablePath(int pid) {
    char path[4096];
    // One byte is held back, and readlink adds no terminator, so the returned length alone sizes
    // the string.
    const auto length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

} // namespace quenbry::platform::linuxos
