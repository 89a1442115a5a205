#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quenbry::text {

struct TextTab {
    enum class Alignment { left, right, center };
    Alignment alignment = Alignment::left;
    double location = 0; // points from the leading margin
    bool operator==(const TextTab&) const = default;
};

// A list whose items are the paragraphs that carry it. Identity matters: two
// paragraphs belong to the same list (and continue its numbering) only when
// they share the same TextList object.
class TextList {
public:
    static inline const std::string kDecimalFormat = "{decimal}.";
    static inline const std::string kDiscFormat = "{disc}";

    explicit TextList(std::string markerFormat, int startingItemNumber = 1)
        : markerFormat_(std::move(markerFormat)), startingItemNumber_(startingItemNumber) {}

    const std::string& markerFormat() const { return markerFormat_; }
    int startingItemNumber() const { return startingItemNumber_; }
    bool isOrdered() const { return markerFormat_.find("{decimal}") != std::string::npos; }
    // The marker text of the item numbered `itemNumber`: "3." or a bullet.
    std::string marker(int itemNumber) const;

private:
    std::string markerFormat_;
    int startingItemNumber_;
};

struct ParagraphStyle {
    std::vector<std::shared_ptr<const TextList>> textLists;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    std::vector<TextTab> tabStops;

    bool operator==(const ParagraphStyle&) const = default;
};

} // namespace quenbry::text
