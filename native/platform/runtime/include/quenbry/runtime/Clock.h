#pragma once

#include <chrono>

namespace quenbry::runtime {

using Seconds = std::chrono::duration<double>;
using TimePoint = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// Time source of a process. Programs use RealClock; tests use ManualClock,
// whose sleep advances simulated time instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual WallTime wallNow() const = 0;
    // Blocking wait used by the engine for its short settle delays.
    virtual void sleep(Seconds duration) = 0;
};

class RealClock final : public Clock {
public:
    TimePoint now() const override;
    WallTime wallNow() const override;
    void sleep(Seconds duration) override;
};

inline std::chrono::steady_clock::duration toSteady(Seconds s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(s);
}

} // namespace quenbry::runtime
