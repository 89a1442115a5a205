// quenbry-clipboard-keeper: owns CLIPBOARD on behalf of a program that has
// exited, serving the item it was handed until another client copies. Run by
// the X11 clipboard (KeeperLaunch.cpp) with a socket as standard input and
// output: it reads the item until end of input, answers one byte ('1': the
// clipboard is ours, '0': not), then lets go of the socket.
//   quenbry-clipboard-keeper <display name, empty for $DISPLAY> <server time>
// It takes the selection at the server time the handing program took it, so
// that a copy anyone made since stays the clipboard.
#include "KeeperFrames.h"
#include "SelectionOwner.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace quenbry::platform;
using namespace quenbry::platform::linuxos;

namespace {

// Larger items than this are not kept (a program never hands over more than
// it could hold itself; this bounds what a confused caller can make us keep).
constexpr std::size_t kMaxBytes = std::size_t(1) << 30;

void answer(char byte) {
    (void)!write(STDOUT_FILENO, &byte, 1);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

std::string readAll() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxBytes) {
            return n == 0 ? bytes : std::string();
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

int main(int argc, char** argv) {
    unsigned long at = 0;
    const std::string_view time = argc == 3 ? argv[2] : "";
    if (argc != 3 || std::from_chars(time.data(), time.data() + time.size(), at).ptr != time.data() + time.size() ||
        time.empty()) {
        std::fprintf(stderr, "usage: quenbry-clipboard-keeper <display> <server time>\n");
        return 2;
    }
    // The launcher reaps this first process at once; the keeper serves on
    // from a child in a session of its own, which no terminal's signals reach.
    const pid_t child = fork();
    if (child != 0) {
        return child < 0 ? 1 : 0;
    }
    setsid();
    std::signal(SIGPIPE, SIG_IGN);
    const auto item = keeper::decodeItem(readAll());
    if (!item) {
        answer('0');
        return 1;
    }
    std::string error;
    auto owner = SelectionOwner::start(argv[1], error);
    if (!owner) {
        answer('0');
        return 1;
    }
    owner->take(at);
    if (!owner->append({*item}, {})) {
        answer('0');
        return 1;
    }
    answer('1');
    owner->waitUntilReleased();
    return 0;
}
