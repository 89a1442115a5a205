/*
 * Turns a pasteboard item into the byte stream handed to the keeper process, and back. encodeItem
 * writes each flavour that has data as a decimal header followed by the raw type and data bytes.
 * decodeItem walks the same headers, using readNumber to take each decimal field and its
 * terminator off the front of the view.
 */
#include "KeeperFrames.h"

#include <charconv>

namespace quenbry::platform::linuxos::keeper {

namespace {

// Types are short names; data may be large but never beyond what a process
// can hold.
constexpr std::size_t kMaxTypeBytes = 1024;

// Parses the decimal digits before the first `end` and consumes them together with the terminator.
// An empty field, a missing terminator, a non-digit or an overflowing value fails and leaves
// `bytes` untouched.
bool readNumber(std::string_view& bytes, char end, std::size_t& value) {
    const auto stop = bytes.find(end);
    if (stop == std::string_view::npos || stop == 0) {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(bytes.data(), bytes.data() + stop, value);
    if (ec != std::errc() || ptr != bytes.data() + stop) {
        return false;
    }
    bytes.remove_prefix(stop + 1);
    return true;
}

} // namespace

std::string encodeItem(const PasteboardItem& item) {
    std::string out;
    for (const PasteboardFlavour& flavour : item.flavours) {
        // Flavours without data are left out, so an item in which every flavour lacks data encodes
        // to an empty string.
        if (!flavour.data) {
            continue;
        }
        out += std::to_string(flavour.type.size()) + " " + std::to_string(flavour.data->size()) + "\n";
        out += flavour.type;
        out += *flavour.data;
    }
    return out;
}

std::optional<PasteboardItem> decodeItem(std::string_view bytes) {
    PasteboardItem item;
    while (!bytes.empty()) {
        std::size_t typeBytes = 0;
        std::size_t dataBytes = 0;
        // Example: "4 2\ntextab" gives typeBytes 4, dataBytes 2, type "text" and data "ab". The
        // length test is split in two so that the subtraction `bytes.size() - typeBytes` cannot
        // wrap.
        if (!readNumber(bytes, ' ', typeBytes) || !readNumber(bytes, '\n', dataBytes) || typeBytes == 0 ||
            typeBytes > kMaxTypeBytes || bytes.size() < typeBytes || bytes.size() - typeBytes < dataBytes) {
            return std::nullopt;
        }
        std::string type(bytes.substr(0, typeBytes));
        std::string data(bytes.substr(typeBytes, dataBytes));
        bytes.remove_prefix(typeBytes + dataBytes);
        item.set(type, std::move(data));
    }
    // Empty input decodes to no item, which matches the empty encoding of an item without data.
    if (item.flavours.empty()) {
        return std::nullopt;
    }
    return item;
}

} // namespace quenbry::platform::linuxos::keeper
