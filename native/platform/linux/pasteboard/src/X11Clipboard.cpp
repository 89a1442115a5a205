/*
 * Presents the clipboard by combining a SelectionOwner, which holds what this process wrote, with
 * a SelectionReader, which fetches what another client owns. Reads use the owner's held copy when
 * there is one and otherwise ask the reader. Lazy flavours are filled by calling their provider,
 * with providers matched to items by index. Every write goes to the owner. On destruction,
 * keepAfterExit passes the first held item to a clipboard manager, or failing that to a keeper
 * process, unless the item carries the password-manager marker.
 */
#include "quenbry/platform/linux/X11Clipboard.h"

#include "KeeperLaunch.h"
#include "SelectionOwner.h"
#include "SelectionReader.h"

#include <cstdio>

namespace quenbry::platform::linuxos {

namespace {

// How long an exiting process waits for the clipboard manager, or the
// keeper, to take its copy.
constexpr std::chrono::milliseconds kHandOffTimeout{2000};

// A password manager's copy carries this marker: a secret is never handed to
// a process that would keep it after its owner let it go.
constexpr std::string_view kSecretMarker = "x-kde-passwordManagerHint";

// Returns true when any flavour's type equals the marker exactly; the flavour's data is not looked
// at.
bool isSecret(const PasteboardItem& item) {
    for (const PasteboardFlavour& flavour : item.flavours) {
        if (flavour.type == kSecretMarker) {
            return true;
        }
    }
    return false;
}

// Data already present wins, and a flavour with no data and no provider returns its empty data.
// Otherwise the provider is asked for this flavour's type, and its answer is returned as is.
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
    // The owner is started first; if the reader then fails, that owner is released along with its
    // unique_ptr.
    auto owner = SelectionOwner::start(displayName, error);
    if (!owner) {
        return nullptr;
    }
    auto reader = SelectionReader::open(displayName, options.replyTimeout, error);
    if (!reader) {
        return nullptr;
    }
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(displayName, std::move(options.keeperPath), std::move(owner), std::move(reader)));
}

X11Clipboard::X11Clipboard(std::string displayName, std::string keeperPath, std::unique_ptr<SelectionOwner> owner,
                           std::unique_ptr<SelectionReader> reader)
    : displayName_(std::move(displayName)), keeperPath_(std::move(keeperPath)), owner_(std::move(owner)), reader_(std::move(reader)) {}

// Runs the hand-off before owner_ and reader_ are destroyed, while the owner still holds the data.
X11Clipboard::~X11Clipboard() { keepAfterExit(); }

void X11Clipboard::keepAfterExit() {
    // keepMutex_ serialises calls to this method.
    std::lock_guard lock(keepMutex_);
    std::optional<SelectionOwner::Held> held = owner_->held();
    if (!held || held->items.empty() || held->items.front().flavours.empty()) {
        return; // nothing of ours is the clipboard
    }
    PasteboardItem first = std::move(held->items.front());
    // Lazy flavours are filled now, so the copy is passed on as bytes rather than as a provider
    // belonging to this process.
    for (PasteboardFlavour& flavour : first.flavours) {
        flavour.data = deliver(flavour, held->providers.front());
    }
    if (isSecret(first)) {
        std::fprintf(stderr, "[Clipboard] the clipboard holds a password manager's secret: it leaves with this process\n");
        return;
    }
    // The first choice is a clipboard manager taking the selection, waited for up to
    // kHandOffTimeout (2 s).
    if (owner_->handOff(kHandOffTimeout)) {
        return;
    }
    std::string why;
    // Taken over at our own time, so a copy made since wins over the keeper.
    if (handToKeeper(displayName_, keeperPath_, first, owner_->acquiredAt(), kHandOffTimeout, why)) {
        std::fprintf(stderr, "[Clipboard] no clipboard manager: a keeper process serves the clipboard until another application copies\n");
        return;
    }
    std::fprintf(stderr, "[Clipboard] no clipboard manager took the clipboard, nor the keeper (%s): its contents leave with this process\n",
                 why.c_str());
}

bool X11Clipboard::ownsSelection() const { return owner_->owns(); }

std::int64_t X11Clipboard::changeCount() const { return owner_->changeCount(); }

std::int64_t X11Clipboard::clearContents() { return owner_->take(); }

// Providers are indexed like items, so items[i] is filled by providers[i].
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
    // Another owner is asked only for the requested type.
    const std::vector<PasteboardItem> items = held ? std::move(held->items) : reader_->read(type);
    if (items.empty()) {
        return std::nullopt;
    }
    for (const PasteboardFlavour& flavour : items.front().flavours) {
        if (flavour.type == type) {
            // Only the first item is searched; a held lazy flavour is filled through the first
            // provider.
            return held ? deliver(flavour, held->providers.front()) : flavour.data;
        }
    }
    return std::nullopt;
}

bool X11Clipboard::setString(const std::string& text, std::string_view type) { return owner_->setFirst(type, text); }

} // namespace quenbry::platform::linuxos
