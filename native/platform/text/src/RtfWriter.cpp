#include "quenbry/text/RtfWriter.h"

#include "quenbry/text/Utf8.h"

#include <algorithm>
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

// Field instructions quote the URL. A double quote in it is percent-encoded
// (%22 means the same in a URL): escaped with a backslash, some readers keep
// the backslash in the address and others cut the address there. A
// backslash is escaped for the instruction's own syntax.
std::string fieldUrl(std::string_view url) {
    std::string quoted;
    for (char c : url) {
        if (c == '"') {
            quoted += "%22";
            continue;
        }
        if (c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    std::string out;
    appendEscaped(out, quoted);
    return out;
}

// The RGB of the link colour: the usual hyperlink blue (#0000EE), entry 1
// of the colour table.
constexpr int kLinkColor[3] = {0, 0, 238};
// The stylesheet number of the link character style.
constexpr int kLinkStyle = 10;

struct CharState {
    int font = 0;
    long halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int color = 0; // 0 = the reader's automatic colour, 1 = the link colour
};

// Where a list paragraph puts its marker and its text, in points from the
// leading margin. The styled text carries the marker as "\t" marker "\t"
// after a first-line indent with tab stops (the platform's text-list model);
// RTF readers that number lists themselves place the number at the first
// line's indent and the text at the list tab, so the writer turns the first
// into the second: first line at the marker, hanging indent at the text.
struct ListGeometry {
    double markerAt = 0;
    double textAt = 0;
    bool operator==(const ListGeometry&) const = default;
};

ListGeometry listGeometry(const ParagraphStyle& p, bool leadingTab) {
    ListGeometry g;
    g.markerAt = p.firstLineHeadIndent;
    if (leadingTab) {
        for (const TextTab& tab : p.tabStops) {
            if (tab.location > p.firstLineHeadIndent) {
                g.markerAt = tab.location;
                break;
            }
        }
    }
    g.textAt = std::max(p.headIndent, g.markerAt);
    return g;
}

class Writer {
public:
    explicit Writer(const AttributedString& text) : text_(text) {}

    std::string run() {
        collectTables();
        std::string body;
        writeBody(body);
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n";
        writeFontTable(out);
        if (hasLinks_) {
            out += "{\\colortbl;\\red" + std::to_string(kLinkColor[0]) + "\\green" + std::to_string(kLinkColor[1]) +
                   "\\blue" + std::to_string(kLinkColor[2]) + ";}\n";
            // A "Hyperlink" character style, as word processors write it:
            // readers that take a list number's look from the end of its
            // paragraph then leave the number plain after a trailing link.
            out += "{\\stylesheet{\\s0 Normal;}{\\*\\cs" + std::to_string(kLinkStyle) +
                   "\\additive\\ul\\cf1 Hyperlink;}}\n";
        }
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

    CharState stateOf(const TextAttributes& a, bool linkLook) {
        CharState s;
        s.font = fontIndex(a.font);
        s.halfPoints = std::lround((a.font ? a.font->pointSize : kDefaultPointSize) * 2);
        s.bold = a.font && a.font->isBold();
        s.italic = a.font && a.font->isItalic();
        s.underline = a.underlineStyle != 0 || linkLook;
        s.strike = a.strikethroughStyle != 0;
        s.color = linkLook ? 1 : 0;
        return s;
    }

    // A paragraph's text without its terminator.
    AttributedString::Range contentOf(const AttributedString::Range& para) const {
        const std::string_view all = text_.string();
        std::size_t end = para.end();
        while (end > para.start && (all[end - 1] == '\n' || all[end - 1] == '\r')) {
            --end;
        }
        if (end >= para.start + 3 && all.compare(end - 3, 3, "\xE2\x80\xA9") == 0) {
            end -= 3;
        }
        return {para.start, end - para.start};
    }

    void collectTables() {
        fontIndex(text_.runs().empty() ? std::nullopt : text_.runs().front().attributes.font);
        for (const auto& run : text_.runs()) {
            fontIndex(run.attributes.font);
            hasLinks_ = hasLinks_ || run.attributes.link.has_value();
        }
        // Lists in order of first use; each level definition takes the
        // geometry and the marker font of the list's first paragraph.
        const std::string_view all = text_.string();
        for (const auto& para : text_.paragraphRanges()) {
            const TextAttributes& first = text_.attributesAt(para.start);
            const TextList* list = listOf(first);
            if (list && listIndex_.try_emplace(list, static_cast<int>(lists_.size()) + 1).second) {
                const bool leadingTab = all[para.start] == '\t';
                lists_.push_back({list, listGeometry(*first.paragraphStyle, leadingTab), stateOf(first, false)});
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

    static std::string indentWords(const ListGeometry& g) {
        return "\\fi" + std::to_string(twips(g.markerAt - g.textAt)) + "\\li" + std::to_string(twips(g.textAt));
    }

    void writeListTables(std::string& out) const {
        if (lists_.empty()) {
            return;
        }
        out += "{\\*\\listtable";
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            const TextList& list = *lists_[i].list;
            const ListGeometry& g = lists_[i].geometry;
            const CharState& marker = lists_[i].markerState;
            const std::string id = std::to_string(i + 1);
            out += "{\\list\\listtemplateid" + id + "\\listhybrid{\\listlevel";
            if (list.isOrdered()) {
                // \levelnumbers points at the placeholder \'00 (level 1's number) in \leveltext.
                out += "\\levelnfc0\\levelnfcn0\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat" +
                       std::to_string(list.startingItemNumber()) +
                       "\\levelspace0\\levelindent0{\\*\\levelmarker \\{decimal\\}.}"
                       "{\\leveltext\\leveltemplateid" + std::to_string(100 + i) +
                       "\\'02\\'00.;}{\\levelnumbers\\'01;}";
            } else {
                out += "\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1"
                       "\\levelspace0\\levelindent0{\\*\\levelmarker \\{disc\\}}"
                       "{\\leveltext\\leveltemplateid" + std::to_string(100 + i) +
                       "\\'01\\u8226\\'3f;}{\\levelnumbers;}";
            }
            // The marker's own look (plain, in the marker font), then the
            // same indents and list tab as the paragraphs.
            out += "\\f" + std::to_string(marker.font) + "\\fs" + std::to_string(marker.halfPoints) +
                   "\\b0\\i0\\ulnone\\strike0\\cf0" + indentWords(g) + "\\lin" + std::to_string(twips(g.textAt)) +
                   "\\jclisttab\\tx" + std::to_string(twips(g.textAt)) + " }{\\listname ;}\\listid" + id + "}";
        }
        out += "}\n{\\*\\listoverridetable";
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            out += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
        }
        out += "}\n";
    }

    // The words that take the current state to `next`; with `all`, every
    // property is stated even where it already holds.
    static std::string stateWords(const CharState& from, const CharState& next, bool all) {
        std::string words;
        if (next.color == 1 && (all || from.color != 1)) words += "\\cs" + std::to_string(kLinkStyle);
        if (all || next.font != from.font) words += "\\f" + std::to_string(next.font);
        if (all || next.halfPoints != from.halfPoints) words += "\\fs" + std::to_string(next.halfPoints);
        if (all ? next.bold : next.bold != from.bold) words += next.bold ? "\\b" : "\\b0";
        if (all ? next.italic : next.italic != from.italic) words += next.italic ? "\\i" : "\\i0";
        if (all ? next.underline : next.underline != from.underline) words += next.underline ? "\\ul" : "\\ulnone";
        if (all ? next.strike : next.strike != from.strike) words += next.strike ? "\\strike" : "\\strike0";
        if (all ? next.color != 0 : next.color != from.color) words += "\\cf" + std::to_string(next.color);
        return words;
    }

    void applyState(std::string& out, const CharState& next, bool all = false) {
        const std::string words = stateWords(state_, next, all);
        if (!words.empty()) {
            out += words + " ";
        }
        state_ = next;
    }

    void writeParagraphProperties(std::string& out, const TextAttributes& a, const TextList* list,
                                  bool leadingTab) const {
        // \plain as well as \pard: every paragraph starts from the defaults
        // and states its own character formatting, so readers that carry
        // formatting across paragraphs and readers that reset it agree.
        out += "\\pard\\plain";
        if (a.paragraphStyle) {
            const ParagraphStyle& p = *a.paragraphStyle;
            double firstLine = p.firstLineHeadIndent;
            double head = p.headIndent;
            double after = -1;
            if (list) {
                const ListGeometry g = listGeometry(p, leadingTab);
                firstLine = g.markerAt;
                head = g.textAt;
                after = g.markerAt;
            }
            for (const TextTab& tab : p.tabStops) {
                if (tab.location <= after) continue; // behind the marker: no use
                if (tab.alignment == TextTab::Alignment::right) out += "\\tqr";
                if (tab.alignment == TextTab::Alignment::center) out += "\\tqc";
                out += "\\tx" + std::to_string(twips(tab.location));
            }
            out += "\\li" + std::to_string(twips(head)) + "\\fi" + std::to_string(twips(firstLine - head));
        }
        if (list) {
            out += "\\ls" + std::to_string(listIndex_.at(list)) + "\\ilvl0";
        }
        out += "\\sa0";
    }

    void writeBody(std::string& out) {
        const std::string_view all = text_.string();
        std::map<const TextList*, int> counters;
        for (const AttributedString::Range& para : text_.paragraphRanges()) {
            const TextAttributes& first = text_.attributesAt(para.start);
            const TextList* list = listOf(first);
            const AttributedString::Range content = contentOf(para);
            std::size_t contentStart = content.start;
            const std::size_t contentEnd = content.end();
            const bool leadingTab = list && all[para.start] == '\t';
            writeParagraphProperties(out, first, list, leadingTab);
            state_ = CharState{}; // what \plain leaves

            // The paragraph mark's formatting: readers give it to the list
            // number and to an empty paragraph's height. A list item's mark
            // has its marker's look; another paragraph's mark has its
            // terminator's, or its last character's.
            CharState mark;
            if (list) {
                mark = stateOf(first, false);
            } else if (contentEnd < para.end()) {
                mark = stateOf(text_.attributesAt(contentEnd), false);
            } else {
                mark = stateOf(text_.attributesAt(para.end() - 1), false);
            }

            if (list) {
                auto [it, inserted] = counters.try_emplace(list, list->startingItemNumber());
                const int number = inserted ? it->second : ++it->second;
                const std::string marker = list->marker(number);
                const std::string prefix = "\t" + marker + "\t";
                if (all.substr(contentStart, contentEnd - contentStart).starts_with(prefix)) {
                    contentStart += prefix.size();
                }
                // The visible marker for readers without list support: at
                // the first line's indent, then a tab to the text. Plain, in
                // the marker's font, whatever the item's text looks like.
                out += "{\\listtext" + stateWords(CharState{}, mark, true) + " ";
                appendEscaped(out, marker);
                out += "\\tab}";
            }
            // The paragraph's own formatting, stated in full.
            const TextAttributes& opening =
                contentStart < contentEnd ? text_.attributesAt(contentStart) : text_.attributesAt(para.start);
            applyState(out, stateOf(opening, false), true);
            writeSpan(out, contentStart, contentEnd);
            applyState(out, mark);
            out += "\\par\n";
        }
    }

    // Writes the characters in [start, end) of one paragraph, run by run,
    // grouping consecutive runs with the same link into one field whose
    // result has the usual link look (underlined, in the link colour).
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
            applyState(out, stateOf(run.attributes, linked));
            appendEscaped(out, all.substr(a, b - a));
        }
        closeField();
    }

    struct FontEntry {
        std::string family;
        bool mono;
    };
    struct ListEntry {
        const TextList* list;
        ListGeometry geometry;
        CharState markerState;
    };

    const AttributedString& text_;
    std::vector<FontEntry> fonts_;
    std::map<std::string, int> fontIndex_;
    std::vector<ListEntry> lists_;
    std::map<const TextList*, int> listIndex_;
    bool hasLinks_ = false;
    CharState state_;
    std::size_t runCursor_ = 0;
};

} // namespace

std::string RtfWriter::write(const AttributedString& text) { return Writer(text).run(); }

} // namespace quenbry::text
