#pragma once

#include "TextdropProcess.h"

#include <map>
#include <string>
#include <vector>

namespace quenbry::test {

// textdrop on the real desktop of `display`.
inline TextdropRun runTextdrop(const std::string& display, const std::vector<std::string>& arguments,
                               std::map<std::string, std::string> env = {}) {
    env.emplace("QUENBRY_PLATFORM", "linux");
    env.emplace("DISPLAY", display);
    // No accessibility bus here: the AT-SPI connection attempt leaves libdbus blocks behind.
    env.emplace("LSAN_OPTIONS", "suppressions=" QUENBRY_ATSPI_LSAN_SUPPRESSIONS);
    return runTextdropProcess(QUENBRY_TEXTDROP_PATH, arguments, env);
}

} // namespace quenbry::test
