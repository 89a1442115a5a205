#pragma once

#include <functional>

namespace quenbry::textdrop {

// On a desktop where the clipboard leaves with the process that put it there
// (Wayland), textdrop's work runs in a child process that stays, after it has
// answered, to serve what it left on the clipboard (the user's clipboard put
// back after a paste, or the text when there was no field); this process
// exits with the child's status as soon as the child has answered. `work`
// gets the function to call once its answer is printed: the child then lets
// go of the caller's standard streams. Without a child (fork fails) the work
// runs here.
using Answered = std::function<void(int status)>;
int runKeepingTheClipboard(const std::function<int(const Answered& answered)>& work);

} // namespace quenbry::textdrop
