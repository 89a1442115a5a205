#include "quenbry/text/RtfWriter.h"

#include "quenbry/text/Utf8.h"

#include <cmath>
#include <map>
#include <optional>

namespace quenbry::text {

namespace {

constexpr const char* kDefaultFamily = "Helvetica";
constexpr double kDefaultPointSize = 12;

long twips(double points) { return std::lround(points * 20); }

// Appends `text` escaped for an RTF body: control words for tabs and line
// separators, \uN with a hex fallback for everything outside ASCII (readers
// mishandle a literal fallback character right after \uN).
void appendEscaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        i += d.length;
        const char32_t cp = d.codePoint;
        if (cp == '\\' || cp == '{' || cp == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == '\t') {
            out += "\\tab ";
        } else if (cp == 0x2028) {
            out += "\\line ";
        } else if (cp < 0x20 || cp == 0x7F) {
            // Other control characters have no RTF meaning; drop them.
        } else if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else {
            const auto unit = [&](unsigned value) {
                out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(value))) + "\\'3f";
            };
            if (cp > 0xFFFF) {
                const char32_t v = cp - 0x10000;
                unit(0xD800 + (v >> 10));
                unit(0xDC00 + (v & 0x3FF));
            } else {
                unit(cp);
            }
        }
    }
}

// Field instructions quote the URL; quotes and backslashes inside it are escaped.
std::string fieldUrl(std::string_view url) {
    std::string quoted;
    for (char c : url) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    std::string out;
    appendEscaped(out, quoted);
    return out;
}

struct CharState {
    int font = 0;
    long halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
};

class Writer {
public:
    explicit Writer(const AttributedString& text) : text_(text) {}

    std::string run() {
        collectTables();
        std::string body;
        writeBody(body);
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n";
        writeFontTable(out);
        writeListTables(out);
        out += "\\f0\\fs24\n";
        out += body;
        out += "}";
        return out;
    }

private:
    int fontIndex(const std::optional<platform::Font>& font) {
        const std::string family = font ? font->family : kDefaultFamily;
        const auto [it, inserted] = fontIndex_.try_emplace(family, static_cast<int>(fonts_.size()));
        if (inserted) {
            fonts_.push_back({family, font && font->isMonospaced()});
        }
        return it->second;
    }

    static const TextList* listOf(const TextAttributes& a) {
        if (!a.paragraphStyle || a.paragraphStyle->textLists.empty()) {
            return nullptr;
        }
        return a.paragraphStyle->textLists.front().get();
    }

    void collectTables() {
        fontIndex(text_.runs().empty() ? std::nullopt : text_.runs().front().attributes.font);
        for (const auto& run : text_.runs()) {
            fontIndex(run.attributes.font);
            if (const TextList* list = listOf(run.attributes)) {
                if (listIndex_.try_emplace(list, static_cast<int>(lists_.size()) + 1).second) {
                    lists_.push_back(list);
                }
            }
        }
    }

