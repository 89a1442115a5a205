/*
 * Simulates text-editing applications on the simulated desktop. It listens to every key event the
 * simulated keyboard delivers and acts only for applications whose bundle id has a defined editor
 * spec. Command+V schedules a paste after the spec's delay, Command+C copies the accessibility
 * selection to the pasteboard, Command+Z restores the newest recorded edit of that process, and
 * plain characters are typed in. Every edit reads the keyboard target's text and selection through
 * the accessibility facility, splices in UTF-16 units, writes the result back and pushes the
 * previous text onto the undo list. Pastes are recorded for state(), and load() returns a closure
 * that swaps in editors and pastes and clears the undo list.
 */
#include "quenbry/platform/sim/SimTextEditors.h"

#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimKeyboard.h"
#include "quenbry/platform/sim/SimPasteboard.h"
#include "quenbry/text/Utf16.h"

#include <algorithm>

namespace quenbry::platform::sim {

namespace ef = eventflags;

namespace {

// Matched against InputEvent::keyCode, not against the event's characters.
constexpr std::uint16_t kKeyV = 9;
constexpr std::uint16_t kKeyC = 8;
constexpr std::uint16_t kKeyZ = 6;

// Command held without Control or Option (Shift turns Command+Z into redo).
bool isCommandShortcut(const InputEvent& event, std::uint16_t keyCode) {
    // Shift is excluded for every shortcut, so Command+Shift+V and Command+Shift+C do not match
    // either.
    return event.keyCode == keyCode && (event.flags & ef::kCommand) != 0 &&
           (event.flags & (ef::kControl | ef::kAlternate | ef::kShift)) == 0;
}

} // namespace

SimTextEditors::SimTextEditors(SimDesktop& desktop, SimKeyboard& keyboard, SimAccessibility& accessibility,
                               SimPasteboard& pasteboard)
    : desktop_(desktop), keyboard_(keyboard), accessibility_(accessibility), pasteboard_(pasteboard) {
    // The lambda captures `this`, so the handle is kept for the destructor to remove the listener.
    listener_ = keyboard_.addReceiveListener(
        [this](const RunningApplication& app, const InputEvent& event) { received(app, event); });
}

SimTextEditors::~SimTextEditors() { keyboard_.removeReceiveListener(listener_); }

void SimTextEditors::define(SimEditorSpec spec) {
    // At most one spec per bundle id: defining an existing id replaces it, and the new spec moves
    // to the end of the list.
    std::erase_if(editors_, [&spec](const SimEditorSpec& e) { return e.bundleId == spec.bundleId; });
    editors_.push_back(std::move(spec));
}

const SimEditorSpec* SimTextEditors::editorFor(const std::string& bundleId) const {
    // The returned pointer points into editors_ and is invalidated by define() or by applying a
    // load.
    auto it = std::ranges::find_if(editors_, [&bundleId](const SimEditorSpec& e) { return e.bundleId == bundleId; });
    return it != editors_.end() ? &*it : nullptr;
}

void SimTextEditors::received(const RunningApplication& app, const InputEvent& event) {
    const SimEditorSpec* editor = editorFor(app.bundleIdentifier);
    if (editor == nullptr || event.type != InputEventType::keyDown) {
        return;
    }
    if (isCommandShortcut(event, kKeyV)) {
        const int pid = app.pid;
        // Copied by value because the delayed work may run after `app` is gone.
        const std::string bundleId = app.bundleIdentifier;
        // The delay is converted from milliseconds, e.g. 250 becomes 0.25 seconds. Only a weak
        // reference to self_ is captured, so nothing happens if this object has gone. The spec is
        // looked up again by bundle id because `editor` may no longer be valid by then.
        desktop_.after(runtime::Seconds(editor->pasteDelayMs / 1000.0), [weak = std::weak_ptr(self_), pid, bundleId] {
            if (auto self = weak.lock()) {
                if (const SimEditorSpec* later = (*self)->editorFor(bundleId)) {
                    (*self)->paste(pid, *later);
                }
            }
        });
    } else if (isCommandShortcut(event, kKeyC)) {
        // Unlike undo and typing, copying has no per-editor switch.
        copy(app.pid, app.bundleIdentifier);
    } else if (isCommandShortcut(event, kKeyZ)) {
        if (editor->undo) {
            undo(app.pid, app.bundleIdentifier);
        }
    } else if (editor->typing && !event.characters.empty() && (event.flags & (ef::kCommand | ef::kControl)) == 0) {
        // Option and Shift may be held, so characters they produce are typed; Command or Control
        // stops insertion.
        insert(app.pid, app.bundleIdentifier, event.characters);
    }
}

void SimTextEditors::paste(int pid, const SimEditorSpec& editor) {
    if (!desktop_.workspace().applicationWithPid(pid)) {
        return; // it quit before handling the shortcut
    }
    // Starts with no type and empty element and text; it is recorded even when nothing is
    // inserted, so every Command+V shows in state().
    SimPasteRecord record{editor.bundleId, "", std::nullopt, ""};
    // The spec's order is the preference order: the first listed type that has data wins.
    for (const std::string& type : editor.reads) {
        if (pasteboard_.firstItemData(type)) {
            record.type = type;
            break;
        }
    }
    if (record.type) {
        // The inserted text is always the plain string data, whichever type matched; without it
        // nothing is inserted.
        record.text = pasteboard_.firstItemData(pasteboardtype::string).value_or("");
        // With no keyboard target the text is cleared, so the record shows a type but no text.
        if (!record.text.empty() && !insert(pid, editor.bundleId, record.text, &record.element)) {
            record.text.clear();
        }
    }
    pastes_.push_back(std::move(record));
}

void SimTextEditors::copy(int pid, const std::string& bundleId) {
    const auto element = accessibility_.keyboardTarget(pid);
    if (!element) {
        return;
    }
    // The selection range is applied to UTF-16 units, e.g. text "héllo" with selection {1, 3}
    // copies "éll".
    const std::u16string text = text::utf16::fromUtf8(accessibility_.text(bundleId, *element).value_or(""));
    const AXRange range = accessibility_.selection(bundleId, *element).value_or(AXRange{0, 0});
    // A missing or empty selection copies nothing and leaves the pasteboard as it was.
    if (range.length <= 0) {
        return;
    }
    // substr clamps a length that runs past the end of the text.
    const std::string selected =
        text::utf16::toUtf8(std::u16string_view(text).substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)));
    // Publishes one item holding only the plain string type.
    pasteboard_.userCopy({PasteboardItem{{{std::string(pasteboardtype::string), selected}}}});
}

