// Our own inline parser: CommonMark's emphasis, code span, link and
// autolink rules without entity decoding, reference links or extended
// autolinks, in time linear in the line. It parses the lines that are too
// long to hand to cmark-gfm (see CmarkInlineParser.cpp).
#include "InlineMarkdownParser.h"

#include "UnicodeClasses.h"
#include "quenbry/text/Utf8.h"

#include <algorithm>
#include <array>
#include <map>

namespace quenbry::textinsertion {

namespace {

namespace utf8 = text::utf8;

// Marks "no delimiter" in prev and next links, tail_ and bottom arguments, and "no link" in
// linkOf_.
constexpr int kNone = -1;
// Deepest unescaped parenthesis nesting allowed in a bare link destination; one level more makes
// linkTail fail, and the brackets stay text.
constexpr int kMaxDestinationParens = 32;

// The four printable ASCII ranges outside letters, digits and space; only these characters can be
// backslash-escaped.
bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The characters at which run() stops a stretch of plain text and calls a handler. Anything else,
// "!" and "(" included, is collected as text.
bool isSpecial(char c) {
    return c == '\\' || c == '`' || c == '*' || c == '_' || c == '~' || c == '[' || c == ']' || c == '<';
}

// Removes backslashes that escape ASCII punctuation.
std::string unescape(std::string_view s) {
    // Example: a\*b\q gives a*b\q: the backslash before "*" is dropped, while the one before a
    // letter is kept.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1])) {
            ++i;
        }
        out.push_back(s[i]);
    }
    return out;
}

// One piece of output in line order. Indices into nodes_ never change, so delimiters, brackets,
// emphasis ranges and links all refer to nodes by index.
struct Node {
    enum class Kind { text, code, delimiter, bracket };
    Kind kind = Kind::text;
    std::string text;  // text, code, bracket ("[" or empty once it opened a link)
    char delimiterChar = 0;
    int remaining = 0; // delimiter characters not used by emphasis
};

// An entry in the doubly linked delimiter stack. It keeps its index in delimiters_ even after it
// is unlinked, so index order is line order.
struct Delimiter {
    int node;
    char ch;
    int length; // length of the original run
    bool canOpen;
    bool canClose;
    int prev = kNone;
    int next = kNone;
};

// An open "[" waiting for its "]". delimiterBottom is tail_ at push time, and it limits the
// emphasis resolved inside the link text.
struct Bracket {
    int node;
    int delimiterBottom; // last delimiter before the bracket
};

// Builds nodes in one pass from left to right, then resolves emphasis and renders runs. The line
// is held by view, and state builds up across calls, so each Parser serves a single run(), as
// parseInlineMarkdownLinear uses it.
class Parser {
public:
    // Backtick runs are indexed up front, so each code-span opener finds its closer without
    // scanning the line again.
    explicit Parser(std::string_view line) : line_(line) { indexBacktickRuns(); }

    // Every handler returns an index past i, so the loop always advances and ends.
    std::vector<InlineRun> run() {
        std::size_t i = 0;
        while (i < line_.size()) {
            const char c = line_[i];
            switch (c) {
            case '\\': i = backslash(i); break;
            case '`': i = backticks(i); break;
            case '*':
            case '_':
            case '~': i = delimiterRun(i); break;
            case '[': i = openBracket(i); break;
            case ']': i = closeBracket(i); break;
            case '<': i = autolink(i); break;
            default: {
                std::size_t j = i + 1;
                while (j < line_.size() && !isSpecial(line_[j])) {
                    ++j;
                }
                addText(line_.substr(i, j - i));
                i = j;
            }
            }
        }
        // Delimiters still on the stack once all links are resolved are matched against each other
        // here, with no bottom.
        processEmphasis(kNone);
        return output();
    }

private:
    // --- nodes -----------------------------------------------------------
    void addText(std::string_view s) {
        // Merging keeps neighbouring text in one node. The empty nodes pushed after links and
        // autolinks stop this merge, so linked and unlinked text never share a node.
        if (!nodes_.empty() && nodes_.back().kind == Node::Kind::text) {
            nodes_.back().text.append(s);
        } else {
            nodes_.push_back(Node{Node::Kind::text, std::string(s)});
        }
    }

    // "\*" yields a literal "*" text node, so it can never start emphasis.
    std::size_t backslash(std::size_t i) {
        if (i + 1 < line_.size() && isAsciiPunctuation(line_[i + 1])) {
            addText(line_.substr(i + 1, 1));
            return i + 2;
        }
        addText("\\");
        return i + 1;
    }

