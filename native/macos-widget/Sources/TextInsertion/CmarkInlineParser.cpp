// Inline Markdown through cmark-gfm, the CommonMark parser with GitHub's
// extensions, held to the builder's inline-only rules.
//
// cmark-gfm parses documents; an inline-only parse of one line is had by
// feeding it the line behind a form feed. A form feed is not indentation and
// starts no block, so the line can never become a quote, heading, list,
// thematic break, code block, HTML block or link reference definition, and
// its leading spaces stay in the paragraph's first text. For the inline
// parser a form feed is Unicode white space, as the start of a line is, so
// flanking (emphasis) is unchanged. Trailing blanks, which a paragraph drops,
// are kept aside and appended as plain text (nothing can close after them).
//
// Extensions: strikethrough (two tildes only, so "~5 min" and "~approx~" stay
// text). Not the autolink extension: it would link every bare address and
// URL in dictated prose ("email me at a@b.c"), turning plain text into
// formatted text; CommonMark's own <https://...> and <a@b.c> autolinks stay.
//
// Time: Debian 12's cmark-gfm (0.29.0.gfm.6) is quadratic on some inputs
// (many "![[]()" in one paragraph: 100 KB take about a second, 400 KB about
// twenty). Pieces longer than kInlineCmarkLimit bytes therefore go to our own
// linear parser, which bounds cmark-gfm's share at a constant per byte.
#include "InlineMarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace quenbry::textinsertion {

namespace {

constexpr int kOptions = CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;

struct ParserDeleter {
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// One parser per thread, reused: cmark_parser_finish resets it and keeps
// its extensions.
cmark_parser* sharedParser() {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    thread_local std::unique_ptr<cmark_parser, ParserDeleter> parser = [] {
        std::unique_ptr<cmark_parser, ParserDeleter> p(cmark_parser_new(kOptions));
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension("strikethrough")) {
            cmark_parser_attach_syntax_extension(p.get(), ext);
        }
        return p;
    }();
    return parser.get();
}

struct Flags {
    bool emphasized = false;
    bool strong = false;
    bool strike = false;
    const char* link = nullptr;
};

class RunCollector {
public:
    explicit RunCollector(std::vector<InlineRun>& runs) : runs_(runs) {}

    void add(std::string_view text, const Flags& f, bool code) {
        if (text.empty()) {
            return;
        }
        InlineRun run;
        run.emphasized = f.emphasized;
        run.stronglyEmphasized = f.strong;
        run.strikethrough = f.strike;
        run.code = code;
        if (f.link) {
            run.link = std::string(f.link);
        }
        if (!runs_.empty()) {
            InlineRun& last = runs_.back();
            if (last.emphasized == run.emphasized && last.stronglyEmphasized == run.stronglyEmphasized &&
                last.code == run.code && last.strikethrough == run.strikethrough && last.link == run.link) {
                last.text.append(text);
                return;
            }
        }
        run.text.assign(text);
        runs_.push_back(std::move(run));
    }

private:
    std::vector<InlineRun>& runs_;
};

std::string_view literalOf(cmark_node* node) {
    const char* s = cmark_node_get_literal(node);
    return s ? std::string_view(s) : std::string_view();
}

// Walks the inline tree without recursion (emphasis can nest thousands deep).
void collect(cmark_node* paragraph, std::size_t sentinel, RunCollector& out) {
    struct Frame {
        cmark_node* node;
        Flags flags;
    };
    std::vector<Frame> stack;
    for (cmark_node* c = cmark_node_last_child(paragraph); c; c = cmark_node_previous(c)) {
        stack.push_back({c, {}});
    }
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        cmark_node* node = frame.node;
        Flags flags = frame.flags;
        bool container = false;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE: {
            std::string_view text = literalOf(node);
            if (sentinel > 0) {
                // The first text starts with the sentinel the line was fed behind.
                text.remove_prefix(std::min(sentinel, text.size()));
                sentinel = 0;
            }
            out.add(text, flags, false);
            break;
        }
        case CMARK_NODE_CODE: out.add(literalOf(node), flags, true); break;
        case CMARK_NODE_EMPH: flags.emphasized = true; container = true; break;
        case CMARK_NODE_STRONG: flags.strong = true; container = true; break;
        case CMARK_NODE_LINK: flags.link = cmark_node_get_url(node); container = true; break;
        case CMARK_NODE_IMAGE: container = true; break; // its description, as text
        default:
            if (std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0) {
                flags.strike = true;
                container = true;
            } else {
                // Line breaks cannot occur in one line; anything else keeps its text.
                out.add(literalOf(node), flags, false);
            }
        }
        if (container) {
            for (cmark_node* c = cmark_node_last_child(node); c; c = cmark_node_previous(c)) {
                stack.push_back({c, flags});
            }
        }
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The characters at which cmark-gfm's inline parser (with strikethrough)
// can do anything but copy text; a piece without them is its own text.
constexpr std::string_view kInlineSpecials = "\\`&_*[]!<~";

// Parses one piece of a line: no carriage return, line feed or NUL in it.
void parsePiece(std::string_view piece, std::vector<InlineRun>& runs) {
    std::size_t end = piece.size();
    while (end > 0 && isBlank(piece[end - 1])) {
        --end;
    }
    const std::string_view trailing = piece.substr(end);
    piece = piece.substr(0, end);
    RunCollector out(runs);
    if (!piece.empty()) {
        if (piece.find_first_of(kInlineSpecials) == std::string_view::npos) {
            out.add(piece, {}, false); // nothing the inline parser acts on: the text itself
        } else if (piece.size() > kInlineCmarkLimit) {
            for (auto& run : parseInlineMarkdownLinear(piece)) {
                runs.push_back(std::move(run));
            }
        } else {
            std::string input = "\f";
            input.append(piece);
            cmark_parser* parser = sharedParser();
            cmark_parser_feed(parser, input.data(), input.size());
            std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser));
            cmark_node* paragraph = document ? cmark_node_first_child(document.get()) : nullptr;
            if (paragraph && cmark_node_get_type(paragraph) == CMARK_NODE_PARAGRAPH && !cmark_node_next(paragraph)) {
                collect(paragraph, 1, out);
            } else {
                out.add(piece, {}, false); // cannot happen; keep the text
            }
        }
    }
    out.add(trailing, {}, false);
}

} // namespace

std::vector<InlineRun> parseInlineMarkdown(std::string_view line) {
    std::vector<InlineRun> runs;
    while (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1); // the line's ending ("\r\r\n" included), not its text
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = line.find_first_of(std::string_view("\r\n\0", 3), start);
        parsePiece(line.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start), runs);
        if (stop == std::string_view::npos) {
            break;
        }
        RunCollector(runs).add(line.substr(stop, 1), {}, false);
        start = stop + 1;
    }
    return runs;
}

} // namespace quenbry::textinsertion
