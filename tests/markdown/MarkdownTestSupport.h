#pragma once

#include "MarkdownAttributedBuilder.h"
#include "quenbry/platform/sim/SimFontCatalog.h"

#include <string>

namespace quenbry::textinsertion::testing {

// The HTML body between <body> and </body>.
inline std::string bodyOf(const std::string& html) {
    const std::string open = "<body>";
    const auto start = html.find(open);
    const auto end = html.rfind("</body>");
    if (start == std::string::npos || end == std::string::npos) {
        return "<no body>";
    }
    return html.substr(start + open.size(), end - start - open.size());
}

struct ToolResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs `command` with `input` in a temporary file whose path replaces "{}".
ToolResult runOnFile(const std::string& command, const std::string& input, const std::string& suffix);

} // namespace quenbry::textinsertion::testing
