#pragma once

// The addon's debug log: silent unless QUENBRY_AX_DEBUG is set, then lines
// go to standard error and to ~/Library/Logs/quenbry_ax.log.

#include <string>

namespace quenbry::ax {

// Writes one line from a printf-style format. Configured on the first call
// in the process; safe from any thread.
void axLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs a line of the rich-text builder without the text it quotes: the
// line's counts stay, the " firstNN=..." part is cut off, so dictated text
// never reaches the log.
void axLogBuilderLine(const std::string& line);

// Whether the log is on ("QUENBRY_AX_DEBUG" set, not empty and not "0").
bool axLogEnabled();

} // namespace quenbry::ax
