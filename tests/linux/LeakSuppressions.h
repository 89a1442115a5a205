#pragma once

// LeakSanitizer reads one suppressions file: one file holding the lines of
// every file named, for programs that use the libraries of several.

#include "TempDir.h"

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace quenbry::test {

// The LSAN_OPTIONS value for a child process: suppressions of all `files`,
// written into `dir`.
inline std::string leakOptionsWith(const TempDir& dir, std::initializer_list<const char*> files) {
    std::ostringstream lines;
    for (const char* file : files) {
        lines << std::ifstream(file).rdbuf() << "\n";
    }
    dir.write("lsan.supp", lines.str());
    return "suppressions=" + dir.file("lsan.supp");
}

} // namespace quenbry::test
