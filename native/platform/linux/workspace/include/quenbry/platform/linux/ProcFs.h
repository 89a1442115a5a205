#pragma once

#include <optional>
#include <string>

namespace quenbry::platform::linuxos {

// What /proc tells of a process, for the workspaces.

// The parent pid from /proc/<pid>/stat; none for a process that is gone.
std::optional<int> parentPidFromProc(int pid);
// The parent pid field of a /proc/<pid>/stat line (the name in parentheses
// may itself hold spaces and parentheses).
std::optional<int> parentPidFromStat(const std::string& stat);
// The executable's path, empty when it cannot be read.
std::string executablePath(int pid);

} // namespace quenbry::platform::linuxos
