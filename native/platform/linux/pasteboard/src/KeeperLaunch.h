#pragma once

#include "quenbry/platform/Pasteboard.h"

#include <chrono>
#include <string>

namespace quenbry::platform::linuxos {

// Where no clipboard manager runs (a bare window manager), what a program
// leaves on the clipboard would go with it. It hands the item instead to
// quenbry-clipboard-keeper, a small process of its own (found beside the
// program, or in bin/ beside the module that holds this code) that owns
// CLIPBOARD and serves the item until another client copies, then exits.
// `keeperPath` empty: found as said. True once the keeper owns the
// clipboard; otherwise false with `why`. Waits at most `timeout`.
// The keeper takes the selection at `acquiredAt`, the server time this
// process took it: if anyone copied since, the keeper fails and that copy
// stays the clipboard.
bool handToKeeper(const std::string& displayName, const std::string& keeperPath, const PasteboardItem& item,
                  unsigned long acquiredAt, std::chrono::milliseconds timeout, std::string& why);

} // namespace quenbry::platform::linuxos
