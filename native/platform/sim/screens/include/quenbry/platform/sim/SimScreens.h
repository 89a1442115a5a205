#pragma once

#include "quenbry/platform/sim/SimFacility.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/ui/Context.h"
#include "quenbry/ui/Text.h"
#include "quenbry/ui/WindowServer.h"

#include <memory>

namespace quenbry::platform::sim {

// The displays and the pointer of the simulated desktop ("screens"). It owns
// the process's user interface (its context, on the desktop's main loop and
// the fixed text metrics unless told otherwise, and its window server), sets
// the screens from the fixture, and moves, clicks and scrolls the pointer
// through control commands, which reach windows and monitors as real mouse
// events would.
class SimScreens final : public SimFacility {
public:
    // Most presses one "click" command makes: each one is main-loop work.
    static constexpr int kMaxClickCount = 100;

    explicit SimScreens(runtime::MainLoop& loop,
                        std::shared_ptr<const ui::FontMetrics> metrics = std::make_shared<ui::FixedFontMetrics>());

    ui::Context& context() { return context_; }
    ui::WindowServer& windowServer() { return server_; }

    // One 1440 x 900 display (visible frame without a 25-point menu bar),
    // display id 1, backing scale 2: the world before any fixture.
    static std::vector<ui::Screen> standardDisplays();

    std::string name() const override { return "screens"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override;
    Json handle(const std::string& op, const Json& request) override;

private:
    Json pointerReply() const;

    ui::Context context_;
    ui::WindowServer server_;
};

} // namespace quenbry::platform::sim
