/*
 * Writes state as indented JSON to a temporary file beside the target, flushes it to disk and
 * renames it over the target. Readers therefore see either the old file or the complete new one.
 * Failures come back as a false return with an errno message, and the temporary file is removed.
 */
#include "quenbry/platform/sim/SimStateWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quenbry::platform::sim {

namespace {

// Reads errno, so it must be called right after the failing call.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Retries after EINTR and continues after short writes; an error or a zero-byte write ends with
// false.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool writeStateFile(const std::string& path, const Json& state, std::string& error) {
    // Writing is recursive; values that deep never pass the parsers, but a
    // facility could still build one.
    if (nestsTooDeep(state)) {
        error = "the state nests deeper than " + std::to_string(kMaxJsonNesting) + " levels";
        return false;
    }
    // Invalid UTF-8 in strings is replaced instead of making dump throw.
    const std::string text = state.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    // The pid suffix keeps processes that write the same path from sharing a temporary file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = systemError("cannot create " + temporary);
        return false;
    }
    bool ok = writeAll(fd, text);
    if (!ok) {
        error = systemError("cannot write " + temporary);
    } else if (::fsync(fd) != 0) {
        ok = false;
        error = systemError("cannot flush " + temporary);
    }
    // A close error is reported only when nothing failed earlier, so the first error message is
    // kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = systemError("cannot close " + temporary);
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = systemError("cannot rename " + temporary + " to " + path);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace quenbry::platform::sim
