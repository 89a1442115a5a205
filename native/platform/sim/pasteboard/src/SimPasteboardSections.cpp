// The pasteboard's fixture section, state and control commands.
#include "quenbry/platform/sim/SimPasteboard.h"

#include "quenbry/text/Utf8.h"

namespace quenbry::platform::sim {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Two lowercase digits per byte, high nibble first: byte 0x0A becomes "0a".
std::string toHex(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
    return out;
}

// Accepts either case; odd length or any non-hex character gives nullopt. Example: "4A" gives
// 4*16+10 = 74.
std::optional<std::string> fromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// Exactly one of text, hex or `undelivered: true` must be given, so `undelivered: false` with
// neither text nor hex fails. An undelivered flavour keeps its data empty, which deliver treats as
// promised.
PasteboardFlavour parseFlavour(const Json& value, const std::string& path) {
    json::expectObject(value, path);
    json::allowOnly(value, path, {"type", "text", "hex", "undelivered"});
    PasteboardFlavour flavour{json::requireString(value, path, "type"), std::nullopt};
    if (flavour.type.empty()) {
        json::fail(json::pointer(path, "type"), "expected a non-empty type name");
    }
    const auto text = json::optionalString(value, path, "text");
    const auto hex = json::optionalString(value, path, "hex");
    const bool undelivered = json::optionalBool(value, path, "undelivered").value_or(false);
    if (static_cast<int>(text.has_value()) + static_cast<int>(hex.has_value()) + static_cast<int>(undelivered) != 1) {
        json::fail(path, "expected exactly one of text, hex or \"undelivered\": true");
    }
    if (text) {
        flavour.data = *text;
    } else if (hex) {
        flavour.data = fromHex(*hex);
        if (!flavour.data) {
            json::fail(json::pointer(path, "hex"), "expected an even number of hexadecimal digits");
        }
    }
    return flavour;
}

// Valid UTF-8 is written as text and anything else as hex, so binary data survives a round trip
// through parseFlavour; hex that happens to be valid UTF-8 comes back as text.
Json flavourToJson(const PasteboardFlavour& flavour) {
    if (!flavour.data) {
        return Json{{"type", flavour.type}, {"undelivered", true}};
    }
    if (text::utf8::isValid(*flavour.data)) {
        return Json{{"type", flavour.type}, {"text", *flavour.data}};
    }
    return Json{{"type", flavour.type}, {"hex", toHex(*flavour.data)}};
}

// An absent key counts as 0.
int nonNegativeCount(const Json& object, const std::string& path, std::string_view key) {
    const int count = json::optionalInt(object, path, key).value_or(0);
    if (count < 0) {
        json::fail(json::pointer(path, key), "expected a count >= 0");
    }
    return count;
}

} // namespace

// An item without "flavours" is accepted as an item with no flavours.
std::vector<PasteboardItem> parsePasteboardItems(const Json& value, const std::string& path) {
    std::vector<PasteboardItem> items;
    const Json& list = json::expectArray(value, path);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string itemPath = json::pointer(path, i);
        json::expectObject(list[i], itemPath);
        json::allowOnly(list[i], itemPath, {"flavours"});
        PasteboardItem item;
        if (list[i].contains("flavours")) {
            const std::string flavoursPath = json::pointer(itemPath, "flavours");
            const Json& flavours = json::expectArray(list[i]["flavours"], flavoursPath);
            for (std::size_t f = 0; f < flavours.size(); ++f) {
                item.flavours.push_back(parseFlavour(flavours[f], json::pointer(flavoursPath, f)));
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

Json pasteboardItemsToJson(const std::vector<PasteboardItem>& items) {
    Json list = Json::array();
    for (const PasteboardItem& item : items) {
        Json flavours = Json::array();
        for (const PasteboardFlavour& flavour : item.flavours) {
            flavours.push_back(flavourToJson(flavour));
        }
        list.push_back(Json{{"flavours", flavours}});
    }
    return list;
}

// All fields are validated before the closure is returned, so a bad section leaves the pasteboard
// untouched.
std::function<void()> SimPasteboard::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"changeCount", "items", "failWrites", "garbledReads", "providerRequests"});
    const int changeCount = json::optionalInt(section, path, "changeCount").value_or(0);
    if (changeCount < 0) {
        json::fail(json::pointer(path, "changeCount"), "expected a count >= 0");
    }
    std::vector<PasteboardItem> items =
        section.contains("items") ? parsePasteboardItems(section["items"], json::pointer(path, "items")) : std::vector<PasteboardItem>{};
    const int failWrites = nonNegativeCount(section, path, "failWrites");
    const int garbledReads = nonNegativeCount(section, path, "garbledReads");
    std::vector<std::string> providerRequests;
    if (section.contains("providerRequests")) {
        const std::string requestsPath = json::pointer(path, "providerRequests");
        const Json& list = json::expectArray(section["providerRequests"], requestsPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string()) {
                json::fail(json::pointer(requestsPath, i), "expected a type name");
            }
            providerRequests.push_back(list[i].get<std::string>());
        }
    }
    return [this, changeCount, items = std::move(items), failWrites, garbledReads, providerRequests = std::move(providerRequests)] {
        // Setting the baseline to the loaded count makes ownershipChanges start from 0 after each
        // load.
        changeCount_ = initialChangeCount_ = changeCount;
        items_ = items;
        // Loaded items have no providers, so their undelivered flavours read as empty.
        providers_.assign(items_.size(), nullptr);
        providerRequests_ = providerRequests;
        failWrites_ = failWrites;
        garbledReads_ = garbledReads;
    };
}

// Serialises the stored items without resolving them, so promised flavours appear as undelivered
// and no provider is asked.
Json SimPasteboard::state() const {
    return Json{{"changeCount", changeCount_},
                {"items", pasteboardItemsToJson(items_)},
                {"failWrites", failWrites_},
                {"garbledReads", garbledReads_},
                {"providerRequests", providerRequests_}};
}

// pasteboard-copy needs exactly one of items or text; text becomes a single item with one string
// flavour. It answers with the change count after the copy. pasteboard-faults changes only the
// counts present and answers with both.
Json SimPasteboard::handle(const std::string& op, const Json& request) {
    if (op == "pasteboard-copy") {
        json::allowOnly(request, "", {"op", "id", "items", "text"});
        const bool hasItems = request.contains("items");
        const auto text = json::optionalString(request, "", "text");
        if (hasItems == text.has_value()) {
            json::fail("", "expected either items or text");
        }
        std::vector<PasteboardItem> items;
        if (hasItems) {
            items = parsePasteboardItems(request["items"], "/items");
        } else {
            items.push_back(PasteboardItem{{{std::string(pasteboardtype::string), *text}}});
        }
        userCopy(std::move(items));
        return Json{{"changeCount", changeCount_}};
    }
    if (op == "pasteboard-faults") {
        json::allowOnly(request, "", {"op", "id", "failWrites", "garbledReads"});
        if (request.contains("failWrites")) {
            failWrites_ = nonNegativeCount(request, "", "failWrites");
        }
        if (request.contains("garbledReads")) {
            garbledReads_ = nonNegativeCount(request, "", "garbledReads");
        }
        return Json{{"failWrites", failWrites_}, {"garbledReads", garbledReads_}};
    }
    throw SimError("unsupported op: " + op);
}

} // namespace quenbry::platform::sim
