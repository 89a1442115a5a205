/*
 * Keeps the text as one UTF-8 string and its attributes as runs sorted by start that cover it
 * without gaps. Every change goes through appendRun, which drops empty text and extends the last
 * run when the attributes compare equal, so runs stay maximal. modifyAttributes rebuilds the whole
 * run list through appendRun, and lookups binary-search the run starts.
 */
#include "quenbry/text/AttributedString.h"

#include "quenbry/text/Utf8.h"

#include <algorithm>
#include <stdexcept>

namespace quenbry::text {

AttributedString::AttributedString(std::string_view text, const TextAttributes& attributes) {
    append(text, attributes);
}

std::size_t AttributedString::utf16Length() const { return utf8::utf16Length(text_); }

void AttributedString::append(std::string_view text, const TextAttributes& attributes) {
    // Valid text is appended as is; only ill-formed text pays for a sanitized copy.
    if (utf8::isValid(text)) {
        appendRun(text, attributes);
    } else {
        appendRun(utf8::sanitized(text), attributes);
    }
}

// The other string's text is already well formed, and its first run merges with this one's last
// when their attributes are equal.
void AttributedString::append(const AttributedString& other) {
    for (const Run& run : other.runs_) {
        appendRun(std::string_view(other.text_).substr(run.start, run.length), run.attributes);
    }
}

// Example: "ab" then "c" with equal attributes leaves one run {0, 3}; empty text adds nothing.
void AttributedString::appendRun(std::string_view text, const TextAttributes& attributes) {
    if (text.empty()) {
        return;
    }
    if (!runs_.empty() && runs_.back().attributes == attributes) {
        runs_.back().length += text.size();
    } else {
        runs_.push_back(Run{text_.size(), text.size(), attributes});
    }
    text_.append(text);
}

// upper_bound finds the first run starting after `offset`, and the run before it holds the offset.
// Example: starts 0, 3, 7 and offset 5 give index 2, so run 1. The first run starts at 0, so the
// result never goes below zero once the bounds check passes, and an empty string always throws.
std::size_t AttributedString::runIndexAt(std::size_t offset) const {
    if (offset >= text_.size()) {
        throw std::out_of_range("AttributedString offset out of range");
    }
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                     [](std::size_t value, const Run& run) { return value < run.start; });
    return static_cast<std::size_t>(it - runs_.begin()) - 1;
}

const TextAttributes& AttributedString::attributesAt(std::size_t offset) const {
    return runs_[runIndexAt(offset)].attributes;
}

// Each old run splits into up to three pieces: before the range, inside it with `change` applied,
// and after it. appendRun merges pieces whose attributes end up equal, which keeps runs maximal.
// Example: one run "hello" with range {1, 2} gives "h", a changed "el" and "lo". `change` is
// called once per overlapping run.
void AttributedString::modifyAttributes(Range range, const std::function<void(TextAttributes&)>& change) {
    const std::size_t start = std::min(range.start, text_.size());
    const std::size_t end = std::min(range.end(), text_.size());
    if (start >= end) {
        return;
    }
    std::vector<Run> old;
    old.swap(runs_);
    const std::string text = std::move(text_);
    text_.clear();
    for (const Run& run : old) {
        const std::size_t runEnd = run.start + run.length;
        const std::size_t a = std::clamp(start, run.start, runEnd);
        const std::size_t b = std::clamp(end, run.start, runEnd);
        const std::string_view view(text);
        appendRun(view.substr(run.start, a - run.start), run.attributes);
        if (b > a) {
            TextAttributes changed = run.attributes;
            change(changed);
            appendRun(view.substr(a, b - a), changed);
        }
        appendRun(view.substr(b, runEnd - b), run.attributes);
    }
}

// The loop starts at the run holding `start` and stops at the first run beginning at or past
// `end`; a range out of bounds is clamped, and an empty one gives an empty string.
AttributedString AttributedString::substring(Range range) const {
    AttributedString out;
    const std::size_t start = std::min(range.start, text_.size());
    const std::size_t end = std::min(range.end(), text_.size());
    if (start >= end) {
        return out;
    }
    for (std::size_t i = runIndexAt(start); i < runs_.size() && runs_[i].start < end; ++i) {
        const Run& run = runs_[i];
        const std::size_t a = std::max(start, run.start);
        const std::size_t b = std::min(end, run.start + run.length);
        out.appendRun(std::string_view(text_).substr(a, b - a), run.attributes);
    }
    return out;
}

std::vector<AttributedString::Range> AttributedString::paragraphRanges() const {
    std::vector<Range> out;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text_.size()) {
        std::size_t terminator = 0;
        if (text_[i] == '\n') {
            terminator = 1;
        } else if (text_[i] == '\r') {
            // CR LF is one two-byte terminator, so "a\r\nb" gives {0, 3} and {3, 1}.
            terminator = (i + 1 < text_.size() && text_[i + 1] == '\n') ? 2 : 1;
        } else if (text_.compare(i, 3, "\xE2\x80\xA9") == 0) {
            terminator = 3;
        }
        if (terminator > 0) {
            i += terminator;
            out.push_back({start, i - start});
            start = i;
        } else {
            ++i;
        }
    }
    // Text ending in a terminator gets no empty last paragraph, and empty text gives no ranges.
    if (start < text_.size()) {
        out.push_back({start, text_.size() - start});
    }
    return out;
}

} // namespace quenbry::text
