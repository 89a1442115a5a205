// The HTML flavour of built text: a small, fixed tag vocabulary that rich
// editors map onto their own headings, lists, code and emphasis.
#include "MarkdownAttributedBuilder.h"
#include "quenbry/text/Utf8.h"

#include <cstdint>

namespace quenbry::textinsertion {

namespace {

// Each '\n' becomes "<br>" and carriage returns pass through, so "a\nb" gives "a<br>b".
void appendReplacingNewlines(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
        out.append(text.substr(start, nl - start));
        out += "<br>";
        start = nl + 1;
    }
    out.append(text.substr(start));
}

// An attribute value: quotes are escaped too, so that a link cannot end the
// attribute and add its own.
std::string attributeEscape(std::string_view text) {
    std::string out;
    // Quotes are replaced after htmlEscape has run, so the '&' of "&quot;" is not escaped again
    // into "&amp;quot;".
    for (char c : MarkdownAttributedBuilder::htmlEscape(text)) {
        if (c == '"') {
            out += "&quot;";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// Works byte by byte, which leaves UTF-8 intact, since '&', '<' and '>' never occur inside a
// multi-byte sequence.
std::string MarkdownAttributedBuilder::htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Walks the runs in order, tracking the open heading level, list type and code block. Each run
// first closes what it has left (heading, then list, then code), then opens what it enters, then
// adds its text.
std::string MarkdownAttributedBuilder::semanticHTML(const text::AttributedString& styled,
                                                    const MarkdownBuildOptions& options) {
    std::string body;
    // Reserves room for the text plus a quarter again and 64 bytes for tags; this is only a
    // capacity hint.
    body.reserve(styled.length() + styled.length() / 4 + 64);
    std::int64_t openHeading = 0;
    std::optional<std::string> openList;
    bool codeOpen = false;
    const std::string_view all = styled.string();

    for (const auto& run : styled.runs()) {
        const text::TextAttributes& a = run.attributes;
        const std::string_view characters = all.substr(run.start, run.length);
        const std::int64_t heading = a.customInt(headingLevelKey);
        const std::optional<std::string> listType = a.customString(listTypeKey);
        const bool code = a.customBool(codeBlockKey);

        // A separator run inside the open list of its own type starts the next item, and its own
        // characters are not written.
        if (a.customBool(listSeparatorKey) && listType && listType == openList) {
            body += "</li><li>";
            continue;
        }
        if (heading == 0 && openHeading > 0) {
            body += "</h" + std::to_string(openHeading) + ">";
            openHeading = 0;
        }
        if (!listType && openList) {
            body += "</li></" + *openList + ">";
            openList.reset();
        }
        if (!code && codeOpen) {
            body += "</code></pre>";
            codeOpen = false;
        }
        if (heading > 0 && openHeading == 0) {
            body += "<h" + std::to_string(heading) + ">";
            openHeading = heading;
        }
        // Moving between list types closes the open list and opens the new one, for example
        // "</li></ul><ol><li>".
        if (listType) {
            if (!openList) {
                body += "<" + *listType + "><li>";
            } else if (*openList != *listType) {
                body += "</li></" + *openList + "><" + *listType + "><li>";
            }
            openList = listType;
        }
        // Code block text is only escaped: its newlines stay literal inside <pre> and no inline
        // tags are added.
        if (code) {
            if (!codeOpen) {
                body += "<pre><code>";
                codeOpen = true;
            }
            body += htmlEscape(characters);
            continue;
        }
        std::string inner;
        // Newlines become <br> only outside headings.
        if (openHeading == 0) {
            appendReplacingNewlines(inner, htmlEscape(characters));
        } else {
            inner = htmlEscape(characters);
        }
        // Innermost first, so that the link ends up outermost.
        if (a.font && a.font->isMonospaced()) inner = "<code>" + inner + "</code>";
        if (a.strikethroughStyle != 0) inner = "<s>" + inner + "</s>";
        if (a.underlineStyle != 0) inner = "<u>" + inner + "</u>";
        if (a.font && a.font->isItalic()) inner = "<em>" + inner + "</em>";
        // Bold gets no <strong> inside an open heading. With the whole order applied, a bold
        // italic link gives <a href=...><strong><em>x</em></strong></a>.
        if (a.font && a.font->isBold() && openHeading == 0) inner = "<strong>" + inner + "</strong>";
        if (a.link) inner = "<a href=\"" + attributeEscape(*a.link) + "\">" + inner + "</a>";
        body += inner;
    }
    // Whatever is still open at the end closes in the same order: heading, then list, then code.
    if (openHeading > 0) {
        body += "</h" + std::to_string(openHeading) + ">";
    }
    if (openList) {
        body += "</li></" + *openList + ">";
    }
    if (codeOpen) {
        body += "</code></pre>";
    }
    std::string document = "<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
    if (options.logger) {
        // The length is counted in UTF-16 units.
        options.logger("BuildSemanticHTML: output len=" + std::to_string(text::utf8::utf16Length(document)) +
                       " first200=" + std::string(text::utf8::prefix(document, 200)));
    }
    return document;
}

} // namespace quenbry::textinsertion
