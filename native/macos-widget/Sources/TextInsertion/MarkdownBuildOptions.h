#pragma once

#include <functional>
#include <string>

namespace quenbry::textinsertion {

// The rules on which the insertion engine's and the addon's rich-text
// builders differ. Everything else is shared.
struct MarkdownBuildOptions {
    using Logger = std::function<void(const std::string& line)>;

    enum class BaseFont {
        helveticaNeueOrSystem, // "Helvetica Neue" when installed, else the system font
        system,                // always the system font
    };
    // What a wanted bold (without italic) falls back to when the base
    // family has no such face.
    enum class BoldFallback {
        fontManager,    // the font manager's bold conversion of the base font
        boldSystemFont, // the bold system font at the base size
    };

    BaseFont baseFont = BaseFont::helveticaNeueOrSystem;
    BoldFallback boldFallback = BoldFallback::fontManager;
    // Ordered list numbers: ASCII digits only, or any numeric character.
    bool asciiOrderedNumbersOnly = false;
    // A plain line reaches the inline parser with its trailing carriage
    // return (the addon) or without it (the engine). The parser reads that
    // carriage return as the line's ending, so it is in neither the text nor
    // the HTML: both variants build CRLF text as they build LF text.
    bool keepCarriageReturnForInline = false;
    // Receives the builder's log lines; unset means no logging.
    Logger logger;

    static MarkdownBuildOptions engine() { return {}; }
    static MarkdownBuildOptions addon(Logger logger = {}) {
        MarkdownBuildOptions o;
        o.baseFont = BaseFont::system;
        o.boldFallback = BoldFallback::boldSystemFont;
        o.asciiOrderedNumbersOnly = true;
        o.keepCarriageReturnForInline = true;
        o.logger = std::move(logger);
        return o;
    }
};

} // namespace quenbry::textinsertion
