// Line recognisers of the block structure: list items, headings, code fences.
#include "MarkdownAttributedBuilder.h"
#include "UnicodeClasses.h"
#include "quenbry/text/Utf8.h"

namespace quenbry::textinsertion {

namespace {

namespace utf8 = text::utf8;

// The carriage returns that end a line belong to its ending, however many
// ("\r\r\n" comes from CRLF text converted once more).
std::string_view withoutCarriageReturn(std::string_view line) {
    // Example: "- a\r\r" becomes "- a"; a line of carriage returns only becomes empty, and every
    // recogniser below then reports no match.
    while (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Counts spaces only, so a tab-indented line starts at its tab, which no recogniser below accepts.
std::size_t leadingSpaces(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ') {
        ++n;
    }
    return n;
}

bool isNewline(char32_t cp) { return cp == '\n' || cp == '\r' || cp == 0x85 || cp == 0x2028 || cp == 0x2029; }

// Trims white space (space separators and tab), and newlines too when asked.
std::string trimmed(std::string_view s, bool newlines) {
    // Tab always trims, and other characters trim when unicode::isWhitespace accepts them. With
    // newlines true, every isNewline character, vertical tab and form feed trims as well;
    // otherwise LF, CR, vertical tab and form feed never do.
    const auto trims = [&](char32_t cp) {
        if (newlines && (isNewline(cp) || cp == '\v' || cp == '\f')) return true;
        return cp == '\t' || (cp != '\n' && cp != '\r' && cp != '\v' && cp != '\f' && unicode::isWhitespace(cp));
    };
    std::size_t start = 0;
    while (start < s.size()) {
        const auto d = utf8::decode(s, start);
        if (!trims(d.codePoint)) break;
        start += d.length;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of the last code
        // point, so a multi-byte character is decoded whole and not from its middle.
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
        if (!trims(utf8::decode(s, begin).codePoint)) break;
        end = begin;
    }
    return std::string(s.substr(start, end - start));
}

} // namespace

// Example: "  12. Buy milk" gives ("ol", "Buy milk"). "-x", "- " and "    - x" (four spaces) give
// nothing.
std::optional<std::pair<std::string, std::string>>
MarkdownAttributedBuilder::listMarker(std::string_view rawLine, const MarkdownBuildOptions& options) {
    const std::string_view line = withoutCarriageReturn(rawLine);
    const std::size_t spaces = leadingSpaces(line);
    if (line.empty() || spaces > 3) {
        return std::nullopt;
    }
    std::size_t i = spaces;
    std::string type;
    if (i < line.size() && (line[i] == '*' || line[i] == '-' || line[i] == '+')) {
        type = "ul";
        ++i;
    } else {
        const std::size_t digitsStart = i;
        while (i < line.size()) {
            const auto d = utf8::decode(line, i);
            // The engine variant counts any character that unicode::isNumeric accepts as a digit;
            // the addon counts only '0' to '9'. There is no limit on the number of digits.
            const bool numeric = options.asciiOrderedNumbersOnly ? (d.codePoint >= '0' && d.codePoint <= '9')
                                                                 : unicode::isNumeric(d.codePoint);
            if (!numeric) break;
            i += d.length;
        }
        // At least one digit must be followed by '.' or ')'. For example, "3)" is a marker, but
        // "3:" and a lone "." are not.
        if (i == digitsStart || i >= line.size() || (line[i] != '.' && line[i] != ')')) {
            return std::nullopt;
        }
        type = "ol";
        ++i;
    }
    if (i >= line.size() || !isBlank(line[i])) {
        return std::nullopt;
    }
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    std::string content = trimmed(line.substr(i), false);
    if (content.empty()) {
        return std::nullopt;
    }
    return std::make_pair(std::move(type), std::move(content));
}

// Example: "## Title" gives (2, "Title"). "#Title" and seven hash signs give nothing. Closing
// signs stay, so "## A ##" gives (2, "A ##").
std::optional<std::pair<int, std::string>> MarkdownAttributedBuilder::headingComponents(std::string_view rawLine) {
    const std::string_view line = withoutCarriageReturn(rawLine);
    const std::size_t spaces = leadingSpaces(line);
    if (spaces > 3) {
        return std::nullopt;
    }
    std::size_t i = spaces;
    while (i < line.size() && line[i] == '#') {
        ++i;
    }
    const int level = static_cast<int>(i - spaces);
    if (level < 1 || level > 6 || i >= line.size() || !isBlank(line[i])) {
        return std::nullopt;
    }
    // Unlike list content, the heading text also loses newlines, vertical tab and form feed at
    // either end.
    std::string content = trimmed(line.substr(i), true);
    if (content.empty()) {
        return std::nullopt;
    }
    return std::make_pair(level, std::move(content));
}

std::optional<std::pair<int, char>> MarkdownAttributedBuilder::fenceOpening(std::string_view rawLine) {
    const std::string_view line = withoutCarriageReturn(rawLine);
    const std::size_t spaces = leadingSpaces(line);
    if (spaces > 3 || spaces >= line.size() || (line[spaces] != '`' && line[spaces] != '~')) {
        return std::nullopt;
    }
    const char fence = line[spaces];
    std::size_t i = spaces;
    while (i < line.size() && line[i] == fence) {
        ++i;
    }
    const int length = static_cast<int>(i - spaces);
    // A backtick fence fails when a backtick follows anywhere on the line, as in "```a`b". A tilde
    // fence accepts any text after its run.
    if (length < 3 || (fence == '`' && line.substr(i).find('`') != std::string_view::npos)) {
        return std::nullopt;
    }
    return std::make_pair(length, fence);
}

// Example: after a fence of four backticks, "```" does not close it but "`````  " does. "```` x"
// does not, since only blanks may follow the run.
bool MarkdownAttributedBuilder::isFenceClosing(std::string_view rawLine, int fenceLen, char fenceChar) {
    const std::string_view line = withoutCarriageReturn(rawLine);
    const std::size_t spaces = leadingSpaces(line);
    if (line.empty() || spaces > 3) {
        return false;
    }
    std::size_t i = spaces;
    while (i < line.size() && line[i] == fenceChar) {
        ++i;
    }
    // The second test stops a line with no fence characters from closing when fenceLen is zero or
    // less.
    if (static_cast<int>(i - spaces) < fenceLen || i == spaces) {
        return false;
    }
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    return i == line.size();
}

} // namespace quenbry::textinsertion
