#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <string>

namespace quenbry::platform::linuxos {

// One connection to the PulseAudio server, run by a threaded main loop.
// Calls into libpulse happen under lock(); callbacks run on the loop's
// thread with the lock held.
class PulseConnection {
public:
    // Connects to the default server (PULSE_SERVER / the user's runtime
    // directory); null, with `error` set, when none answers.
    static std::shared_ptr<PulseConnection> connect(const std::string& clientName, std::string& error);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    bool isReady() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }

    // Runs `start` (which begins an operation) under the lock and waits for
    // the operation to finish; the operation's callbacks must call signal().
    void await(const std::function<pa_operation*()>& start);
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }
    std::string lastError() const { return pa_strerror(pa_context_errno(context_)); }

    // The server's default source and sink names (empty when it has none).
    struct Defaults {
        std::string source;
        std::string sink;
    };
    Defaults defaults();

    class Lock {
    public:
        explicit Lock(const PulseConnection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

private:
    PulseConnection() = default;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

} // namespace quenbry::platform::linuxos
