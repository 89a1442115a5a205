// Types its standard input into the focused X window through the X11
// keyboard backend and exits once the client has had time to read every key: the
// typist of scripts/bench.d/x11-typing.
#include "quenbry/platform/linux/X11Keyboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main() {
    using namespace quenbry;
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    std::string error;
    auto keyboard = platform::linuxos::X11Keyboard::open(loop, "", error);
    if (!keyboard) {
        std::fprintf(stderr, "x11_type: %s\n", error.c_str());
        return 1;
    }
    keyboard->type(text);
    // Closing the keyboard gives the spare keycodes back at once; a client
    // still working through its queue would then read the new map. Exit
    // only once it has had the time the keyboard itself would give it.
    keyboard->whenPosted([&] { loop.after(runtime::Seconds(1.5), [&] { loop.quit(); }); });
    loop.run();
    return 0;
}
