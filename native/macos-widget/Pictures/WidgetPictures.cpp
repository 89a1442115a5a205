// widget_pictures --out DIR [--scale 4]: renders the widget's looks to PNG
// files, each a small piece of desktop around the widget with its shadow,
// at moments of a manual clock.
#include "Panel/WidgetArtwork.h"
#include "Panel/WidgetPanelController.h"
#include "Panel/WidgetStyle.h"

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/render/Renderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace quenbry;

namespace {

// Carries the settings and outcome across all shots: dir and scale come from the command line,
// written counts the saved PNGs, and failed marks any write error, and main turns the last two
// into the exit code.
struct Shooter {
    std::string dir;
    double scale = 4;
    int written = 0;
    bool failed = false;

    // Renders the server's windows over the widget's rect, grown by 26 horizontally and 20
    // vertically, then writes name.png into dir and prints its path.
    void shoot(ui::WindowServer& server, const ui::Rect& widget, const ui::FontMetrics& metrics, const std::string& name) {
        ui::render::Renderer renderer(metrics);
        // The desktop around the widget, not beyond the screen's edge.
        ui::Rect region = widget.insetBy(-26, -20);
        if (auto screen = server.mainScreen()) {
            region = region.intersection(screen->frame);
        }
        // The solid color paints the desktop behind the widget, and scale multiplies the pixel
        // density of the image.
        const auto image = renderer.renderRegion(server, region, scale, ui::Color::srgb(0.86, 0.88, 0.91));
        std::string error;
        const std::string path = dir + "/" + name + ".png";
        if (!ui::render::writePng(image, path, error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
            failed = true;
            return;
        }
        std::printf("%s\n", path.c_str());
        ++written;
    }
};

// Samples of a voice-like signal: loud and quiet stretches, `t` seconds in.
std::vector<double> voiceSamples(double t) {
    // The 256 samples have x in [0, 1). The envelope spans 0.25 to 1 and multiplies a rectified
    // sine, so each sample lies in [0, 1]. A different t shifts both terms, so successive frames
    // differ.
    std::vector<double> samples(256);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(samples.size());
        const double envelope = 0.25 + 0.75 * std::fabs(std::sin(3.1 * x + 5.0 * t)) * std::fabs(std::sin(1.3 + 7.0 * x * (1 + t)));
        samples[i] = envelope * std::fabs(std::sin(91.0 * x + 13 * t));
    }
    return samples;
}

// Builds a fresh clock, loop, window server and panel for each mode and placement, so no panel
// state carries from one run to the next. Time moves only through advance, so each shot sees
// exactly the chosen elapsed time.
void shootOne(Shooter& shooter, widget::WidgetMode mode, widget::WidgetPlacement placement) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    auto metrics = std::make_shared<ui::render::PangoTextMetrics>();
    ui::Context context(loop, metrics);
    ui::WindowServer server(context);
    // A single 480 by 300 screen, and the edge-peek shot below relies on this width.
    server.setScreens({ui::Screen{{0, 0, 480, 300}, {0, 0, 480, 300}, 1, 2, "Picture"}});
    // isProAccent is static, so it is set here before each panel is built.
    widget::WidgetStyle::isProAccent = false;
    auto panel = std::make_unique<widget::WidgetPanelController>(widget::WidgetPanelController::Dependencies{
        server, nullptr, [](std::string_view, std::string_view) {}, {}, widget::loadWidgetArtwork(nullptr, nullptr)});
    // Moves the manual clock forward, then runs everything now due, so animations sit at the
    // chosen moment when the next shot is taken.
    auto advance = [&](double seconds) {
        clock.advance(runtime::Seconds(seconds));
        loop.runUntilIdle();
    };
    const std::string suffix = std::string(mode == widget::WidgetMode::pro ? "pro" : "everyday") + "-" +
                               std::string(placement == widget::WidgetPlacement::left ? "left" : "right");
    widget::BridgeShellState shell;
    shell.hotkeyLabel = "Fn";
    shell.widgetMode = mode;
    shell.widgetPlacement = placement;
    shell.widgetVisibilityMode = widget::WidgetVisibilityMode::alwaysVisible;
    panel->applyShellState(shell);
    advance(1);
    // This idle frame is reused for the connecting, recording, hover and loading shots, so they
    // all show the same area.
    const ui::Rect frame = panel->panel().frame();
    shooter.shoot(server, frame, *metrics, "idle-" + suffix);

    // Recording: connecting for more than 0.3 s shows the connecting dots.
    shell.phase = widget::BridgePhase::recording;
    panel->applyShellState(shell);
    // Half a second passes the 0.3 s threshold, so the dots are already showing.
    advance(0.5);
    shooter.shoot(server, frame, *metrics, "connecting-" + suffix);

    // Connected: the live waveform follows the samples, a few frames.
    for (int k = 0; k < 4; ++k) {
        widget::BridgeRecordingPatch patch;
        patch.audioSamples = voiceSamples(0.4 * k);
        patch.isConnecting = false;
        panel->applyRecordingPatch(patch);
        advance(0.2);
        shooter.shoot(server, frame, *metrics, "recording-" + suffix + "-frame" + std::to_string(k + 1));
    }
    // Hovering the pill: the stop glyph.
    panel->recordingView().setHovered(true);
    advance(0.3);
    shooter.shoot(server, frame, *metrics, "recording-hover-" + suffix);
    // Hover is cleared and time advanced before loading, so the loading shot shows no hover.
    panel->recordingView().setHovered(false);
    advance(0.3);

    // Processing: the loading dots, caught mid-bounce.
    panel->setRecordingViewLoading(true);
    advance(0.45);
    shooter.shoot(server, frame, *metrics, "loading-" + suffix);

    // Back to idle, then tucked into its edge in edge-peek mode.
    panel->setRecordingViewLoading(false);
    shell.phase = widget::BridgePhase::idle;
    shell.widgetVisibilityMode = widget::WidgetVisibilityMode::edgePeek;
    panel->applyShellState(shell);
    advance(1);
    const ui::Rect tucked = panel->panel().frame();
    // A fixed 34 by 48 strip at the screen edge on the panel's side, taking only its vertical
    // position from the tucked frame.
    shooter.shoot(server, ui::Rect{placement == widget::WidgetPlacement::right ? 480.0 - 34 : 0.0, tucked.minY(), 34, 48},
                  *metrics, "edge-peek-" + suffix);
    // The panel is destroyed while the loop still exists, and the loop runs once more for any work
    // its teardown queued.
    panel.reset();
    loop.runUntilIdle();
}

} // namespace

// Each flag takes the following argument as its value. Any other argument, or a flag with nothing
// after it, prints usage and exits with 2.
int main(int argc, char** argv) {
    Shooter shooter;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            shooter.dir = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            // atof gives 0 for text that is not a number, and the check below rejects that.
            shooter.scale = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: widget_pictures --out DIR [--scale 4]\n");
            return 2;
        }
    }
    if (shooter.dir.empty() || shooter.scale <= 0) {
        std::fprintf(stderr, "usage: widget_pictures --out DIR [--scale 4]\n");
        return 2;
    }
    std::error_code ec;
    // A failure here is ignored. It shows up later as write errors in shoot, which set failed.
    std::filesystem::create_directories(shooter.dir, ec);
    for (auto mode : {widget::WidgetMode::everyday, widget::WidgetMode::pro}) {
        for (auto placement : {widget::WidgetPlacement::right, widget::WidgetPlacement::left}) {
            shootOne(shooter, mode, placement);
        }
    }
    // Exits with 1 if any write failed or nothing was written.
    return shooter.failed || shooter.written == 0 ? 1 : 0;
}
