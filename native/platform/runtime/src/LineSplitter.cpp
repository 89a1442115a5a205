/*
 * Splits bytes fed in chunks into LF-terminated lines, keeping a partial line between calls. Empty
 * lines are skipped, and a line longer than maxLineBytes_ is dropped after one onOverflow call.
 */
#include "quenbry/runtime/LineSplitter.h"

namespace quenbry::runtime {

void LineSplitter::feed(std::string_view bytes, const std::function<void(std::string_view line)>& onLine,
                        const std::function<void()>& onOverflow) {
    buffer_.append(bytes);
    std::size_t start = 0;
    for (;;) {
        // Bytes before scanFrom_ are known to hold no LF, so they are not scanned again.
        const std::size_t lf = buffer_.find('\n', scanFrom_);
        if (lf == std::string::npos) {
            scanFrom_ = buffer_.size();
            // With a limit of 4, feeding "abcdef" calls onOverflow once and drops every byte up to
            // the next LF.
            if (!discarding_ && buffer_.size() - start > maxLineBytes_) {
                discarding_ = true;
                onOverflow();
            }
            if (discarding_) {
                start = buffer_.size();
            }
            break;
        }
        const std::string_view line(buffer_.data() + start, lf - start);
        start = lf + 1;
        scanFrom_ = start;
        if (discarding_) {
            discarding_ = false; // the LF ends the over-long line
            continue;
        }
        if (line.size() > maxLineBytes_) {
            onOverflow(); // arrived whole in one chunk: same rule
            continue;
        }
        if (!line.empty()) {
            onLine(line);
        }
    }
    buffer_.erase(0, start);
    scanFrom_ -= start;
}

} // namespace quenbry::runtime
