#pragma once

#include "quenbry/platform/Pasteboard.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace quenbry::platform::linuxos {

class SelectionOwner;
class SelectionReader;

// The general pasteboard as the CLIPBOARD selection of an X display.
//
// Writing takes ownership of CLIPBOARD (clearContents) and keeps the items in
// this process: an owner thread with its own connection and window answers
// other clients' requests for TARGETS, TIMESTAMP, MULTIPLE and every flavour
// of the first item, under the targets of ClipboardTargets.h, large data
// through INCR. Lazily provided flavours are asked of their provider on that
// thread when a client reads them. X has one item per selection: the first
// item is the one other clients see; the rest are kept for items() of this
// process only.
//
// Reading answers from the items kept here while this process owns the
// selection; otherwise it converts TARGETS and then each data target from
// the owner, on a connection of the calling thread, with a bound on each
// wait so that an owner that stopped answering delays a read but never
// hangs it.
//
// The change count follows XFixes selection-owner notices: it grows by one
// on each clearContents() here and on each change of owner elsewhere
// (another client's copy, an owner's window or connection going away).
//
// What X11 cannot do: the selection lives in its owner, so what this process
// holds would go with it. At destruction (or keepAfterExit) it is handed to
// the clipboard manager (the owner of CLIPBOARD_MANAGER, which is asked to
// SAVE_TARGETS) when there is one; without one to quenbry-clipboard-keeper,
// a process that serves it until another client copies (KeeperLaunch.h). A
// password manager's secret (marked x-kde-passwordManagerHint) is handed to
// neither and leaves with the process; a line on stderr says so. Handing
// over asks a lazy item's provider for every promised flavour, so a
// provider must stay callable until the clipboard is destroyed.
class X11Clipboard final : public Pasteboard {
public:
    struct Options {
        // How long a read waits for the owner's next answer.
        std::chrono::milliseconds replyTimeout{1000};
        // The keeper program; empty: found beside the program or module.
        std::string keeperPath;
    };

    // Null (with `error`) when the display cannot be opened or lacks XFixes
    // (without it other clients' copies could not be counted, and a restore
    // would overwrite them). `displayName` empty means $DISPLAY.
    static std::unique_ptr<X11Clipboard> open(const std::string& displayName, std::string& error);
    static std::unique_ptr<X11Clipboard> open(const std::string& displayName, Options options, std::string& error);
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Whether this process holds the selection now.
    bool ownsSelection() const;
    // For a process about to end: hands what it holds on the clipboard to the
    // clipboard manager or the keeper (bounded, about 2 s at most). Safe from
    // any thread; once handed over, later calls do nothing.
    void keepAfterExit();

    std::int64_t changeCount() const override;
    std::int64_t clearContents() override;
    std::vector<PasteboardItem> items() const override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    bool writeLazyItem(PasteboardLazyItem item) override;
    std::optional<std::string> string(std::string_view type) const override;
    bool setString(const std::string& text, std::string_view type) override;

private:
    X11Clipboard(std::string displayName, std::string keeperPath, std::unique_ptr<SelectionOwner> owner,
                 std::unique_ptr<SelectionReader> reader);
    std::string displayName_;
    std::string keeperPath_;
    std::mutex keepMutex_;
    std::unique_ptr<SelectionOwner> owner_;
    std::unique_ptr<SelectionReader> reader_;
};

} // namespace quenbry::platform::linuxos
