#pragma once

#include "quenbry/platform/common/FamilyFontCatalog.h"

#include <string>
#include <vector>

namespace quenbry::platform::sim {

// A fixed, deterministic font catalogue for tests and the simulated desktop.
// Families and their faces are plain data, so a test can show a machine with
// or without a given family or face. Widths are fixed too: a character
// advances half the point size, ASCII punctuation and the space a quarter,
// every character of a monospaced font 0.6 of it.
class SimFontCatalog : public common::FamilyFontCatalog {
public:
    struct Family {
        std::string name;
        std::vector<FontTraits> faces; // traits of each face (bold, italic)
        bool monospaced = false;
    };

    static constexpr const char* kSystemFamily = "Sim Sans";
    static constexpr const char* kMonospacedFamily = "Sim Mono";

    // "Sim Sans" and "Sim Mono" with all four faces, a serif family, and
    // "Helvetica Neue" (all four faces) unless `withHelveticaNeue` is false.
    static SimFontCatalog standard(bool withHelveticaNeue = true);

    SimFontCatalog(std::vector<Family> families, std::string systemFamily, std::string monospacedFamily,
                   double systemFontSize = 13);

    void addFamily(Family family);
    void removeFamily(std::string_view name);

    double systemFontSize() const override { return systemFontSize_; }
    bool hasFamily(std::string_view family) const override;
    std::optional<Font> font(std::string_view family, double pointSize, FontTraits traits) const override;
    const std::string& systemFamily() const override { return systemFamily_; }
    const std::string& monospacedFamily() const override { return monospacedFamily_; }
    bool isMonospaced(const Font& font) const override;
    double textWidth(std::string_view text, const Font& font) const override;

private:
    const Family* find(std::string_view name) const;

    std::vector<Family> families_;
    std::string systemFamily_;
    std::string monospacedFamily_;
    double systemFontSize_;
};

} // namespace quenbry::platform::sim
