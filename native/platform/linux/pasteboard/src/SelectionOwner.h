#pragma once

#include "quenbry/platform/Pasteboard.h"
#include "quenbry/platform/linux/X11EventThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform::linuxos {

// Holds this process's clipboard items and serves them from a thread with its
// own connection and window, which owns CLIPBOARD after take(). It also
// counts owner changes from XFixes notices. Every public call is safe from
// any thread; serving never waits for the caller.
class SelectionOwner {
public:
    // Null (with `error`) without a display or XFixes.
    static std::unique_ptr<SelectionOwner> start(const std::string& displayName, std::string& error);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    std::int64_t changeCount() const { return changeCount_.load(); }
    // Drops the items, counts a change and takes the selection (one round
    // trip); the new count. `at`: the server time to take it at, for a
    // process taking over another's selection, which must fail if anyone
    // has copied since that time; none: now.
    std::int64_t take(std::optional<unsigned long> at = std::nullopt);
    // The server time of the last take that got the selection.
    unsigned long acquiredAt() const;
    // False, changing nothing, unless the selection is held.
    bool append(std::vector<PasteboardItem> items, std::vector<PasteboardDataProvider> providers);
    bool setFirst(std::string_view type, std::string data);

    // The items and their providers while the selection is held.
    struct Held {
        std::vector<PasteboardItem> items;
        std::vector<PasteboardDataProvider> providers; // one per item, empty when not lazy
    };
    std::optional<Held> held() const;
    bool owns() const;

    // Asks the clipboard manager (the owner of CLIPBOARD_MANAGER), if there
    // is one, to save what this process holds, and serves its requests until
    // it answers or `timeout` passes; true when it saved. For a process about
    // to exit, whose selection would otherwise go with it.
    bool handOff(std::chrono::milliseconds timeout);
    // Blocks until another client takes the selection from this process.
    void waitUntilReleased();

private:
    SelectionOwner() = default;
    bool setUp(_XDisplay* display, std::string& error);
    void handle(_XDisplay* display, _XEvent& event);
    void takeOnThread(_XDisplay* display, std::optional<unsigned long> at);
    void serve(_XDisplay* display, const _XEvent& request);
    bool convertInto(_XDisplay* display, unsigned long requestor, unsigned long target, unsigned long property, bool allowIncr);
    std::vector<unsigned long> offeredTargets(_XDisplay* display);
    std::optional<std::string> flavourData(const std::string& target);
    void continueTransfer(_XDisplay* display, unsigned long window, unsigned long property);
    void dropStaleTransfers(_XDisplay* display);
    unsigned long atom(_XDisplay* display, const std::string& name);
    const std::string& atomName(_XDisplay* display, unsigned long atom);

    struct Atoms {
        unsigned long clipboard = 0, targets = 0, timestamp = 0, multiple = 0, incr = 0, atomPair = 0, stamp = 0;
        unsigned long manager = 0, saveTargets = 0;
    };
    // An INCR transfer to one requestor's property, fed a chunk each time the
    // requestor deletes the property.
    struct Transfer {
        unsigned long requestor = 0;
        unsigned long property = 0;
        unsigned long type = 0;
        std::string bytes;
        std::size_t offset = 0;
        bool finished = false; // the closing empty chunk was written
        std::chrono::steady_clock::time_point lastActivity;
    };

    // Touched only on the owner thread (and in setUp before it starts).
    unsigned long window_ = 0;
    int fixesEventBase_ = 0;
    std::size_t chunkBytes_ = 0;
    Atoms atoms_;
    std::map<std::string, unsigned long> atomsByName_;
    std::map<unsigned long, std::string> namesByAtom_;
    std::vector<Transfer> transfers_;

    std::atomic<std::int64_t> changeCount_{0};
    mutable std::mutex mutex_; // guards what follows
    bool owned_ = false;
    unsigned long acquiredAt_ = 0; // server time of the last take
    Held held_;
    std::condition_variable handOffAnswered_;
    std::condition_variable released_;
    std::optional<bool> handOffSaved_; // the manager's answer to the last hand-off

    std::unique_ptr<X11EventThread> thread_; // last: stops before the rest goes
};

} // namespace quenbry::platform::linuxos
