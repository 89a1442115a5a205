/*
 * Implements the simulated pasteboard with parallel vectors: items_ holds the items and providers_
 * holds a provider for lazily written items and an empty one otherwise. changeCount_ rises only
 * when contents are cleared; writes append to the current items and can be made to fail by a
 * failure counter. String reads can be garbled by a second counter, and promised flavours are
 * resolved through deliver, which asks the item's provider and logs each type requested.
 */
#include "quenbry/platform/sim/SimPasteboard.h"

namespace quenbry::platform::sim {

std::int64_t SimPasteboard::clearContents() {
    items_.clear();
    providers_.clear();
    // Returns the new count.
    return ++changeCount_;
}

// Each write attempt consumes one scheduled failure, so failWrites_ counts writes, not time.
bool SimPasteboard::consumeFailure() {
    if (failWrites_ > 0) {
        --failWrites_;
        return true;
    }
    return false;
}

// Stored data wins. Without data and without a provider the result is empty, which is how an
// undelivered flavour loaded from a fixture reads.
std::optional<std::string> SimPasteboard::deliver(std::size_t index, const PasteboardFlavour& flavour) const {
    if (flavour.data || index >= providers_.size() || !providers_[index]) {
        return flavour.data;
    }
    providerRequests_.push_back(flavour.type);
    // The provider may clear or rewrite the pasteboard while it answers, so
    // it is called on a copy.
    const PasteboardDataProvider provider = providers_[index];
    return provider(flavour.type);
}

// Resolves every flavour, so each promised type is requested from its provider and logged.
std::vector<PasteboardItem> SimPasteboard::items() const {
    std::vector<PasteboardItem> resolved = items_;
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        for (PasteboardFlavour& flavour : resolved[i].flavours) {
            flavour.data = deliver(i, flavour);
        }
    }
    return resolved;
}

// Looks only at the first item and its first flavour of the type.
std::optional<std::string> SimPasteboard::firstItemData(std::string_view type) const {
    if (items_.empty()) {
        return std::nullopt;
    }
    for (const PasteboardFlavour& flavour : items_.front().flavours) {
        if (flavour.type == type) {
            return deliver(0, flavour);
        }
    }
    return std::nullopt;
}

// Appends without clearing; empty providers keep providers_ the same length as items_.
bool SimPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    if (consumeFailure()) {
        return false;
    }
    items_.insert(items_.end(), items.begin(), items.end());
    providers_.resize(items_.size());
    return true;
}

bool SimPasteboard::writeLazyItem(PasteboardLazyItem item) {
    if (consumeFailure()) {
        return false;
    }
    providers_.resize(items_.size());
    items_.push_back(std::move(item.item));
    providers_.push_back(std::move(item.provider));
    return true;
}

// A garbled read is consumed even when nothing is stored, turning a missing text into the
// replacement character alone.
std::optional<std::string> SimPasteboard::string(std::string_view type) const {
    std::optional<std::string> text = firstItemData(type);
    if (garbledReads_ > 0) {
        --garbledReads_;
        text = text.value_or("") + "\xEF\xBF\xBD";
    }
    return text;
}

// Writes into the first item, creating one if needed, without changing the change count.
bool SimPasteboard::setString(const std::string& text, std::string_view type) {
    if (consumeFailure()) {
        return false;
    }
    if (items_.empty()) {
        items_.emplace_back();
        providers_.resize(items_.size());
    }
    items_.front().set(type, text);
    return true;
}

// Bumps the change count once and never consumes a scheduled failure.
void SimPasteboard::userCopy(std::vector<PasteboardItem> items) {
    clearContents();
    items_ = std::move(items);
    providers_.resize(items_.size());
}

} // namespace quenbry::platform::sim
