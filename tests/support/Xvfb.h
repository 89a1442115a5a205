#pragma once

#include <string>
#include <sys/types.h>

namespace quenbry::test {

// A private Xvfb server for one test, on a free display number of its own,
// writes its output to `logPath`, and is stopped by pid at destruction.
class Xvfb {
public:
    explicit Xvfb(const std::string& logPath, const std::string& screen = "800x600x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // The server answers connections.
    bool ready() const { return ready_; }
    // ":N", for XOpenDisplay and DISPLAY.
    const std::string& name() const { return name_; }
    // Ends the server now, as a display that goes away under its clients
    // does; waits until it has gone.
    void stop();

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string name_;
};

} // namespace quenbry::test
