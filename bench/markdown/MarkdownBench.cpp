// Build, HTML and RTF throughput on 1 MB of Markdown: a realistic mix and
// inputs that are pathological for naive parsers. Time per iteration should
// grow linearly with the size argument.
#include "InlineMarkdownParser.h"
#include "MarkdownAttributedBuilder.h"
#include "quenbry/platform/sim/SimFontCatalog.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

using quenbry::platform::sim::SimFontCatalog;
using quenbry::textinsertion::kInlineCmarkLimit;
using quenbry::textinsertion::MarkdownAttributedBuilder;

std::string repeatTo(std::size_t size, const std::string& unit) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    return out;
}

const std::string kMixed = "# Notes from the meeting\n"
                           "We agreed on **three** things, with *some* caveats and a [link](https://example.com/x).\n"
                           "1. ship the `build` on Friday\n2. write ~~less~~ more tests\n3. <u>celebrate</u>\n"
                           "- caf\xC3\xA9 and \xE6\x97\xA5\xE6\x9C\xAC\n- snake_case_names stay as they are\n"
                           "```\nlet x = a * b * c;\n```\n"
                           "Plain closing line with 5 * 3 = 15 and a_b_c.\n";

std::string input(int kind, std::size_t size) {
    switch (kind) {
    case 0: return repeatTo(size, kMixed);
    case 1: return repeatTo(size, "*");
    case 2: return repeatTo(size, "[");
    case 3: return repeatTo(size, "<u>");
    case 4: return repeatTo(size, "*a _b [c](d ");
    case 5: return repeatTo(size, "- item\n");
    // The worst input known for cmark-gfm 0.29.0.gfm.6 (quadratic in a
    // paragraph), as lines just under the size it is given and as one line.
    case 6: return repeatTo(size, repeatTo(kInlineCmarkLimit - 6, "![[]()") + "\n");
    default: return repeatTo(size, "![[]()");
    }
}

const char* const kNames[] = {"mixed", "stars", "brackets", "utags", "openers", "list", "images-lines", "images"};

void BM_Build(benchmark::State& state) {
    const auto fonts = SimFontCatalog::standard(false);
    const std::string text = input(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        auto payload = MarkdownAttributedBuilder::build(text, fonts);
        benchmark::DoNotOptimize(payload);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_BuildHtmlRtf(benchmark::State& state) {
    const auto fonts = SimFontCatalog::standard(false);
    const std::string text = input(0, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto payload = MarkdownAttributedBuilder::build(text, fonts);
        auto html = MarkdownAttributedBuilder::semanticHTML(payload.attributed);
        auto rtf = MarkdownAttributedBuilder::rtfData(payload.attributed, fonts);
        benchmark::DoNotOptimize(html);
        benchmark::DoNotOptimize(rtf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

constexpr int64_t kMB = 1 << 20;

} // namespace

BENCHMARK(BM_Build)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {kMB / 4, kMB}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHtmlRtf)->Arg(kMB / 4)->Arg(kMB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
