// Times the X11 clipboard with large contents on $DISPLAY (bench/x11-clipboard.sh
// starts a private Xvfb): `xclip -o` reading what this process holds, and
// this process reading what `xclip -i` holds, both through INCR. Prints the
// median of each in milliseconds, and xclip's own start-up (a TARGETS read)
// for comparison.
#include "quenbry/platform/linux/X11Clipboard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using quenbry::platform::linuxos::X11Clipboard;
namespace pt = quenbry::platform::pasteboardtype;

namespace {

double millisecondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1 << 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::string work = argc > 3 ? argv[3] : "/tmp";
    std::string error;
    auto clipboard = X11Clipboard::open("", error);
    if (!clipboard) {
        std::fprintf(stderr, "x11_clipboard_roundtrip: %s\n", error.c_str());
        return 1;
    }
    std::string text(bytes, 'x');
    for (std::size_t i = 63; i < text.size(); i += 64) {
        text[i] = '\n';
    }
    const std::string file = work + "/clipboard.txt";
    std::vector<double> theyRead;
    std::vector<double> weRead;
    std::vector<double> startUp;
    for (int round = 0; round < rounds; ++round) {
        clipboard->clearContents();
        clipboard->setString(text, pt::string);
        bool ok = true;
        theyRead.push_back(millisecondsOf([&] {
            ok = std::system(("xclip -selection clipboard -o -t UTF8_STRING >" + file).c_str()) == 0;
        }));
        startUp.push_back(
            millisecondsOf([&] { ok = ok && std::system("xclip -selection clipboard -o -t TARGETS >/dev/null") == 0; }));
        // xclip -i stays in the background as the owner until the next take.
        ok = ok && std::system(("xclip -selection clipboard -i -t UTF8_STRING <" + file + " >/dev/null 2>&1").c_str()) == 0;
        while (ok && clipboard->ownsSelection()) {
        }
        std::optional<std::string> got;
        weRead.push_back(millisecondsOf([&] { got = clipboard->string(pt::string); }));
        if (!ok || got != text) {
            std::fprintf(stderr, "x11_clipboard_roundtrip: round %d did not carry the text intact\n", round);
            return 1;
        }
    }
    clipboard->clearContents(); // the last background xclip leaves
    std::printf("x11 clipboard, %zu bytes of text, median of %d:\n", bytes, rounds);
    std::printf("  xclip -o reading from this process  %.1f ms (xclip start-up alone: %.1f ms)\n", median(theyRead),
                median(startUp));
    std::printf("  this process reading from xclip -i  %.1f ms\n", median(weRead));
    return 0;
}
