#include "quenbry/platform/sim/SimPasteboard.h"

namespace quenbry::platform::sim {

std::int64_t SimPasteboard::clearContents() {
    items_.clear();
    return ++changeCount_;
}

bool SimPasteboard::consumeFailure() {
    if (failWrites_ > 0) {
        --failWrites_;
        return true;
    }
    return false;
}

bool SimPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    if (consumeFailure()) {
        return false;
    }
    items_.insert(items_.end(), items.begin(), items.end());
    return true;
}

std::optional<std::string> SimPasteboard::string(std::string_view type) const {
    std::optional<std::string> text = items_.empty() ? std::nullopt : items_.front().data(type);
    if (garbledReads_ > 0) {
        --garbledReads_;
        text = text.value_or("") + "\xEF\xBF\xBD";
    }
    return text;
}

bool SimPasteboard::setString(const std::string& text, std::string_view type) {
    if (consumeFailure()) {
        return false;
    }
    if (items_.empty()) {
        items_.emplace_back();
    }
    items_.front().set(type, text);
    return true;
}

void SimPasteboard::userCopy(std::vector<PasteboardItem> items) {
    clearContents();
    items_ = std::move(items);
}

} // namespace quenbry::platform::sim