void SimTextEditors::undo(int pid, const std::string& bundleId) {
    // Searches newest first and only for this pid; edits of other processes stay.
    auto it = std::find_if(edits_.rbegin(), edits_.rend(), [pid](const Edit& e) { return e.pid == pid; });
    if (it == edits_.rend()) {
        return;
    }
    const Edit edit = *it;
    // std::next(it).base() is the forward iterator to the same element `it` points at.
    edits_.erase(std::next(it).base());
    // Restores the whole earlier text and reselects the range that the edit replaced.
    accessibility_.setValue(bundleId, edit.element, edit.text, AXRange{edit.location, edit.length});
}

bool SimTextEditors::insert(int pid, const std::string& bundleId, const std::string& inserted, std::string* element) {
    const auto target = accessibility_.keyboardTarget(pid);
    if (!target) {
        return false;
    }
    const std::string before = accessibility_.text(bundleId, *target).value_or("");
    std::u16string text = text::utf16::fromUtf8(before);
    // Without a selection the insertion goes at the end: an empty range at the text's length.
    const AXRange range = accessibility_.selection(bundleId, *target).value_or(AXRange{static_cast<std::int64_t>(text.size()), 0});
    const std::u16string units = text::utf16::fromUtf8(inserted);
    // E.g. text "abcd", selection {1, 2}, inserted "X" gives "aXd" with the caret at 2.
    text.replace(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length), units);
    // Keeps the UTF-8 text from before the change, which undo() writes back whole.
    edits_.push_back(Edit{pid, *target, before, range.location, range.length});
    const std::int64_t caret = range.location + static_cast<std::int64_t>(units.size());
    accessibility_.setValue(bundleId, *target, text::utf16::toUtf8(text), AXRange{caret, 0});
    if (element != nullptr) {
        *element = *target;
    }
    return true;
}

