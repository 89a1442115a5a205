#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quenbry::test {

// A client of the simulated desktop's control socket, as end-to-end tests
// drive a running program: JSON lines out, one reply line back. Every send
// and receive gives up after `timeout`, so a missing reply fails the test
// instead of hanging it.
class SimControlClient {
public:
    explicit SimControlClient(const std::string& socketPath, std::chrono::seconds timeout = std::chrono::seconds(10));
    ~SimControlClient();
    SimControlClient(const SimControlClient&) = delete;
    SimControlClient& operator=(const SimControlClient&) = delete;

    bool connected() const { return connected_; }

    // Sends raw bytes (several lines, or part of one); false when they did not all leave.
    bool send(std::string_view bytes);
    // The next reply line without its LF; nothing once the server closed or the time-out passed.
    std::optional<std::string> readLine();
    // The next reply parsed; a discarded value when none came or it is not JSON.
    nlohmann::json readReply();
    // Sends `line` and its LF, and returns the reply as readReply() does.
    nlohmann::json request(std::string_view line);

private:
    int fd_;
    bool connected_ = false;
    std::string buffer_;
};

} // namespace quenbry::test
