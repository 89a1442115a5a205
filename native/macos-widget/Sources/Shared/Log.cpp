/*
 * Formats a tagged line and writes it to standard error with raw write calls, with no buffering in
 * between.
 */
#include "Shared/Log.h"

#include <cerrno>
#include <unistd.h>

namespace quenbry::widget {

std::string formatLogLine(std::string_view tag, std::string_view message) {
    std::string line;
    // The four extra bytes are "[", the two characters of "] ", and the newline that log appends.
    line.reserve(tag.size() + message.size() + 4);
    line.append("[").append(tag).append("] ").append(message);
    return line;
}

void log(std::string_view tag, std::string_view message) {
    std::string line = formatLogLine(tag, message);
    line.push_back('\n');
    const char* data = line.data();
    std::size_t left = line.size();
    // write may accept fewer bytes than asked, so the loop advances past what was written and
    // retries the rest. It also retries after EINTR.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // standard error is gone; nothing else to do
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace quenbry::widget
