// A program's platform on the simulated desktop carries the accessibility
// facility, filled from the fixture file alone.
#include "TextInsertionCore.h"

#include "quenbry/platform/Accessibility.h"
#include "quenbry/platform/PlatformHost.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

using namespace quenbry;

namespace {

// Builds the platform from an environment lookup that answers only the platform choice and the
// desktop fixture path; reading the selection and the hostname through a core made from the host's
// facilities shows the fixture alone populated the desktop.
TEST(PlatformHostAccessibility, TheFixtureFileAloneDescribesTheWorld) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    std::string error;
    auto host = platform::PlatformHost::fromEnvironment(
        loop, clock,
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "QUENBRY_PLATFORM") {
                return "sim";
            }
            if (name == "QUENBRY_SIM_DESKTOP") {
                return std::string(QUENBRY_ENGINE_FIXTURES) + "/web-area.json";
            }
            // Any other variable reads as unset, so nothing beyond these two can shape the world.
            return std::nullopt;
        },
        error);
    ASSERT_TRUE(host) << error;
    platform::Platform& p = host->platform();
    ASSERT_NE(p.accessibility, nullptr);
    textinsertion::TextInsertionCore core({*p.accessibility, *p.workspace, *p.fileSystem, p.clock});
    const auto selection = core.readSelectedTextDetailed();
    EXPECT_EQ(selection.text, "upon");
    EXPECT_EQ(core.detectFrontmostContext().hostname, "news.example.org");
}

} // namespace