    void writeFontTable(std::string& out) const {
        out += "{\\fonttbl";
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            out += "{\\f" + std::to_string(i) + (fonts_[i].mono ? "\\fmodern" : "\\fswiss") + "\\fcharset0 ";
            appendEscaped(out, fonts_[i].family);
            out += ";}";
        }
        out += "}\n";
    }

    void writeListTables(std::string& out) const {
        if (lists_.empty()) {
            return;
        }
        out += "{\\*\\listtable";
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            const TextList& list = *lists_[i];
            const std::string id = std::to_string(i + 1);
            out += "{\\list\\listtemplateid" + id + "\\listhybrid{\\listlevel";
            if (list.isOrdered()) {
                // \levelnumbers points at the placeholder \'00 (level 1's number) in \leveltext.
                out += "\\levelnfc0\\levelnfcn0\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" +
                       std::to_string(list.startingItemNumber()) +
                       "\\levelspace360\\levelindent0{\\*\\levelmarker \\{decimal\\}.}"
                       "{\\leveltext\\leveltemplateid" + std::to_string(100 + i) +
                       "\\'02\\'00.;}{\\levelnumbers\\'01;}";
            } else {
                out += "\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1"
                       "\\levelspace360\\levelindent0{\\*\\levelmarker \\{disc\\}}"
                       "{\\leveltext\\leveltemplateid" + std::to_string(100 + i) +
                       "\\'01\\u8226\\'3f;}{\\levelnumbers;}";
            }
            out += "\\fi-480\\li480\\lin480 }{\\listname ;}\\listid" + id + "}";
        }
        out += "}\n{\\*\\listoverridetable";
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            out += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
        }
        out += "}\n";
    }

    void applyState(std::string& out, const TextAttributes& a) {
        CharState next;
        next.font = fontIndex(a.font);
        next.halfPoints = std::lround((a.font ? a.font->pointSize : kDefaultPointSize) * 2);
        next.bold = a.font && a.font->isBold();
        next.italic = a.font && a.font->isItalic();
        next.underline = a.underlineStyle != 0;
        next.strike = a.strikethroughStyle != 0;
        std::string words;
        if (next.font != state_.font) words += "\\f" + std::to_string(next.font);
        if (next.halfPoints != state_.halfPoints) words += "\\fs" + std::to_string(next.halfPoints);
        if (next.bold != state_.bold) words += next.bold ? "\\b" : "\\b0";
        if (next.italic != state_.italic) words += next.italic ? "\\i" : "\\i0";
        if (next.underline != state_.underline) words += next.underline ? "\\ul" : "\\ulnone";
        if (next.strike != state_.strike) words += next.strike ? "\\strike" : "\\strike0";
        if (!words.empty()) {
            out += words + " ";
        }
        state_ = next;
    }

    void writeParagraphProperties(std::string& out, const TextAttributes& a, const TextList* list) const {
        out += "\\pard";
        if (a.paragraphStyle) {
            const ParagraphStyle& p = *a.paragraphStyle;
            for (const TextTab& tab : p.tabStops) {
                if (tab.alignment == TextTab::Alignment::right) out += "\\tqr";
                if (tab.alignment == TextTab::Alignment::center) out += "\\tqc";
                out += "\\tx" + std::to_string(twips(tab.location));
            }
            out += "\\li" + std::to_string(twips(p.headIndent)) + "\\fi" +
                   std::to_string(twips(p.firstLineHeadIndent - p.headIndent));
        }
        if (list) {
            out += "\\ls" + std::to_string(listIndex_.at(list)) + "\\ilvl0";
        }
        out += "\\sa0 ";
    }

    void writeBody(std::string& out) {
        const std::string_view all = text_.string();
        std::map<const TextList*, int> counters;
        for (const AttributedString::Range& para : text_.paragraphRanges()) {
            const TextAttributes& first = text_.attributesAt(para.start);
            const TextList* list = listOf(first);
            writeParagraphProperties(out, first, list);

            std::size_t contentStart = para.start;
            std::size_t contentEnd = para.end();
            while (contentEnd > contentStart && (all[contentEnd - 1] == '\n' || all[contentEnd - 1] == '\r')) {
                --contentEnd;
            }
            if (contentEnd >= contentStart + 3 && all.compare(contentEnd - 3, 3, "\xE2\x80\xA9") == 0) {
                contentEnd -= 3;
            }
            if (list) {
                auto [it, inserted] = counters.try_emplace(list, list->startingItemNumber());
                const int number = inserted ? it->second : ++it->second;
                const std::string marker = list->marker(number);
                const std::string prefix = "\t" + marker + "\t";
                if (all.substr(contentStart, contentEnd - contentStart).starts_with(prefix)) {
                    contentStart += prefix.size();
                }
                applyState(out, first);
                out += "{\\listtext\\tab ";
                appendEscaped(out, marker);
                out += "\\tab }";
            }
            writeSpan(out, contentStart, contentEnd);
            out += "\\par\n";
        }
    }

    // Writes the characters in [start, end) of one paragraph, run by run,
    // grouping consecutive runs with the same link into one field.
    void writeSpan(std::string& out, std::size_t start, std::size_t end) {
        const std::string_view all = text_.string();
        bool inField = false;
        std::string openLink;
        CharState outside;
        const auto closeField = [&] {
            if (inField) {
                out += "}}";
                state_ = outside;
                inField = false;
            }
        };
        const auto& runs = text_.runs();
        while (runCursor_ < runs.size() && runs[runCursor_].start + runs[runCursor_].length <= start) {
            ++runCursor_;
        }
        for (std::size_t i = runCursor_; i < runs.size() && runs[i].start < end; ++i) {
            const auto& run = runs[i];
            const std::size_t a = std::max(start, run.start);
            const std::size_t b = std::min(end, run.start + run.length);
            if (a >= b) {
                continue;
            }
            const bool linked = run.attributes.link.has_value();
            if (linked != inField || (linked && *run.attributes.link != openLink)) {
                closeField();
                if (linked) {
                    outside = state_;
                    out += "{\\field{\\*\\fldinst{HYPERLINK \"" + fieldUrl(*run.attributes.link) + "\"}}{\\fldrslt ";
                    openLink = *run.attributes.link;
                    inField = true;
                }
            }
            applyState(out, run.attributes);
            appendEscaped(out, all.substr(a, b - a));
        }
        closeField();
    }

    struct FontEntry {
        std::string family;
        bool mono;
    };

    const AttributedString& text_;
    std::vector<FontEntry> fonts_;
    std::map<std::string, int> fontIndex_;
    std::vector<const TextList*> lists_;
    std::map<const TextList*, int> listIndex_;
    CharState state_;
    std::size_t runCursor_ = 0;
};

} // namespace

std::string RtfWriter::write(const AttributedString& text) { return Writer(text).run(); }

} // namespace quenbry::text
