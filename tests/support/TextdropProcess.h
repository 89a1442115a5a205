#pragma once

#include "ChildProcess.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace quenbry::test {

// textdrop run as a host runs it: one process per request.
struct TextdropRun {
    int exitStatus = -1;
    nlohmann::json payload; // its one line of output; null when it printed none that parses
    std::string log;        // stderr
};

inline TextdropRun runTextdropProcess(const std::string& path, const std::vector<std::string>& arguments,
                                      const std::map<std::string, std::string>& env) {
    ChildProcess textdrop(path, env, arguments);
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
