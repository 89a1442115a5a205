/*
 * Holds one process-wide callback and runs it at most once: setLastWords replaces it, and the
 * first sayLastWords call runs it.
 */
#include "quenbry/runtime/LastWords.h"

#include <atomic>
#include <mutex>

namespace quenbry::runtime {

namespace {

std::mutex& wordsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& words() {
    static std::function<void()> lastWords;
    return lastWords;
}

std::atomic<bool> said{false};

} // namespace

void setLastWords(std::function<void()> lastWords) {
    std::lock_guard lock(wordsMutex());
    words() = std::move(lastWords);
}

void sayLastWords() {
    // Later callers return at once, without waiting for the first call to finish.
    if (said.exchange(true)) {
        return;
    }
    std::function<void()> lastWords;
    {
        std::lock_guard lock(wordsMutex());
        lastWords = words();
    }
    if (lastWords) {
        lastWords();
    }
}

} // namespace quenbry::runtime
