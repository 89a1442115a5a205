#pragma once

#include <string>

namespace quenbry::platform::sim {

class SimDesktop;

// Reads a fixture file and installs it into `desktop`, whole or not at all.
// On failure returns false and sets `error` to a message that starts with the
// file's path and names the offending JSON value.
bool loadFixtureFile(SimDesktop& desktop, const std::string& path, std::string& error);

} // namespace quenbry::platform::sim
