#pragma once

#include "quenbry/text/TextAttributes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::text {

// A string with runs of attributes. Text is UTF-8 and always well formed
// (ill-formed input is replaced by U+FFFD on the way in); offsets are bytes,
// utf16Length() gives the product's unit. Runs are maximal: neighbours never
// have equal attributes, and no run is empty.
class AttributedString {
public:
    struct Run {
        std::size_t start = 0;
        std::size_t length = 0;
        TextAttributes attributes;
    };
    struct Range {
        std::size_t start = 0;
        std::size_t length = 0;
        std::size_t end() const { return start + length; }
        bool operator==(const Range&) const = default;
    };

    AttributedString() = default;
    AttributedString(std::string_view text, const TextAttributes& attributes);

    const std::string& string() const { return text_; }
    std::size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    std::size_t utf16Length() const;
    const std::vector<Run>& runs() const { return runs_; }

    void append(std::string_view text, const TextAttributes& attributes);
    void append(const AttributedString& other);

    // Attributes of the character at byte `offset` (< length()).
    const TextAttributes& attributesAt(std::size_t offset) const;
    // Changes the attributes of every character in `range` (clamped), one run at a time.
    void modifyAttributes(Range range, const std::function<void(TextAttributes&)>& change);
    void modifyAttributes(const std::function<void(TextAttributes&)>& change) {
        modifyAttributes({0, text_.size()}, change);
    }
    AttributedString substring(Range range) const;

    // The paragraphs, each with its terminator ("\n", "\r", "\r\n" or U+2029)
    // included; the last one may have none.
    std::vector<Range> paragraphRanges() const;

private:
    void appendRun(std::string_view text, const TextAttributes& attributes);
    std::size_t runIndexAt(std::size_t offset) const;

    std::string text_;
    std::vector<Run> runs_;
};

} // namespace quenbry::text
