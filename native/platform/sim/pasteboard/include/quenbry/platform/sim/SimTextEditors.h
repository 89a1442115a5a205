#pragma once

#include "quenbry/platform/InputEvent.h"
#include "quenbry/platform/Workspace.h"
#include "quenbry/platform/sim/SimFacility.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform::sim {

class SimAccessibility;
class SimDesktop;
class SimKeyboard;
class SimPasteboard;

// How one application edits its focused text element from the keyboard.
struct SimEditorSpec {
    std::string bundleId;
    // Pasteboard types it reads on Command+V, most preferred first; it takes
    // the first one the first item delivers. Whatever type it takes, the
    // field shows the item's plain-text flavour (the accessibility value of a
    // rich field is its plain text).
    std::vector<std::string> reads{"public.utf8-plain-text"};
    // It reads the pasteboard this long after Command+V arrives.
    double pasteDelayMs = 0;
    bool undo = true;   // Command+Z reverts its last edit
    bool typing = true; // typed characters are inserted
};

// One paste an editor performed.
struct SimPasteRecord {
    std::string bundleId;
    std::string element;
    std::optional<std::string> type; // none: no type it reads was on the pasteboard
    std::string text;                // what was inserted
};

// Applications that really edit their focused field on the keys they
// receive: Command+V inserts the pasteboard's text at the selection,
// Command+C copies the selection, Command+Z undoes, typed characters are
// inserted. Only applications listed in the section edit; the others just
// receive the keys. Facility "editors" (see docs/sim-desktop.md).
class SimTextEditors final : public SimFacility {
public:
    SimTextEditors(SimDesktop& desktop, SimKeyboard& keyboard, SimAccessibility& accessibility, SimPasteboard& pasteboard);
    ~SimTextEditors() override;

    void define(SimEditorSpec spec);
    const std::vector<SimPasteRecord>& pastes() const { return pastes_; }

    // SimFacility
    std::string name() const override { return "editors"; }
    std::vector<std::string> dependencies() const override { return {"keyboard", "accessibility", "pasteboard"}; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;

private:
    struct Edit {
        int pid;
        std::string element;
        std::string text;
        std::int64_t location;
        std::int64_t length;
    };

    const SimEditorSpec* editorFor(const std::string& bundleId) const;
    void received(const RunningApplication& app, const InputEvent& event);
    void paste(int pid, const SimEditorSpec& editor);
    void copy(int pid, const std::string& bundleId);
    void undo(int pid, const std::string& bundleId);
    // Replaces the target's selection with `text`, remembering the old state for undo.
    bool insert(int pid, const std::string& bundleId, const std::string& text, std::string* element = nullptr);

    SimDesktop& desktop_;
    SimKeyboard& keyboard_;
    SimAccessibility& accessibility_;
    SimPasteboard& pasteboard_;
    std::vector<SimEditorSpec> editors_;
    std::vector<SimPasteRecord> pastes_;
    std::vector<Edit> edits_;
    Workspace::ObserverId listener_ = 0;
    // Held weakly by delayed pastes, which must not outlive the facility.
    std::shared_ptr<SimTextEditors*> self_ = std::make_shared<SimTextEditors*>(this);
};

} // namespace quenbry::platform::sim