    // --- code spans --------------------------------------------------------
    void indexBacktickRuns() {
        // Groups maximal backtick runs by length. Starts are pushed in line order, so each vector
        // is sorted for upper_bound. Example: "``a`b``" gives length 2 → {0, 5} and length 1 →
        // {3}.
        for (std::size_t i = 0; i < line_.size();) {
            if (line_[i] != '`') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line_.size() && line_[j] == '`') {
                ++j;
            }
            backtickRuns_[j - i].push_back(i);
            i = j;
        }
    }

    std::size_t backticks(std::size_t i) {
        std::size_t n = 0;
        while (i + n < line_.size() && line_[i + n] == '`') {
            ++n;
        }
        // The closer is the next maximal backtick run of exactly the same length.
        const auto runs = backtickRuns_.find(n);
        // Example: "``a`b``" at i = 0 gives n = 2; upper_bound finds 5, the content is "a`b", and
        // parsing resumes at 7. Without a closer the whole run becomes text and parsing moves past
        // it.
        if (runs != backtickRuns_.end()) {
            const auto& starts = runs->second;
            const auto it = std::upper_bound(starts.begin(), starts.end(), i + n - 1);
            if (it != starts.end()) {
                std::string_view content = line_.substr(i + n, *it - (i + n));
                const bool allSpaces = content.find_first_not_of(' ') == std::string_view::npos;
                // One space is stripped from each end only when both ends have one and the content
                // is not all spaces: " a " gives "a", while "  " stays as it is.
                if (!allSpaces && content.size() >= 2 && content.front() == ' ' && content.back() == ' ') {
                    content = content.substr(1, content.size() - 2);
                }
                nodes_.push_back(Node{Node::Kind::code, std::string(content)});
                return *it + n;
            }
        }
        addText(line_.substr(i, n));
        return i + n;
    }

    // --- emphasis delimiters -------------------------------------------------
    std::size_t delimiterRun(std::size_t i) {
        const char c = line_[i];
        std::size_t n = 0;
        while (i + n < line_.size() && line_[i + n] == c) {
            ++n;
        }
        // Strikethrough takes exactly two tildes; other tilde runs are text.
        if (c == '~' && n != 2) {
            addText(line_.substr(i, n));
            return i + n;
        }
        // The start and end of the line count as white space for the flanking tests.
        const char32_t before = i == 0 ? U' ' : utf8::decodeBefore(line_, i);
        const char32_t after = i + n >= line_.size() ? U' ' : utf8::decode(line_, i + n).codePoint;
        const bool beforeSpace = unicode::isWhitespace(before);
        const bool afterSpace = unicode::isWhitespace(after);
        const bool beforePunct = unicode::isPunctuation(before);
        const bool afterPunct = unicode::isPunctuation(after);
        const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // An underscore run inside a word cannot open or close. In "snake_case" the "_" is both
        // left- and right-flanking, with no punctuation beside it, so it stays literal.
        if (c == '_') {
            canOpen = leftFlanking && (!rightFlanking || beforePunct);
            canClose = rightFlanking && (!leftFlanking || afterPunct);
        }
        // Every run becomes a node, even one that can neither open nor close; output() prints its
        // unused characters from remaining.
        Node node;
        node.kind = Node::Kind::delimiter;
        node.delimiterChar = c;
        node.remaining = static_cast<int>(n);
        nodes_.push_back(std::move(node));
        // Only runs that can open or close join the linked stack, appended after tail_.
        if (canOpen || canClose) {
            Delimiter d{static_cast<int>(nodes_.size()) - 1, c, static_cast<int>(n), canOpen, canClose};
            d.prev = tail_;
            delimiters_.push_back(d);
            const int index = static_cast<int>(delimiters_.size()) - 1;
            if (tail_ != kNone) {
                delimiters_[tail_].next = index;
            }
            tail_ = index;
        }
        return i + n;
    }

    // Relinks the delimiter's neighbours and moves tail_ if needed. The entry itself stays in
    // delimiters_, with its own prev and next unchanged.
    void unlink(int d) {
        Delimiter& del = delimiters_[d];
        if (del.prev != kNone) delimiters_[del.prev].next = del.next;
        if (del.next != kNone) delimiters_[del.next].prev = del.prev;
        if (tail_ == d) tail_ = del.prev;
    }

    // The key combines the character (3 values), whether the closer can also open (2) and the run
    // length mod 3 (3), giving 18 keys. Example: a "__" closer that cannot open gives (1*2+0)*3+2
    // = 8.
    static int bottomKey(const Delimiter& closer) {
        const int ch = closer.ch == '*' ? 0 : closer.ch == '_' ? 1 : 2;
        return (ch * 2 + (closer.canOpen ? 1 : 0)) * 3 + closer.length % 3;
    }

    // Matches emphasis delimiters above `bottom` (CommonMark's "process
    // emphasis"), then removes them all from the stack.
    void processEmphasis(int bottom) {
        // For each key, this is the index a later search must stay above. A failed search raises
        // it, so closers of the same kind never rescan openers that already failed.
        std::array<int, 18> openersBottom;
        openersBottom.fill(bottom);
        int current = bottom == kNone ? firstDelimiter() : delimiters_[bottom].next;
        while (current != kNone) {
            Delimiter& closer = delimiters_[current];
            if (!closer.canClose) {
                current = closer.next;
                continue;
            }
            const int key = bottomKey(closer);
            int opener = closer.prev;
            bool found = false;
            // Delimiter indices grow along the line, so "above a bottom" is a comparison.
            const int lowest = std::max(bottom, openersBottom[key]);
            // Walks down toward the bottom looking for the nearest opener with the same character.
            while (opener != kNone && opener > lowest) {
                const Delimiter& o = delimiters_[opener];
                if (o.ch == closer.ch && o.canOpen) {
                    // This is the rule of three. In "*a**b*", the "**" both opens and closes, and
                    // 1 + 2 is a multiple of 3 while neither length is, so the leading "*" is
                    // skipped as its opener. Tildes never apply this rule.
                    const bool oddMatch = closer.ch != '~' && (o.canClose || closer.canOpen) &&
                                          (o.length + closer.length) % 3 == 0 &&
                                          !(o.length % 3 == 0 && closer.length % 3 == 0);
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
                opener = o.prev;
            }
            // When no opener is found, later closers with this key stop below this one. A closer
            // that cannot open leaves the stack; one that can stays as a possible opener.
            if (!found) {
                openersBottom[key] = closer.prev;
                const int next = closer.next;
                if (!closer.canOpen) {
                    unlink(current);
                }
                current = next;
                continue;
            }
            Node& openNode = nodes_[delimiters_[opener].node];
            Node& closeNode = nodes_[closer.node];
            // Example "***a***": the first match uses 2 and makes strong emphasis, leaving one
            // character on each side. The same closer is then matched again, uses 1 and adds
            // emphasis, so "a" ends up both.
            const int use = closer.ch == '~' ? 2 : (openNode.remaining >= 2 && closeNode.remaining >= 2 ? 2 : 1);
            openNode.remaining -= use;
            closeNode.remaining -= use;
            const int first = delimiters_[opener].node + 1;
            const int last = closer.node - 1;
            // These are difference arrays: +1 at the first inner node and −1 after the last.
            // Example: opener node 2 and closer node 5 give nodes 3 and 4 depth 1. Adjacent
            // delimiters with nothing between them add no range.
            if (first <= last) {
                auto& deltas = closer.ch == '~' ? strike_ : use == 2 ? strong_ : emphasis_;
                // The array grows with nodes_, since more nodes may have been added since the
                // previous call.
                deltas.resize(nodes_.size() + 1);
                ++deltas[first];
                --deltas[last + 1];
            }
            // Delimiters between opener and closer can no longer match.
            delimiters_[opener].next = current;
            // Delimiters cut out this way are never visited again; their nodes keep their
            // characters, and those print as text.
            closer.prev = opener;
            if (openNode.remaining == 0) {
                unlink(opener);
            }
            // A closer with characters left stays current and is matched again against the next
            // opener below.
            if (closeNode.remaining == 0) {
                const int next = closer.next;
                unlink(current);
                current = next;
            }
        }
        // Everything above the bottom is done with.
        if (bottom == kNone) {
            tail_ = kNone;
        } else {
            // Cutting the list after the bottom drops the link text's delimiters, so later
            // delimiters are appended after the bracket's bottom.
            delimiters_[bottom].next = kNone;
            tail_ = bottom;
        }
    }

    // Walks prev links back from tail_, as the stack keeps no head index.
    int firstDelimiter() const {
        int d = tail_;
        while (d != kNone && delimiters_[d].prev != kNone) {
            d = delimiters_[d].prev;
        }
        return d;
    }

    // --- links -------------------------------------------------------------------
    std::size_t openBracket(std::size_t i) {
        // The "[" node prints as text unless a link forms. Brackets form a stack, so each "]"
        // pairs with the nearest open "[".
        nodes_.push_back(Node{Node::Kind::bracket, "["});
        brackets_.push_back(Bracket{static_cast<int>(nodes_.size()) - 1, tail_});
        return i + 1;
    }

    std::size_t closeBracket(std::size_t i) {
        // A "]" with no open bracket is literal text.
        if (brackets_.empty()) {
            addText("]");
            return i + 1;
        }
        const Bracket opener = brackets_.back();
        brackets_.pop_back();
        // A bracket that was open when a link formed cannot open another:
        // links do not nest.
        const int index = static_cast<int>(brackets_.size());
        // Example: with brackets at indices 0 and 1, a link closing at index 1 sets inactiveBelow_
        // to 1, so the outer "]" fails. Popping index 0 then lowers the threshold to 0, so
        // brackets opened later are active again.
        const bool active = index >= inactiveBelow_;
        inactiveBelow_ = std::min(inactiveBelow_, index);
        std::string destination;
        std::size_t end = 0;
        // On failure the "[" stays as text and "]" is added as text. Delimiters inside stay on the
        // stack for later matching.
        if (!active || !linkTail(i + 1, destination, end)) {
            addText("]");
            return i + 1;
        }
        // Emphasis in the link text is resolved before the link is marked, and only above the
        // bracket's bottom, so it cannot pair across the link boundary.
        processEmphasis(opener.delimiterBottom);
        // Clearing the text hides the "[" in output(); the "]" and the "(...)" part never become
        // nodes.
        nodes_[opener.node].text.clear();
        markLink(opener.node + 1, static_cast<int>(nodes_.size()) - 1, std::move(destination));
        // Text after the link must not merge into its last node.
        nodes_.push_back(Node{Node::Kind::text, ""});
        inactiveBelow_ = index;
        return end;
    }

    // Nodes already linked keep their id, so an autolink inside link text keeps its own
    // destination. An empty range records nothing.
    void markLink(int first, int last, std::string url) {
        if (first > last) {
            return;
        }
        const int id = static_cast<int>(links_.size());
        links_.push_back(std::move(url));
        linkOf_.resize(nodes_.size(), kNone);
        for (int n = first; n <= last; ++n) {
            if (linkOf_[n] == kNone) {
                linkOf_[n] = id;
            }
        }
    }

    std::size_t skipSpaces(std::size_t k) const {
        while (k < line_.size() && (line_[k] == ' ' || line_[k] == '\t')) {
            ++k;
        }
        return k;
    }

    // Parses "(destination "title")" at `k`; on success sets the unescaped
    // destination and the index after ")".
    bool linkTail(std::size_t k, std::string& destination, std::size_t& end) const {
        // Example: "(a(b)c "t")" gives the bare destination a(b)c, with its parentheses balanced,
        // then a title, then ")". The title is checked but not kept.
        if (k >= line_.size() || line_[k] != '(') {
            return false;
        }
        k = skipSpaces(k + 1);
        std::size_t destStart = k;
        std::size_t destEnd = k;
        // The angle-bracket form may hold spaces but not "<" or a newline; a backslash skips the
        // character after it.
        if (k < line_.size() && line_[k] == '<') {
            ++k;
            destStart = k;
            while (k < line_.size() && line_[k] != '>') {
                if (line_[k] == '<' || line_[k] == '\n') return false;
                k += (line_[k] == '\\' && k + 1 < line_.size()) ? 2 : 1;
            }
            if (k >= line_.size()) return false;
            destEnd = k++;
        } else {
            int depth = 0;
            while (k < line_.size()) {
                const auto b = static_cast<unsigned char>(line_[k]);
                // A bare destination ends at a space, a control character or an unmatched ")"; an
                // unclosed "(" fails the link.
                if (b <= 0x20 || b == 0x7F) break;
                if (b == '\\' && k + 1 < line_.size() && isAsciiPunctuation(line_[k + 1])) {
                    k += 2;
                    continue;
                }
                if (b == '(') {
                    if (++depth > kMaxDestinationParens) return false;
                } else if (b == ')') {
                    if (depth == 0) break;
                    --depth;
                }
                ++k;
            }
            if (depth != 0) return false;
            destEnd = k;
        }
        const std::size_t afterDest = k;
        k = skipSpaces(k);
        // A title is recognized only when white space separates it from the destination.
        if (k < line_.size() && k > afterDest && (line_[k] == '"' || line_[k] == '\'' || line_[k] == '(')) {
            const char close = line_[k] == '(' ? ')' : line_[k];
            const char open = line_[k];
            ++k;
            while (k < line_.size() && line_[k] != close) {
                // A title in parentheses may not contain an unescaped "(".
                if (open == '(' && line_[k] == '(') return false;
                k += (line_[k] == '\\' && k + 1 < line_.size()) ? 2 : 1;
            }
            if (k >= line_.size()) return false;
            k = skipSpaces(k + 1);
        }
        if (k >= line_.size() || line_[k] != ')') {
            return false;
        }
        // Backslash escapes are removed from the destination only after the whole tail has parsed.
        destination = unescape(line_.substr(destStart, destEnd - destStart));
        end = k + 1;
        return true;
    }

    // <scheme:rest> with a 2 to 32 character scheme and no spaces or angle brackets.
    std::size_t autolink(std::size_t i) {
        std::size_t k = i + 1;
        const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        const auto isSchemeChar = [&](char c) {
            return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
        };
        if (k < line_.size() && isAlpha(line_[k])) {
            // The k - i <= 32 bound stops the scheme scan after 32 characters, so a longer scheme
            // fails the ':' check below.
            while (k < line_.size() && isSchemeChar(line_[k]) && k - i <= 32) {
                ++k;
            }
            const std::size_t schemeLength = k - i - 1;
            if (schemeLength >= 2 && schemeLength <= 32 && k < line_.size() && line_[k] == ':') {
                while (k < line_.size()) {
                    const auto b = static_cast<unsigned char>(line_[k]);
                    if (b <= 0x20 || b == '<' || b == '>' || b == 0x7F) break;
                    ++k;
                }
                if (k < line_.size() && line_[k] == '>') {
                    const std::string uri(line_.substr(i + 1, k - i - 1));
                    nodes_.push_back(Node{Node::Kind::text, uri});
                    const int n = static_cast<int>(nodes_.size()) - 1;
                    markLink(n, n, uri);
                    // Keep following text out of this node.
                    nodes_.push_back(Node{Node::Kind::text, ""});
                    return k + 1;
                }
            }
        }
        addText("<");
        return i + 1;
    }

    // --- output --------------------------------------------------------------------
    std::vector<InlineRun> output() {
        // These resizes give every node a delta slot and a link slot, even when no emphasis or
        // link ever touched the arrays.
        const std::size_t n = nodes_.size();
        emphasis_.resize(n + 1);
        strong_.resize(n + 1);
        strike_.resize(n + 1);
        linkOf_.resize(n, kNone);
        std::vector<InlineRun> runs;
        int emphasisDepth = 0, strongDepth = 0, strikeDepth = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Running sums of the difference arrays give each node's nesting depth.
            emphasisDepth += emphasis_[i];
            strongDepth += strong_[i];
            strikeDepth += strike_[i];
            const Node& node = nodes_[i];
            InlineRun run;
            if (node.kind == Node::Kind::delimiter) {
                // A delimiter node prints only its unused characters; for example, a "**" that
                // gave one "*" to emphasis prints "*".
                run.text.assign(static_cast<std::size_t>(node.remaining), node.delimiterChar);
            } else {
                run.text = node.text;
            }
            // Empty nodes are dropped: a cleared "[", a fully used delimiter, and the empty
            // separators after links.
            if (run.text.empty()) {
                continue;
            }
            run.emphasized = emphasisDepth > 0;
            run.stronglyEmphasized = strongDepth > 0;
            run.strikethrough = strikeDepth > 0;
            run.code = node.kind == Node::Kind::code;
            if (linkOf_[i] != kNone) {
                run.link = links_[linkOf_[i]];
            }
            // Neighbouring runs with identical attributes are joined into one run.
            if (!runs.empty()) {
                InlineRun& last = runs.back();
                if (last.emphasized == run.emphasized && last.stronglyEmphasized == run.stronglyEmphasized &&
                    last.code == run.code && last.strikethrough == run.strikethrough && last.link == run.link) {
                    last.text += run.text;
                    continue;
                }
            }
            runs.push_back(std::move(run));
        }
        return runs;
    }

    // A view of the caller's line; every handler indexes into it.
    std::string_view line_;
    std::vector<Node> nodes_;
    std::vector<Delimiter> delimiters_;
    // Last delimiter still in the linked stack, or kNone when the stack is empty.
    int tail_ = kNone;
    std::vector<Bracket> brackets_;
    int inactiveBelow_ = 0; // brackets at a stack index below this are inactive
    // Maps a run length to the ascending start offsets of the maximal backtick runs of that
    // length.
    std::map<std::size_t, std::vector<std::size_t>> backtickRuns_;
    std::vector<int> emphasis_, strong_, strike_;
    // For each node, its index into links_, or kNone.
    std::vector<int> linkOf_;
    std::vector<std::string> links_;
};

} // namespace

// Each call uses a new Parser, so no state carries over between lines.
std::vector<InlineRun> parseInlineMarkdownLinear(std::string_view line) { return Parser(line).run(); }

} // namespace quenbry::textinsertion
