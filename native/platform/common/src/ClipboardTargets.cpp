/*
 * Maps pasteboard types to X selection targets and Wayland MIME types and back, and converts the
 * text bytes between them. kMappings is the one table behind both directions. targetsFor walks it
 * in order to build the offer list. typeForTarget takes an entry's position in it as the rank when
 * reading. encodeFor and decodeFrom handle the Latin-1 STRING target, whose bytes differ from the
 * UTF-8 kept in a flavour.
 */
#include "quenbry/platform/common/ClipboardTargets.h"

#include "quenbry/platform/Pasteboard.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quenbry::platform::common::clipboard {

namespace pt = pasteboardtype;

namespace {

// One pairing of a pasteboard type with a target; a type may appear in several pairings.
struct Mapping {
    std::string_view type;
    std::string_view target;
};

// In offer order for each type; reading prefers earlier entries.
constexpr std::array kMappings{
    Mapping{pt::string, "UTF8_STRING"},   Mapping{pt::string, "text/plain;charset=utf-8"},
    Mapping{pt::string, "STRING"},        Mapping{pt::string, "TEXT"},
    Mapping{pt::rtf, "text/rtf"},         Mapping{pt::rtf, "text/richtext"},
    Mapping{pt::html, "text/html"},       Mapping{pt::png, "image/png"},
};

// Folds only through tolower byte by byte; strings of different length never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Only code points up to U+00FF fit, and in UTF-8 those start with 0xC2 or 0xC3. For example, "é"
// is C3 A9, which gives ((0xC3 & 3) << 6) | (0xA9 & 0x3F) = 0xE9. Any other lead byte, or a lead
// byte at the very end, yields none.
std::optional<std::string> toLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
        } else {
            return std::nullopt; // outside Latin-1
        }
    }
    return out;
}

// Reverses toLatin1: 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
std::string fromLatin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

} // namespace

std::vector<std::string> targetsFor(std::string_view type) {
    std::vector<std::string> targets;
    for (const Mapping& mapping : kMappings) {
        if (mapping.type == type) {
            targets.emplace_back(mapping.target);
        }
    }
    // A type without a mapping is offered under its own name alone.
    if (targets.empty()) {
        targets.emplace_back(type);
    }
    return targets;
}

// Rank is the table index, so "UTF8_STRING" (0) beats "STRING" (2) for text. A type named by its
// own target ranks 8, after every mapped one.
std::optional<TargetSource> typeForTarget(std::string_view target) {
    for (std::size_t i = 0; i < kMappings.size(); ++i) {
        if (equalsIgnoringCase(kMappings[i].target, target)) {
            if (kMappings[i].target == "TEXT") {
                return std::nullopt; // its encoding is the owner's choice; the others say theirs
            }
            return TargetSource{std::string(kMappings[i].type), static_cast<int>(i)};
        }
    }
    // "TARGETS" has no lower-case letter and reads as none, while "application/x-foo" reads as its
    // own type.
    if (std::none_of(target.begin(), target.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    // Comes after the table lookup, so "text/plain;charset=utf-8" has already matched above.
    if (target.substr(0, 10) == "text/plain") {
        return std::nullopt; // other charsets, or none said: the UTF-8 targets carry the text
    }
    return TargetSource{std::string(target), static_cast<int>(kMappings.size())};
}

// STRING with text outside Latin-1 gives none, while TEXT falls back to UTF8_STRING. Any other
// target sends the data unchanged, with the target as its property type.
std::optional<Encoded> encodeFor(std::string_view target, const std::string& data) {
    if (target == "STRING" || target == "TEXT") {
        if (auto latin1 = toLatin1(data)) {
            return Encoded{"STRING", std::move(*latin1)};
        }
        if (target == "STRING") {
            return std::nullopt;
        }
        return Encoded{"UTF8_STRING", data};
    }
    return Encoded{std::string(target), data};
}

std::string decodeFrom(std::string_view target, std::string_view type, std::string bytes) {
    // Either name suffices, which covers a TEXT request that the owner answered with property type
    // STRING.
    if (target == "STRING" || type == "STRING") {
        return fromLatin1(bytes);
    }
    return bytes;
}

} // namespace quenbry::platform::common::clipboard
