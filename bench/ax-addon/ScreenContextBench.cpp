// Screen-context capture on a simulated 2,000-element tree: time per capture
// and elements visited per second, for the default bounds (500 elements) and
// for bounds that let the walk visit the whole tree. The simulated desktop
// answers at once, so this measures the capture's own cost.
#include "AddonWorld.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quenbry::ax_tests;

// window > 40 groups > 49 static texts each, plus the focused field: 2,001 elements.
SimAXApplicationSpec twoThousandElements() {
    std::vector<SimAXElementSpec> groups;
    for (int g = 0; g < 40; ++g) {
        std::vector<SimAXElementSpec> rows;
        for (int i = 0; i < 49; ++i) {
            SimAXElementSpec text = element("t" + std::to_string(g) + "-" + std::to_string(i), "AXStaticText");
            text.value = "Row " + std::to_string(g) + "." + std::to_string(i) + " of a long  conversation\nabout the plan";
            rows.push_back(std::move(text));
        }
        groups.push_back(element("g" + std::to_string(g), "AXGroup", std::move(rows)));
    }
    groups.push_back(element("field", "AXTextArea"));
    SimAXApplicationSpec app;
    app.focus = "field";
    app.windows = {element("win", "AXWindow", std::move(groups))};
    return app;
}

void captureBench(benchmark::State& state, quenbry::ax::ScreenContextOptions options) {
    AddonWorld world;
    world.launch("com.example.Big", twoThousandElements());
    std::int64_t visited = 0;
    for (auto _ : state) {
        const auto result = world.capture(options);
        benchmark::DoNotOptimize(result);
        visited += result.nodesVisited;
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(visited), benchmark::Counter::kIsRate);
    state.counters["nodes"] = static_cast<double>(visited) / static_cast<double>(state.iterations());
}

void BM_CaptureDefaultBounds(benchmark::State& state) { captureBench(state, {}); }

void BM_CaptureWholeTree(benchmark::State& state) {
    quenbry::ax::ScreenContextOptions options;
    options.maxNodes = 5000;
    options.maxTotalChars = 1 << 30;
    options.includeTree = true;
    captureBench(state, options);
}

BENCHMARK(BM_CaptureDefaultBounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureWholeTree)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
