#pragma once

namespace quenbry::platform::linuxos {

// Replaces Xlib's fatal I/O error handler for the whole process (once): a
// display connection that breaks (the X server ended or closed it) ends the
// process with one line on stderr, "[X11] the X display went away: <reason>",
// after the program's last words (runtime/LastWords.h), with status 1. Xlib
// offers no way back from a broken connection; its own handler prints two
// lines and calls exit(), which runs static destructors while the
// process's other threads still run.
void installDisplayLossHandler();

} // namespace quenbry::platform::linuxos
