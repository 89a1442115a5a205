#pragma once

#include <functional>

namespace quenbry::runtime {

// What a program says when it must end at once because something it cannot
// do without went away (its display connection), from whichever thread
// finds out: its result line, say, so that whoever reads its output still
// gets one. Set by the program before it starts its work; said at most once.
void setLastWords(std::function<void()> words);
// Says the last words, if any, once: later calls do nothing. The caller
// then ends the process.
void sayLastWords();

} // namespace quenbry::runtime
