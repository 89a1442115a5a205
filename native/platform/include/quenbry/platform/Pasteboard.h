#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenbry::platform {

// The pasteboard type names the product reads and writes.
namespace pasteboardtype {
inline constexpr std::string_view string = "public.utf8-plain-text";
inline constexpr std::string_view rtf = "public.rtf";
inline constexpr std::string_view html = "public.html";
inline constexpr std::string_view png = "public.png";
// Present (with empty data) beside contents that clipboard managers should
// not record because they are temporary.
inline constexpr std::string_view transient = "org.nspasteboard.TransientType";
} // namespace pasteboardtype

// One flavour of a pasteboard item: a type and its bytes (UTF-8 for text
// types). `data` is absent when the item promises the type but its provider
// delivers nothing when asked.
struct PasteboardFlavour {
    std::string type;
    std::optional<std::string> data;

    bool operator==(const PasteboardFlavour&) const = default;
};

// One item: its flavours in the order they were added (readers that take the
// first type they understand depend on it).
struct PasteboardItem {
    std::vector<PasteboardFlavour> flavours;

    // The data of the first flavour of `type`, if any and if it delivers.
    std::optional<std::string> data(std::string_view type) const {
        for (const PasteboardFlavour& flavour : flavours) {
            if (flavour.type == type) {
                return flavour.data;
            }
        }
        return std::nullopt;
    }
    // Adds a flavour, or replaces the data of an existing one in place.
    void set(std::string_view type, std::string bytes) {
        for (PasteboardFlavour& flavour : flavours) {
            if (flavour.type == type) {
                flavour.data = std::move(bytes);
                return;
            }
        }
        flavours.push_back({std::string(type), std::move(bytes)});
    }

    bool operator==(const PasteboardItem&) const = default;
};

// Serves the data of an item's promised flavours when a reader asks for one
// type (nullopt delivers nothing). A real clipboard answers readers from its
// own thread, so a provider may run on any thread: it should only read what it
// captured and set atomics.
using PasteboardDataProvider = std::function<std::optional<std::string>(std::string_view type)>;

// An item written lazily: flavours with data are carried as they are; those
// without data are promised and come from `provider` when a reader asks.
struct PasteboardLazyItem {
    PasteboardItem item;
    PasteboardDataProvider provider;
};

// The general pasteboard, shared by every application. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Counts ownership changes: each clearContents() by anyone increments it,
    // so a reader can tell whether someone wrote after it did.
    virtual std::int64_t changeCount() const = 0;
    // Empties the pasteboard and takes ownership; returns the new change count.
    virtual std::int64_t clearContents() = 0;
    // Every item, with the promised flavours of lazy items asked of their
    // providers (string() asks only for the type it reads).
    virtual std::vector<PasteboardItem> items() const = 0;
    // Appends items after those already there. False when the write failed
    // (nothing or only part may then be on the pasteboard).
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
    // Appends one lazily provided item (see PasteboardLazyItem). The pasteboard
    // keeps the provider while the item stays on it. False when the write failed.
    virtual bool writeLazyItem(PasteboardLazyItem item) = 0;
    // The first item's data of this type, as a string.
    virtual std::optional<std::string> string(std::string_view type) const = 0;
    // Sets the type on the first item (creating it when there is none).
    virtual bool setString(const std::string& text, std::string_view type) = 0;
};

} // namespace quenbry::platform
