#pragma once

#include "quenbry/platform/common/FamilyFontCatalog.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenbry::platform::linuxos {

// The installed fonts as fontconfig sees them. The system fonts are what
// "sans-serif" and "monospace" resolve to. A family's faces are listed once
// and cached; a face "has" bold when its weight is at least demibold and
// italic when its slant is italic or oblique. Widths are measured with pango
// over the same configuration.
class PangoTextWidths;

class FontconfigCatalog : public common::FamilyFontCatalog {
public:
    explicit FontconfigCatalog(double systemFontSize = 13);
    ~FontconfigCatalog() override;
    FontconfigCatalog(const FontconfigCatalog&) = delete;
    FontconfigCatalog& operator=(const FontconfigCatalog&) = delete;

    double systemFontSize() const override { return systemFontSize_; }
    bool hasFamily(std::string_view family) const override;
    std::optional<Font> font(std::string_view family, double pointSize, FontTraits traits) const override;
    bool isMonospaced(const Font& font) const override;
    double textWidth(std::string_view text, const Font& font) const override;

    const std::string& systemFamily() const override { return systemFamily_; }
    const std::string& monospacedFamily() const override { return monospacedFamily_; }

private:
    struct Face {
        int weight;
        int slant;
        int width;
        bool monospaced;
    };
    const std::vector<Face>& faces(std::string_view family) const;
    std::string resolve(const char* pattern) const;

    struct Config;
    std::unique_ptr<Config> config_;
    std::unique_ptr<PangoTextWidths> widths_;
    double systemFontSize_;
    std::string systemFamily_;
    std::string monospacedFamily_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::vector<Face>, std::less<>> faces_;
};

} // namespace quenbry::platform::linuxos
