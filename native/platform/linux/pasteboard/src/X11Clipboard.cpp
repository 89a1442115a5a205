#include "quenbry/platform/linux/X11Clipboard.h"

#include "SelectionOwner.h"
#include "SelectionReader.h"

#include <cstdio>

namespace quenbry::platform::linuxos {

namespace {

// How long an exiting process waits for the clipboard manager to take its copy.
constexpr std::chrono::milliseconds kHandOffTimeout{2000};

std::optional<std::string> deliver(const PasteboardFlavour& flavour, const PasteboardDataProvider& provider) {
    if (flavour.data || !provider) {
        return flavour.data;
    }
    return provider(flavour.type);
}

} // namespace

std::unique_ptr<X11Clipboard> X11Clipboard::open(const std::string& displayName, std::string& error) {
    return open(displayName, Options{}, error);
}

std::unique_ptr<X11Clipboard> X11Clipboard::open(const std::string& displayName, Options options, std::string& error) {
    auto owner = SelectionOwner::start(displayName, error);
    if (!owner) {
        return nullptr;
    }
    auto reader = SelectionReader::open(displayName, options.replyTimeout, error);
    if (!reader) {
        return nullptr;
    }
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(owner), std::move(reader)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<SelectionOwner> owner, std::unique_ptr<SelectionReader> reader)
    : owner_(std::move(owner)), reader_(std::move(reader)) {}

X11Clipboard::~X11Clipboard() {
    const std::optional<SelectionOwner::Held> held = owner_->held();
    if (held && !held->items.empty() && !owner_->handOff(kHandOffTimeout)) {
        std::fprintf(stderr, "[Clipboard] no clipboard manager took the clipboard: its contents leave with this process\n");
    }
}

bool X11Clipboard::ownsSelection() const { return owner_->owns(); }

std::int64_t X11Clipboard::changeCount() const { return owner_->changeCount(); }

std::int64_t X11Clipboard::clearContents() { return owner_->take(); }

std::vector<PasteboardItem> X11Clipboard::items() const {
    std::optional<SelectionOwner::Held> held = owner_->held();
    if (!held) {
        return reader_->read(std::nullopt);
    }
    for (std::size_t i = 0; i < held->items.size(); ++i) {
        for (PasteboardFlavour& flavour : held->items[i].flavours) {
            flavour.data = deliver(flavour, held->providers[i]);
        }
    }
    return std::move(held->items);
}

bool X11Clipboard::writeItems(const std::vector<PasteboardItem>& items) { return owner_->append(items, {}); }

bool X11Clipboard::writeLazyItem(PasteboardLazyItem item) {
    return owner_->append({std::move(item.item)}, {std::move(item.provider)});
}

std::optional<std::string> X11Clipboard::string(std::string_view type) const {
    std::optional<SelectionOwner::Held> held = owner_->held();
    const std::vector<PasteboardItem> items = held ? std::move(held->items) : reader_->read(type);
    if (items.empty()) {
        return std::nullopt;
    }
    for (const PasteboardFlavour& flavour : items.front().flavours) {
        if (flavour.type == type) {
            return held ? deliver(flavour, held->providers.front()) : flavour.data;
        }
    }
    return std::nullopt;
}

bool X11Clipboard::setString(const std::string& text, std::string_view type) { return owner_->setFirst(type, text); }

} // namespace quenbry::platform::linuxos
