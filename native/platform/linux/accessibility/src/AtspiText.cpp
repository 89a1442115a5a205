// Text through AT-SPI's Text and EditableText interfaces. AT-SPI offsets
// count characters; every offset crossing this file's boundary is UTF-16.
#include "AtspiText.h"

#include "AtspiCall.h"
#include "CharacterOffsets.h"
#include "quenbry/text/Utf16.h"
#include "quenbry/text/Utf8.h"

#include <limits>
#include <optional>
#include <string>

namespace quenbry::platform::linuxos {

namespace {

// One reading of the text together with its selection, so the character offsets are converted
// against the same text they index.
struct Snapshot {
    std::u16string text;
    // The selection (or the caret as an empty one), in characters.
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// The whole text, read up to its character count (some toolkits answer an
// end offset of -1 with nothing).
std::optional<std::u16string> wholeText(AtspiText* text, CallError& error) {
    const gint count = atspi_text_get_character_count(text, error.out());
    if (error) {
        return std::nullopt;
    }
    // The UTF-8 result is owned by GString and freed on return; a null result without an error
    // reads as empty text rather than a failure.
    GString utf8(atspi_text_get_text(text, 0, count, error.out()));
    if (error) {
        return std::nullopt;
    }
    return text::utf16::fromUtf8(utf8 ? std::string_view(utf8.get()) : std::string_view());
}

std::optional<Snapshot> snapshot(AtspiText* text, CallError& error) {
    auto whole = wholeText(text, error);
    if (!whole) {
        return std::nullopt;
    }
    Snapshot s{std::move(*whole)};
    // Only the first selection (index 0) is used; any further selections are ignored.
    const gint selections = atspi_text_get_n_selections(text, error.out());
    if (error) {
        return std::nullopt;
    }
    if (selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
        if (error) {
            return std::nullopt;
        }
        // The offsets are ordered, so a backward selection from 7 to 3 gives start 3 and end 7.
        s.start = std::min(range->start_offset, range->end_offset);
        s.end = std::max(range->start_offset, range->end_offset);
        g_free(range);
    } else {
        const gint caret = atspi_text_get_caret_offset(text, error.out());
        if (error) {
            return std::nullopt;
        }
        // A negative caret is clamped to 0, which gives an empty selection at the start of the
        // text.
        s.start = s.end = std::max(caret, 0);
    }
    return s;
}

// For example, with "a😀b" and a selection of characters 1 to 2, the result is location 1 and
// length 2, because the emoji takes two units.
AXRange utf16Range(const Snapshot& s) {
    const auto start = utf16OffsetOfCharacter(s.text, s.start);
    // Offsets past the end stop at the text size, so the range stays inside the text, and the
    // length is not negative while start <= end.
    return AXRange{start, utf16OffsetOfCharacter(s.text, s.end) - start};
}

// Compares the length with size minus location instead of adding, so no sum can overflow. For
// example, size 10, location 8 and length 3 fail because 3 > 2.
bool fits(const AXRange& range, std::size_t size) {
    return range.location >= 0 && range.length >= 0 && range.location <= static_cast<std::int64_t>(size) &&
           range.length <= static_cast<std::int64_t>(size) - range.location;
}

// The range in characters; none when it does not fit the text or cuts a
// surrogate pair.
std::optional<std::pair<gint, gint>> characterRange(std::u16string_view text, const AXRange& range) {
    if (!fits(range, text.size())) {
        return std::nullopt;
    }
    const auto start = characterOffsetOfUtf16(text, range.location);
    const auto end = characterOffsetOfUtf16(text, range.location + range.length);
    // Only end needs the gint bound: start <= end, because the length is non-negative and the
    // conversion keeps order.
    if (!start || !end || *end > std::numeric_limits<gint>::max()) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<gint>(*start), static_cast<gint>(*end));
}

AXAttributeResult ok(AXValue value) { return {axerror::success, std::move(value)}; }
AXAttributeResult failed(AXError error) { return {error, std::nullopt}; }

// A set error wins over the returned flag; a false result with no error becomes cannotComplete.
AXError check(bool done, const CallError& error) {
    if (error) {
        return error.code();
    }
    return done ? axerror::success : axerror::cannotComplete;
}

// Removes the selections from the highest index down, so removing one does not shift the indices
// still to remove; the caret moves only if every removal succeeded.
AXError placeCaret(AtspiText* text, gint offset) {
    CallError error;
    const gint selections = atspi_text_get_n_selections(text, error.out());
    for (gint i = selections - 1; !error && i >= 0; --i) {
        atspi_text_remove_selection(text, i, error.out());
    }
    if (error) {
        return error.code();
    }
    const bool done = atspi_text_set_caret_offset(text, offset, error.out());
    return check(done, error);
}

} // namespace

AXAttributeResult readTextAttribute(AtspiText* text, std::string_view attribute) {
    CallError error;
    if (attribute == "AXValue" || attribute == "AXNumberOfCharacters") {
        auto whole = wholeText(text, error);
        if (!whole) {
            return failed(error.code());
        }
        // The count is in UTF-16 units returned as a double, so "😀" counts 2.
        return attribute == "AXValue" ? ok(text::utf16::toUtf8(*whole)) : ok(static_cast<double>(whole->size()));
    }
    if (attribute != "AXSelectedTextRange" && attribute != "AXSelectedText") {
        return failed(axerror::attributeUnsupported);
    }
    const auto s = snapshot(text, error);
    if (!s) {
        return failed(error.code());
    }
    const AXRange range = utf16Range(*s);
    if (attribute == "AXSelectedTextRange") {
        return ok(range);
    }
    // The slice stays in bounds because utf16Range clamps both ends to the text.
    return ok(text::utf16::toUtf8(std::u16string_view(s->text).substr(static_cast<std::size_t>(range.location),
                                                                        static_cast<std::size_t>(range.length))));
}

AXAttributeResult readTextParameterized(AtspiText* text, std::string_view attribute, const AXValue& parameter) {
    if (attribute != "AXStringForRange" && attribute != "AXBoundsForRange") {
        return failed(axerror::parameterizedAttributeUnsupported);
    }
    // The attribute name is checked before the parameter type, and both before any call to the
    // application.
    const auto* range = std::get_if<AXRange>(&parameter);
    if (range == nullptr) {
        return failed(axerror::illegalArgument);
    }
    CallError error;
    const auto whole = wholeText(text, error);
    if (!whole) {
        return failed(error.code());
    }
    if (attribute == "AXStringForRange") {
        // This path slices UTF-16 units directly, so it accepts a range inside a surrogate pair;
        // the bounds path below goes through characterRange, which refuses one.
        if (!fits(*range, whole->size())) {
            return failed(axerror::illegalArgument);
        }
        return ok(text::utf16::toUtf8(std::u16string_view(*whole).substr(static_cast<std::size_t>(range->location),
                                                                           static_cast<std::size_t>(range->length))));
    }
    const auto characters = characterRange(*whole, *range);
    if (!characters) {
        return failed(axerror::illegalArgument);
    }
    AtspiRect* rect = nullptr;
    if (characters->first == characters->second) {
        // An empty range: the caret's place, as wide as nothing.
        rect = atspi_text_get_character_extents(text, characters->first, ATSPI_COORD_TYPE_SCREEN, error.out());
        if (rect != nullptr) {
            rect->width = 0;
        }
    } else {
        rect = atspi_text_get_range_extents(text, characters->first, characters->second, ATSPI_COORD_TYPE_SCREEN, error.out());
    }
    // A null rectangle with no error becomes noValue.
    if (error || rect == nullptr) {
        g_free(rect);
        return failed(error ? error.code() : axerror::noValue);
    }
    const AXRect bounds{static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->width),
                        static_cast<double>(rect->height)};
    g_free(rect);
    return ok(bounds);
}

