/*
 * Reads a fixture file whole, rejects over-deep nesting before parsing, parses it and hands it to
 * SimDesktop::loadFixture. Failures are reported through error, prefixed with the path, and a
 * false return.
 */
#include "quenbry/platform/sim/SimFixtureLoader.h"

#include "quenbry/platform/sim/SimDesktop.h"

#include <fstream>
#include <sstream>

namespace quenbry::platform::sim {

bool loadFixtureFile(SimDesktop& desktop, const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the fixture file";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // bad() flags a read failure; reaching end of file is not treated as one.
    if (in.bad()) {
        error = path + ": cannot read the fixture file";
        return false;
    }
    const std::string bytes = text.str();
    // Scanned before parsing, so the parser never receives arbitrarily deep input.
    if (const auto at = excessNesting(bytes)) {
        error = path + ": invalid JSON: nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels at byte " +
                std::to_string(*at);
        return false;
    }
    Json fixture;
    try {
        fixture = Json::parse(bytes);
    } catch (const Json::parse_error& e) {
        error = path + ": invalid JSON: " + e.what();
        return false;
    }
    // Only SimError is turned into an error message here; other exceptions propagate.
    try {
        desktop.loadFixture(fixture);
    } catch (const SimError& e) {
        error = path + ": " + e.what();
        return false;
    }
    return true;
}

} // namespace quenbry::platform::sim
