#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quenbry::widget {

// Writes "[" tag "] " message LF to standard error in one write, so lines from
// different threads never interleave. No timestamp or level: the host
// collects standard error.
void log(std::string_view tag, std::string_view message);

// The log function as an injectable value: components take one so tests can
// read what they log.
using LogFn = std::function<void(std::string_view tag, std::string_view message)>;

inline LogFn stderrLog() {
    return [](std::string_view tag, std::string_view message) { log(tag, message); };
}

// Formats one log line as it is written: "[" tag "] " message.
std::string formatLogLine(std::string_view tag, std::string_view message);

} // namespace quenbry::widget
