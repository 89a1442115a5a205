// Turns list items into real list paragraphs for the RTF writer: each item
// gets a text list, hanging indents, tab stops and its visible marker, so
// that word processors read numbered and bulleted lists.
#include "MarkdownAttributedBuilder.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quenbry::textinsertion {

namespace {

// The marker sits at the first tab stop; its text, and the item's wrapped
// lines, at the head indent, this much further in.
constexpr double kMarkerAt = 12;
constexpr double kMarkerRoom = 12;
// A marker wider than its room (two-digit numbers, or one digit in a wide
// font) would push the item's first line on to the reader's next default
// tab while its wrapped lines stay at the head indent. Such a list gets the
// width of its widest marker and a quarter of the font size instead.
constexpr double kLeastSpaceAfterMarker = 1;
constexpr double kSpaceAfterWideMarker = 0.25; // of the marker font's size

double markerRoom(double widestMarker, const platform::Font& markerFont) {
    if (widestMarker + kLeastSpaceAfterMarker <= kMarkerRoom) {
        return kMarkerRoom;
    }
    return std::ceil(widestMarker + kSpaceAfterWideMarker * markerFont.pointSize);
}

} // namespace

text::AttributedString MarkdownAttributedBuilder::listAwareForRTF(const text::AttributedString& styled,
                                                                  const platform::FontCatalog& fonts,
                                                                  const MarkdownBuildOptions& options) {
    if (styled.empty()) {
        return styled;
    }
    const platform::Font markerFont = baseFont(fonts, options, fonts.systemFontSize());
    const auto paragraphs = styled.paragraphRanges();
    std::vector<std::optional<std::string>> types;
    types.reserve(paragraphs.size());
    for (const auto& range : paragraphs) {
        types.push_back(styled.attributesAt(range.start).customString(listTypeKey));
    }

    text::AttributedString out;
    for (std::size_t first = 0; first < paragraphs.size();) {
        const std::optional<std::string>& type = types[first];
        if (!type) {
            out.append(styled.substring(paragraphs[first]));
            ++first;
            continue;
        }
        // One list: the paragraphs of this type that follow each other.
        std::size_t end = first;
        while (end < paragraphs.size() && types[end] == type) {
            ++end;
        }
        const auto list = std::make_shared<const text::TextList>(*type == "ol" ? text::TextList::kDecimalFormat
                                                                               : text::TextList::kDiscFormat);
        const int count = static_cast<int>(end - first);
        double widest = 0;
        for (int n = 1; n <= count; ++n) {
            widest = std::max(widest, fonts.textWidth(list->marker(n), markerFont));
        }
        const double textAt = kMarkerAt + markerRoom(widest, markerFont);

        text::ParagraphStyle style;
        style.textLists = {list};
        style.firstLineHeadIndent = 0;
        style.headIndent = textAt;
        style.tabStops = {{text::TextTab::Alignment::left, kMarkerAt}, {text::TextTab::Alignment::left, textAt}};
        text::TextAttributes markerAttributes;
        markerAttributes.font = markerFont;
        for (int n = 1; n <= count; ++n) {
            std::string prefix(1, '\t');
            prefix += list->marker(n);
            prefix += '\t';
            text::AttributedString item(prefix, markerAttributes);
            item.append(styled.substring(paragraphs[first + static_cast<std::size_t>(n - 1)]));
            item.modifyAttributes([&](text::TextAttributes& a) { a.paragraphStyle = style; });
            out.append(item);
        }
        first = end;
    }
    return out;
}

} // namespace quenbry::textinsertion
