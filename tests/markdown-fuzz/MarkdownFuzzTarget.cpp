// libFuzzer target: any input builds, and the outputs stay well formed.
#include "MarkdownAttributedBuilder.h"
#include "quenbry/platform/sim/SimFontCatalog.h"
#include "quenbry/text/Utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using quenbry::platform::sim::SimFontCatalog;
using quenbry::textinsertion::MarkdownAttributedBuilder;
using quenbry::textinsertion::MarkdownBuildOptions;
namespace utf8 = quenbry::text::utf8;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkBalancedRtf(const std::string& rtf) {
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        check(static_cast<unsigned char>(c) < 0x80);
        if (c == '\\') {
            ++i; // escaped character or first letter of a control word
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
            check(depth >= 0);
            check(depth > 0 || i + 1 == rtf.size());
        }
    }
    check(depth == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SimFontCatalog withHelvetica = SimFontCatalog::standard(true);
    static const SimFontCatalog withoutHelvetica = SimFontCatalog::standard(false);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool addon = size > 0 && (data[0] & 1);
    const auto& fonts = size > 0 && (data[0] & 2) ? withHelvetica : withoutHelvetica;
    const MarkdownBuildOptions options =
        addon ? MarkdownBuildOptions::addon([](const std::string& line) { check(!line.empty()); })
              : MarkdownBuildOptions::engine();

    const auto payload = MarkdownAttributedBuilder::build(text, fonts, options);
    check(payload.plainText == payload.attributed.string());
    check(utf8::isValid(payload.plainText));
    check(payload.plainText.size() <= 3 * size + 1);
    if (utf8::isValid(text) && text.find_first_of("*_`~[<#-+.)\\&0123456789") == std::string_view::npos &&
        text.find('\r') == std::string_view::npos) {
        // Nothing that could be Markdown: the text comes back unchanged and unformatted.
        check(!payload.hasFormatting);
        check(payload.plainText == text);
    }
    // Carriage returns that end lines (CRLF text) never reach the text, outside
    // code blocks (and unless a character reference such as "&#13;" writes one).
    bool crlfOnly = text.find_first_of("`~&") == std::string_view::npos;
    for (std::size_t cr = text.find('\r'); crlfOnly && cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
        crlfOnly = cr + 1 < text.size() && text[cr + 1] == '\n';
    }
    if (crlfOnly) {
        check(payload.plainText.find('\r') == std::string::npos);
    }
    const std::string html = MarkdownAttributedBuilder::semanticHTML(payload.attributed, options);
    check(utf8::isValid(html));
    check(html.rfind("<html><head><meta charset=\"utf-8\"></head><body>", 0) == 0);
    checkBalancedRtf(MarkdownAttributedBuilder::rtfData(payload.attributed, fonts, options));
    return 0;
}
