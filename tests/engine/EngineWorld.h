#pragma once

// A simulated desktop with accessibility on the manual clock, loaded from one
// of the fixtures under tests/engine/fixtures/.

#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFixtureLoader.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace quenbry::engine_tests {

using platform::sim::Json;

struct SimWorld {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::sim::SimDesktop desktop{loop};
    platform::sim::SimAccessibility& ax = desktop.add(std::make_unique<platform::sim::SimAccessibility>(desktop));

    // Loads tests/engine/fixtures/<name>; fails the test when it does not load.
    void loadFixture(const std::string& name) {
        std::string error;
        ASSERT_TRUE(platform::sim::loadFixtureFile(desktop, std::string(QUENBRY_ENGINE_FIXTURES) + "/" + name, error)) << error;
    }
    Json command(const std::string& text) { return desktop.handle(Json::parse(text)); }
    // Milliseconds of world time since the world was built.
    double elapsedMs() const {
        return std::chrono::duration<double, std::milli>(clock.now() - worldStart).count();
    }
    runtime::TimePoint worldStart = clock.now();
};

} // namespace quenbry::engine_tests
