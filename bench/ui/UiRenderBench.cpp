// One frame of the recording pill (200 x 44 points, shadow, gradient, ring,
// 40 animated bars) at scale 2, as a presenter draws it while it animates:
// presentation values at the current time, then cairo into a fresh surface.
#include "GalleryScene.h"

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/render/Renderer.h"

#include <benchmark/benchmark.h>

using namespace quenbry;

namespace {

// The pill on a manual clock, with a renderer.
struct PillWorld {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    std::shared_ptr<ui::FixedFontMetrics> metrics = std::make_shared<ui::FixedFontMetrics>();
    ui::Context context{loop, metrics};
    ui::WindowServer server{context};
    ui::gallery::WaveformPill pill = ui::gallery::makeWaveformPill(server, {0, 0});
    ui::render::Renderer renderer{*metrics};
};

} // namespace

static void BM_RenderPillFrameAtScale2(benchmark::State& state) {
    PillWorld world;
    auto& clock = world.clock;
    auto& renderer = world.renderer;
    auto& pill = world.pill;
    for (auto _ : state) {
        clock.advance(runtime::Seconds(1.0 / 60)); // the next frame's time
        auto image = renderer.renderWindow(*pill.window, 2);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetLabel("224x68 pt window (200x44 pill), 448x136 px");
}
BENCHMARK(BM_RenderPillFrameAtScale2)->Unit(benchmark::kMicrosecond);

// The same frame drawn into a surface kept from frame to frame, as the X11
// presenter does.
static void BM_DrawPillFrameIntoKeptSurface(benchmark::State& state) {
    PillWorld world;
    auto& clock = world.clock;
    auto& renderer = world.renderer;
    auto& pill = world.pill;
    const ui::Rect frame = pill.window->frame();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(frame.width() * 2),
                                                          static_cast<int>(frame.height() * 2));
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        clock.advance(runtime::Seconds(1.0 / 60));
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        renderer.drawWindow(cr, *pill.window, 2);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_DrawPillFrameIntoKeptSurface)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
