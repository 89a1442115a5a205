// The <u>...</u> pass over the built text.
//
// Each round finds the first "<u>" of the text, then the first "</u>" after
// it, underlines what lies between and deletes both tags; deleting can join
// characters into new tags, which later rounds must find. The text is held
// as a linked list of its bytes so that deleting is O(1), and each search
// resumes where no earlier match can hide (a tag formed by a deletion starts
// at most two bytes before the opening tag's place or three before the
// closing tag's), which keeps the whole pass linear.
#include "MarkdownAttributedBuilder.h"

#include <cctype>
#include <vector>

namespace quenbry::textinsertion {

namespace {

constexpr int kEnd = -1;

class TagEraser {
public:
    explicit TagEraser(const std::string& text) : text_(text), n_(static_cast<int>(text.size())) {
        next_.resize(n_);
        prev_.resize(n_);
        for (int i = 0; i < n_; ++i) {
            next_[i] = i + 1 < n_ ? i + 1 : kEnd;
            prev_[i] = i - 1;
        }
        alive_.assign(n_, 1);
        underlineDelta_.assign(n_ + 1, 0);
        head_ = n_ > 0 ? 0 : kEnd;
        tail_ = n_ > 0 ? n_ - 1 : kEnd;
    }

    bool run() {
        bool underlined = false;
        int openFrom = head_;
        int closeFrom = kEnd; // where the close search may start, if after the opener
        while (true) {
            const int open = find("<u>", openFrom);
            if (open == kEnd) break;
            const int contentStart = step(open, 3);
            if (contentStart == kEnd) break; // an opener at the very end has nothing to close
            int searchFrom = contentStart;
            if (closeFrom != kEnd && alive_[closeFrom] && closeFrom > searchFrom) {
                searchFrom = closeFrom;
            }
            const int close = find("</u>", searchFrom);
            if (close == kEnd) break;
            if (contentStart != close) {
                ++underlineDelta_[contentStart];
                --underlineDelta_[close];
                underlined = true;
            }
            const int afterClose = step(close, 4);
            erase(close, 4);
            // Characters up to three before the closing tag's place may now start a "</u>".
            closeFrom = before(afterClose, 3);
            const int afterOpen = step(open, 3);
            erase(open, 3);
            // Characters up to two before the opening tag's place may now start a "<u>".
            openFrom = before(afterOpen, 2);
        }
        return underlined;
    }

    // Whether byte `i` survives, and whether it is underlined (call in index order).
    bool alive(int i) const { return alive_[i] != 0; }
    int underlineDelta(int i) const { return underlineDelta_[i]; }

private:
    char lowerAt(int node) const { return static_cast<char>(std::tolower(static_cast<unsigned char>(text_[node]))); }

    int step(int node, int count) const {
        while (node != kEnd && count-- > 0) node = next_[node];
        return node;
    }

    // The node `count` places before `after` (kEnd: the end of the list),
    // or the first node when there are fewer.
    int before(int after, int count) const {
        int node = after == kEnd ? tail_ : prev_[after];
        if (node == kEnd) return after;
        for (int k = 1; k < count && prev_[node] != kEnd; ++k) node = prev_[node];
        return node;
    }

    bool matches(int node, std::string_view pattern) const {
        for (char c : pattern) {
            if (node == kEnd || lowerAt(node) != c) return false;
            node = next_[node];
        }
        return true;
    }

    int find(std::string_view pattern, int from) const {
        for (int node = from; node != kEnd; node = next_[node]) {
            if (text_[node] == '<' && matches(node, pattern)) return node;
        }
        return kEnd;
    }

    void erase(int node, int count) {
        for (int k = 0; k < count && node != kEnd; ++k) {
            const int following = next_[node];
            const int previous = prev_[node];
            if (previous != kEnd) next_[previous] = following; else head_ = following;
            if (following != kEnd) prev_[following] = previous; else tail_ = previous;
            alive_[node] = 0;
            node = following;
        }
    }

    const std::string& text_;
    int n_;
    std::vector<int> next_, prev_;
    std::vector<unsigned char> alive_;
    std::vector<int> underlineDelta_;
    int head_ = kEnd;
    int tail_ = kEnd;
};

} // namespace

bool MarkdownAttributedBuilder::applyUnderlineTags(text::AttributedString& styled) {
    const std::string& s = styled.string();
    // Cheap exit for the usual text without tags.
    bool maybe = false;
    for (std::size_t i = 0; i + 2 < s.size() && !maybe; ++i) {
        maybe = s[i] == '<' && (s[i + 1] == 'u' || s[i + 1] == 'U') && s[i + 2] == '>';
    }
    if (!maybe) {
        return false;
    }
    TagEraser eraser(s);
    const bool underlined = eraser.run();

    text::AttributedString out;
    int depth = 0;
    std::string segment;
    for (const auto& run : styled.runs()) {
        text::TextAttributes underlinedAttributes = run.attributes;
        underlinedAttributes.underlineStyle = text::kUnderlineStyleSingle;
        bool segmentUnderlined = false;
        const auto flush = [&] {
            if (!segment.empty()) {
                out.append(segment, segmentUnderlined ? underlinedAttributes : run.attributes);
                segment.clear();
            }
        };
        for (std::size_t i = run.start; i < run.start + run.length; ++i) {
            depth += eraser.underlineDelta(static_cast<int>(i));
            if (!eraser.alive(static_cast<int>(i))) continue;
            const bool u = depth > 0;
            if (u != segmentUnderlined) {
                flush();
                segmentUnderlined = u;
            }
            segment.push_back(s[i]);
        }
        flush();
    }
    styled = std::move(out);
    return underlined;
}

} // namespace quenbry::textinsertion