// AXSelectedTextRange needs only the Text interface. Every other attribute needs a string value
// and EditableText. Any attribute name other than AXSelectedTextRange and AXValue takes the
// selection-replacing path at the end.
AXError writeTextAttribute(AtspiText* text, AtspiEditableText* editable, std::string_view attribute, const AXValue& value) {
    CallError error;
    if (attribute == "AXSelectedTextRange") {
        const auto* range = std::get_if<AXRange>(&value);
        if (range == nullptr) {
            return axerror::illegalArgument;
        }
        const auto whole = wholeText(text, error);
        if (!whole) {
            return error.code();
        }
        const auto characters = characterRange(*whole, *range);
        if (!characters) {
            return axerror::illegalArgument;
        }
        // An empty range drops every selection and only moves the caret.
        if (characters->first == characters->second) {
            return placeCaret(text, characters->first);
        }
        const gint selections = atspi_text_get_n_selections(text, error.out());
        if (error) {
            return error.code();
        }
        // An existing selection 0 is moved to the new range; with none, a selection is added.
        const bool done = selections > 0
                              ? atspi_text_set_selection(text, 0, characters->first, characters->second, error.out())
                              : atspi_text_add_selection(text, characters->first, characters->second, error.out());
        return check(done, error);
    }
    const auto* inserted = std::get_if<std::string>(&value);
    if (inserted == nullptr) {
        return axerror::illegalArgument;
    }
    if (editable == nullptr) {
        return axerror::attributeUnsupported;
    }
    // The byte length is passed to the insert call as a gint, so it must fit before anything is
    // written.
    if (inserted->size() > static_cast<std::size_t>(std::numeric_limits<gint>::max())) {
        return axerror::illegalArgument;
    }
    // The caret moves by code points, not bytes: "héllo" is 6 bytes but moves the caret by 5.
    const auto insertedCharacters = static_cast<gint>(text::utf8::codePointCount(*inserted));
    if (attribute == "AXValue") {
        const bool done = atspi_editable_text_set_text_contents(editable, inserted->c_str(), error.out());
        if (const AXError result = check(done, error); result != axerror::success) {
            return result;
        }
        // For example, writing "abc" leaves the caret at 3, the end of the new text.
        return placeCaret(text, insertedCharacters);
    }
    const auto s = snapshot(text, error);
    if (!s) {
        return error.code();
    }
    // The new text goes in after the selection before the selection goes:
    // a failure on the way leaves the old text in place.
    const bool insertedDone = atspi_editable_text_insert_text(editable, static_cast<gint>(s->end), inserted->c_str(),
                                                              static_cast<gint>(inserted->size()), error.out());
    if (const AXError result = check(insertedDone, error); result != axerror::success) {
        return result;
    }
    // Deleting start..end still removes the old selection, because the insertion went in after it.
    // For selection 2..5 and "xy", the insert makes 5..7 new, and deleting 2..5 leaves "xy" at
    // 2..4.
    if (s->end > s->start) {
        const bool deleted = atspi_editable_text_delete_text(editable, static_cast<gint>(s->start), static_cast<gint>(s->end),
                                                             error.out());
        if (const AXError result = check(deleted, error); result != axerror::success) {
            return result;
        }
    }
    // In that example the caret lands at 2 + 2 = 4, just after the new text.
    return placeCaret(text, static_cast<gint>(s->start) + insertedCharacters);
}

} // namespace quenbry::platform::linuxos
