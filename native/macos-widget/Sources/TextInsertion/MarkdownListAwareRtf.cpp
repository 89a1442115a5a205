// Turns list items into real list paragraphs for the RTF writer: each item
// gets a text list, hanging indents, tab stops and its visible marker, so
// that word processors read numbered and bulleted lists.
#include "MarkdownAttributedBuilder.h"

#include <memory>

namespace quenbry::textinsertion {

text::AttributedString MarkdownAttributedBuilder::listAwareForRTF(const text::AttributedString& styled,
                                                                  const platform::FontCatalog& fonts,
                                                                  const MarkdownBuildOptions& options) {
    if (styled.empty()) {
        return styled;
    }
    const platform::Font markerFont = baseFont(fonts, options, fonts.systemFontSize());
    text::AttributedString out;
    std::shared_ptr<const text::TextList> list;
    std::optional<std::string> listType;
    int itemNumber = 0;
    for (const auto& range : styled.paragraphRanges()) {
        const std::optional<std::string> type = styled.attributesAt(range.start).customString(listTypeKey);
        if (!type) {
            out.append(styled.substring(range));
            list.reset();
            listType.reset();
            continue;
        }
        if (!list || listType != type) {
            list = std::make_shared<const text::TextList>(*type == "ol" ? text::TextList::kDecimalFormat
                                                                        : text::TextList::kDiscFormat);
            listType = type;
            itemNumber = 0;
        }
        ++itemNumber;
        text::ParagraphStyle style;
        style.textLists = {list};
        style.firstLineHeadIndent = 0;
        style.headIndent = 24;
        style.tabStops = {{text::TextTab::Alignment::left, 12}, {text::TextTab::Alignment::left, 24}};

        text::TextAttributes markerAttributes;
        markerAttributes.font = markerFont;
        std::string prefix(1, '\t');
        prefix += list->marker(itemNumber);
        prefix += '\t';
        text::AttributedString item(prefix, markerAttributes);
        item.append(styled.substring(range));
        item.modifyAttributes([&](text::TextAttributes& a) { a.paragraphStyle = style; });
        out.append(item);
    }
    return out;
}

} // namespace quenbry::textinsertion
