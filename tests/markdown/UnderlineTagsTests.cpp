// The underline pass against a direct model of its rule: find the first
// "<u>", then the first "</u>" after it, underline what lies between, delete
// both tags, repeat. The pass itself uses a linear-time search whose resume
// points are easy to get wrong, so it is compared on every short string over
// the tags' alphabet and on longer random ones.
#include "MarkdownAttributedBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace quenbry::textinsertion {
namespace {

using text::AttributedString;
using text::TextAttributes;

struct Outcome {
    std::string text;
    std::vector<bool> underlined; // per surviving byte
    bool any = false;
    bool operator==(const Outcome&) const = default;
};

std::size_t findTag(const std::string& s, std::string_view tag, std::size_t from) {
    for (std::size_t i = from; i + tag.size() <= s.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < tag.size() && match; ++k) {
            match = std::tolower(static_cast<unsigned char>(s[i + k])) == tag[k];
        }
        if (match) return i;
    }
    return std::string::npos;
}

Outcome modelPass(const std::string& input) {
    Outcome out{input, std::vector<bool>(input.size(), false), false};
    std::vector<int> depth(input.size(), 0);
    while (true) {
        const std::size_t open = findTag(out.text, "<u>", 0);
        if (open == std::string::npos) break;
        const std::size_t close = findTag(out.text, "</u>", open + 3);
        if (close == std::string::npos) break;
        for (std::size_t i = open + 3; i < close; ++i) ++depth[i];
        out.any = out.any || close > open + 3;
        out.text.erase(close, 4);
        depth.erase(depth.begin() + static_cast<std::ptrdiff_t>(close), depth.begin() + static_cast<std::ptrdiff_t>(close) + 4);
        out.text.erase(open, 3);
        depth.erase(depth.begin() + static_cast<std::ptrdiff_t>(open), depth.begin() + static_cast<std::ptrdiff_t>(open) + 3);
    }
    out.underlined.resize(out.text.size());
    for (std::size_t i = 0; i < out.text.size(); ++i) out.underlined[i] = depth[i] > 0;
    return out;
}

// Runs the real pass on `input` split into two runs at `split`, so that run
// boundaries are crossed too.
Outcome realPass(const std::string& input, std::size_t split) {
    TextAttributes plain;
    TextAttributes struck;
    struck.strikethroughStyle = 1;
    AttributedString styled(std::string_view(input).substr(0, split), plain);
    styled.append(std::string_view(input).substr(split), struck);
    Outcome out;
    out.any = MarkdownAttributedBuilder::applyUnderlineTags(styled);
    out.text = styled.string();
    out.underlined.resize(out.text.size());
    for (const auto& run : styled.runs()) {
        for (std::size_t i = run.start; i < run.start + run.length; ++i) {
            out.underlined[i] = run.attributes.underlineStyle == text::kUnderlineStyleSingle;
        }
    }
    return out;
}

void expectSameAsModel(const std::string& input) {
    const Outcome expected = modelPass(input);
    const Outcome actual = realPass(input, input.size() / 2);
    ASSERT_EQ(actual.text, expected.text) << '"' << input << '"';
    ASSERT_EQ(actual.underlined, expected.underlined) << '"' << input << '"';
    ASSERT_EQ(actual.any, expected.any) << '"' << input << '"';
}

TEST(UnderlineTags, EveryShortStringOverTheTagAlphabetMatchesTheModel) {
    constexpr std::string_view alphabet = "<u/>x";
    for (std::size_t length = 0; length <= 7; ++length) {
        std::vector<std::size_t> digits(length, 0);
        while (true) {
            std::string s;
            for (std::size_t d : digits) s.push_back(alphabet[d]);
            expectSameAsModel(s);
            if (HasFatalFailure()) return;
            std::size_t k = 0;
            while (k < length && ++digits[k] == alphabet.size()) digits[k++] = 0;
            if (k == length) break;
        }
    }
}

TEST(UnderlineTags, LongRandomStringsMatchTheModel) {
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"<u>", "</u>", "<U>", "</U>", "<", "/", "u", ">", "x", "<u", "/u>", "</"};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int n = 0; n < 20000; ++n) {
        std::string s;
        const int count = 1 + n % 24;
        for (int i = 0; i < count; ++i) s += pieces[pick(random)];
        expectSameAsModel(s);
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace quenbry::textinsertion
