// Renders the gallery's windows to PNG files at chosen moments on a manual
// clock, headless:
//   quenbry_ui_gallery --out DIR [--scale 2] [--times 0,0.15,0.6] [--fixed-metrics]
// writes DIR/gallery-<ms>.png (the whole region over a light backdrop) and
// DIR/<window>-<ms>.png for each window.
#include "GalleryScene.h"

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/render/Renderer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace quenbry;

namespace {

// The defaults match the usage text: current directory, scale 2 and three sample times.
struct Options {
    std::string out = ".";
    double scale = 2;
    std::vector<double> times{0, 0.15, 0.6};
    bool fixedMetrics = false;
};

// Returns false for an unknown argument or for a value flag given last with no value. atof turns
// text it cannot parse into 0, so a bad scale fails the check below and a bad time becomes time 0.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) {
            o.out = argv[++i];
        } else if (arg == "--scale" && hasValue) {
            o.scale = std::atof(argv[++i]);
        } else if (arg == "--times" && hasValue) {
            o.times.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) {
                o.times.push_back(std::atof(item.c_str()));
            }
        } else if (arg == "--fixed-metrics") {
            o.fixedMetrics = true;
        } else {
            return false;
        }
    }
    // An empty --times value yields no items and is rejected here.
    return o.scale > 0 && !o.times.empty();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: quenbry_ui_gallery --out DIR [--scale S] [--times t1,t2,...] [--fixed-metrics]\n");
        return 2;
    }
    // --fixed-metrics replaces Pango text measurement with FixedFontMetrics. One object is shared
    // by the context and the renderer, so layout and drawing measure text the same way.
    std::shared_ptr<const ui::FontMetrics> metrics;
    if (options.fixedMetrics) {
        metrics = std::make_shared<ui::FixedFontMetrics>();
    } else {
        metrics = std::make_shared<ui::render::PangoTextMetrics>();
    }
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    ui::Context context(loop, metrics);
    ui::WindowServer server(context);
    // The single screen carries the requested scale.
    server.setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, options.scale, "Gallery"}});
    const auto gallery = ui::gallery::makeGallery(server);
    ui::render::Renderer renderer(*metrics);
    double now = 0;
    for (double t : options.times) {
        // The manual clock only moves forward, so times are meant to ascend. A time earlier than
        // the last one renders at the current clock but is named after its own value.
        if (t > now) {
            clock.advance(runtime::Seconds(t - now));
            now = t;
        }
        // Milliseconds are rounded to the nearest whole number; e.g. 0.15 gives "150", so the
        // files are gallery-150.png, pill-150.png and so on.
        const std::string stamp = std::to_string(static_cast<int>(t * 1000 + 0.5));
        std::string error;
        const auto whole = renderer.renderRegion(server, gallery.region, options.scale, ui::Color::rgb255(236, 238, 242));
        // The first failed write ends the run with status 1; images already written stay on disk.
        if (!ui::render::writePng(whole, options.out + "/gallery-" + stamp + ".png", error)) {
            std::fprintf(stderr, "[gallery] %s\n", error.c_str());
            return 1;
        }
        for (const auto& w : {gallery.pill.window, gallery.card, gallery.shapes}) {
            if (!ui::render::writePng(renderer.renderWindow(*w, options.scale), options.out + "/" + w->name() + "-" + stamp + ".png",
                                      error)) {
                std::fprintf(stderr, "[gallery] %s\n", error.c_str());
                return 1;
            }
        }
    }
    return 0;
}
