#pragma once

#include <functional>
#include <mutex>
#include <string_view>

namespace quenbry::ax {

// The one process-wide lock that serialises every export that reads or
// changes another application, whichever thread calls it (the script thread
// or a worker of the asynchronous capture).
class AddonLock {
public:
    // Observers for tests: `waiting` runs before a caller blocks on the lock,
    // `acquired` once it holds it, `releasing` before it lets go. Each gets
    // the caller's name.
    struct Hooks {
        std::function<void(std::string_view who)> waiting;
        std::function<void(std::string_view who)> acquired;
        std::function<void(std::string_view who)> releasing;
    };

    static void setHooks(Hooks hooks);

    // Holds the lock for its lifetime.
    class Guard {
    public:
        explicit Guard(std::string_view who);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::string_view who_;
    };
};

} // namespace quenbry::ax
