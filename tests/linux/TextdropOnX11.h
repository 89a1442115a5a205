#pragma once

#include "ChildProcess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quenbry::test {

// textdrop run as a host runs it, on the real desktop of `display`.
struct TextdropRun {
    int exitStatus = -1;
    nlohmann::json payload; // its one line of output; null when it printed none that parses
    std::string log;        // stderr
};

inline TextdropRun runTextdrop(const std::string& display, const std::vector<std::string>& arguments,
                               std::map<std::string, std::string> env = {}) {
    env.emplace("QUENBRY_PLATFORM", "linux");
    env.emplace("DISPLAY", display);
    // No accessibility bus here: the AT-SPI connection attempt leaves libdbus blocks behind.
    env.emplace("LSAN_OPTIONS", "suppressions=" QUENBRY_ATSPI_LSAN_SUPPRESSIONS);
    ChildProcess textdrop(QUENBRY_TEXTDROP_PATH, env, arguments);
    TextdropRun run;
    run.exitStatus = textdrop.wait();
    run.payload = nlohmann::json::parse(textdrop.stdoutText(), nullptr, false);
    if (run.payload.is_discarded()) {
        run.payload = nullptr;
    }
    run.log = textdrop.stderrText();
    return run;
}

} // namespace quenbry::test
