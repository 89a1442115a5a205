#pragma once

#include "quenbry/platform/Pasteboard.h"
#include "quenbry/platform/sim/SimFacility.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform::sim {

// The simulated general pasteboard: items with ordered flavours and a change
// count, plus the faults a real one shows (writes that fail, a read-back that
// answers with older contents). The user copies with "pasteboard-copy".
// Facility "pasteboard", commands "pasteboard-copy" and "pasteboard-faults"
// (see docs/sim-desktop.md). Lazy items keep their provider and record
// every type it is asked for.
class SimPasteboard final : public Pasteboard, public SimFacility {
public:
    // What the user does: copy these items (clear, then write; never fails).
    void userCopy(std::vector<PasteboardItem> items);
    // The next `count` writes (writeItems or setString) fail and change nothing.
    void failNextWrites(int count) { failWrites_ = count; }
    // The next `count` string reads answer another text than the one stored
    // (the stored text followed by U+FFFD), as a pasteboard that another
    // writer raced with would.
    void garbleNextReads(int count) { garbledReads_ = count; }
    // The first item's data of one type, asking a lazy item's provider for
    // that type only (what an application does when it pastes).
    std::optional<std::string> firstItemData(std::string_view type) const;
    // The types lazy providers were asked for, in order, since the world began.
    const std::vector<std::string>& providerRequests() const { return providerRequests_; }
    // How many times anyone cleared the pasteboard to write it.
    int ownershipChanges() const { return static_cast<int>(changeCount_ - initialChangeCount_); }

    // Pasteboard
    std::int64_t changeCount() const override { return changeCount_; }
    std::int64_t clearContents() override;
    std::vector<PasteboardItem> items() const override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    bool writeLazyItem(PasteboardLazyItem item) override;
    std::optional<std::string> string(std::string_view type) const override;
    bool setString(const std::string& text, std::string_view type) override;

    // SimFacility
    std::string name() const override { return "pasteboard"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override { return {"pasteboard-copy", "pasteboard-faults"}; }
    Json handle(const std::string& op, const Json& request) override;

private:
    bool consumeFailure();
    // The data of one flavour, asking the item's provider when it is promised.
    std::optional<std::string> deliver(std::size_t index, const PasteboardFlavour& flavour) const;

    std::int64_t changeCount_ = 0;
    std::int64_t initialChangeCount_ = 0;
    std::vector<PasteboardItem> items_;
    // One per item: the provider of its promised flavours (empty for items
    // written with their data).
    std::vector<PasteboardDataProvider> providers_;
    mutable std::vector<std::string> providerRequests_;
    int failWrites_ = 0;
    mutable int garbledReads_ = 0;
};

// Fixture form of pasteboard items (docs/sim-desktop.md), both ways.
std::vector<PasteboardItem> parsePasteboardItems(const Json& value, const std::string& path);
Json pasteboardItemsToJson(const std::vector<PasteboardItem>& items);

} // namespace quenbry::platform::sim