// Reads and checks the whole section first; members change only when the returned closure runs.
std::function<void()> SimTextEditors::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"applications", "pastes"});
    std::vector<SimEditorSpec> editors;
    if (section.contains("applications")) {
        const std::string listPath = json::pointer(path, "applications");
        const Json& list = json::expectArray(section["applications"], listPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = json::pointer(listPath, i);
            json::expectObject(list[i], at);
            json::allowOnly(list[i], at, {"bundleId", "reads", "pasteDelayMs", "undo", "typing"});
            SimEditorSpec spec;
            spec.bundleId = json::requireString(list[i], at, "bundleId");
            if (list[i].contains("reads")) {
                const std::string readsPath = json::pointer(at, "reads");
                const Json& reads = json::expectArray(list[i]["reads"], readsPath);
                // Listed types replace the defaults entirely; an empty array makes an editor whose
                // pastes never find a type.
                spec.reads.clear();
                for (std::size_t r = 0; r < reads.size(); ++r) {
                    if (!reads[r].is_string() || reads[r].get<std::string>().empty()) {
                        json::fail(json::pointer(readsPath, r), "expected a pasteboard type name");
                    }
                    spec.reads.push_back(reads[r].get<std::string>());
                }
            }
            spec.pasteDelayMs = json::optionalNumber(list[i], at, "pasteDelayMs").value_or(0);
            // Written as a negation so that a NaN is rejected too.
            if (!(spec.pasteDelayMs >= 0)) {
                json::fail(json::pointer(at, "pasteDelayMs"), "expected a number of milliseconds >= 0");
            }
            spec.undo = json::optionalBool(list[i], at, "undo").value_or(true);
            spec.typing = json::optionalBool(list[i], at, "typing").value_or(true);
            // Duplicates are an error here, whereas define() replaces.
            if (std::ranges::any_of(editors, [&spec](const SimEditorSpec& e) { return e.bundleId == spec.bundleId; })) {
                json::fail(json::pointer(at, "bundleId"), "duplicate bundleId " + spec.bundleId);
            }
            editors.push_back(std::move(spec));
        }
    }
    std::vector<SimPasteRecord> pastes;
    if (section.contains("pastes")) {
        const std::string listPath = json::pointer(path, "pastes");
        const Json& list = json::expectArray(section["pastes"], listPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = json::pointer(listPath, i);
            json::expectObject(list[i], at);
            json::allowOnly(list[i], at, {"bundleId", "element", "type", "text"});
            // An explicit null "type" reads as no type, matching what state() writes, so a saved
            // state loads back.
            pastes.push_back(SimPasteRecord{json::requireString(list[i], at, "bundleId"),
                                            json::optionalString(list[i], at, "element").value_or(""),
                                            list[i].contains("type") && list[i]["type"].is_null()
                                                ? std::nullopt
                                                : json::optionalString(list[i], at, "type"),
                                            json::optionalString(list[i], at, "text").value_or("")});
        }
    }
    // The closure copies its captured lists on each run, so it can be applied more than once;
    // clearing edits_ stops undo from reaching edits made before the load.
    return [this, editors = std::move(editors), pastes = std::move(pastes)] {
        editors_ = editors;
        pastes_ = pastes;
        edits_.clear();
    };
}

// Emits the same keys load() accepts, with a null type for pastes that found no readable type.
Json SimTextEditors::state() const {
    Json applications = Json::array();
    for (const SimEditorSpec& e : editors_) {
        applications.push_back(Json{{"bundleId", e.bundleId},
                                    {"reads", e.reads},
                                    {"pasteDelayMs", e.pasteDelayMs},
                                    {"undo", e.undo},
                                    {"typing", e.typing}});
    }
    Json pastes = Json::array();
    for (const SimPasteRecord& p : pastes_) {
        pastes.push_back(Json{{"bundleId", p.bundleId},
                              {"element", p.element},
                              {"type", p.type ? Json(*p.type) : Json(nullptr)},
                              {"text", p.text}});
    }
    return Json{{"applications", applications}, {"pastes", pastes}};
}

} // namespace quenbry::platform::sim
