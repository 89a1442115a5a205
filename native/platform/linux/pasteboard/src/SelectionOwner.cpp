/*
 * Owns the X CLIPBOARD selection for this process from an X11 event thread. start wires setUp and
 * handle into that thread, take asks the thread to become owner, and callers then fill the held
 * items with append or setFirst. handle dispatches events: serve answers requests, converting
 * ordinary targets through convertInto, and large data goes out as INCR transfers continued on
 * property deletes. owned_, held_ and acquiredAt_ are shared with calling threads under mutex_,
 * and the condition variables wake handOff and waitUntilReleased.
 */
#include "SelectionOwner.h"

#include "ClipboardTargets.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace quenbry::platform::linuxos {

namespace {

// A requestor that stops taking INCR chunks for this long is forgotten.
constexpr auto kStaleTransfer = std::chrono::seconds(10);
// Upper bound for one property write; the server's request limit may lower it.
constexpr std::size_t kMaxChunkBytes = 256 * 1024;

// Predicate for XCheckIfEvent: matches a PropertyNotify for the window and property passed as a
// pair through the XPointer argument.
Bool isStampNotify(Display*, XEvent* event, XPointer arg) {
    const auto* want = reinterpret_cast<const std::pair<Window, Atom>*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == want->first && event->xproperty.atom == want->second
               ? True
               : False;
}

} // namespace

// The callbacks capture the raw pointer because the unique_ptr moves to the caller.
std::unique_ptr<SelectionOwner> SelectionOwner::start(const std::string& displayName, std::string& error) {
    std::unique_ptr<SelectionOwner> owner(new SelectionOwner());
    SelectionOwner* raw = owner.get();
    owner->thread_ = X11EventThread::start(
        displayName, [raw](Display* display, std::string& why) { return raw->setUp(display, why); },
        [raw](Display* display, XEvent& event) { raw->handle(display, event); }, error);
    // If the thread fails to start (no display, or setUp refused), the partly built owner is
    // destroyed here.
    return owner->thread_ ? std::move(owner) : nullptr;
}

// Resetting in the body stops the thread before any other member is destroyed.
SelectionOwner::~SelectionOwner() { thread_.reset(); }

bool SelectionOwner::setUp(Display* display, std::string& error) {
    int errorBase = 0;
    // The event base is kept because XFixesSelectionNotify arrives as fixesEventBase_ plus a fixed
    // offset, which handle tests.
    if (XFixesQueryExtension(display, &fixesEventBase_, &errorBase) == False) {
        error = "the X server lacks the XFIXES extension, which the clipboard needs to see other applications' copies";
        return false;
    }
    int major = 0;
    int minor = 0;
    // The XFixes protocol expects the version query before other requests; the numbers themselves
    // are not used.
    XFixesQueryVersion(display, &major, &minor);
    atoms_.clipboard = atom(display, "CLIPBOARD");
    atoms_.targets = atom(display, "TARGETS");
    atoms_.timestamp = atom(display, "TIMESTAMP");
    atoms_.multiple = atom(display, "MULTIPLE");
    atoms_.incr = atom(display, "INCR");
    atoms_.atomPair = atom(display, "ATOM_PAIR");
    atoms_.stamp = atom(display, "QUENBRY_CLIPBOARD_TIME");
    atoms_.manager = atom(display, "CLIPBOARD_MANAGER");
    atoms_.saveTargets = atom(display, "SAVE_TARGETS");
    const Window root = DefaultRootWindow(display);
    // A 1x1 window off screen, not mapped here, stands for this process as the selection owner and
    // receives its property events.
    window_ = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    // PropertyChangeMask on this window is what lets takeOnThread read a server time from its own
    // property append.
    XSelectInput(display, window_, PropertyChangeMask);
    // Notices on the root report every owner change of CLIPBOARD, including changes made by other
    // clients.
    XFixesSelectSelectionInput(display, root, atoms_.clipboard,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // Chunks stay well inside the core request limit (in 4-byte units), so
    // no requestor needs BIG-REQUESTS to take them.
    const auto maxRequestBytes = static_cast<std::size_t>(XMaxRequestSize(display)) * 4;
    // Example: a server limit of 65535 units is 262140 bytes; less 1024 that is 261116, which is
    // below kMaxChunkBytes, so chunks are 261116 bytes.
    chunkBytes_ = std::min(kMaxChunkBytes, maxRequestBytes - 1024);
    return true;
}

// Caches atoms in both directions so that a repeated name costs no round trip. only_if_exists is
// False, so unknown names are created.
Atom SelectionOwner::atom(Display* display, const std::string& name) {
    auto it = atomsByName_.find(name);
    if (it != atomsByName_.end()) {
        return it->second;
    }
    const Atom value = XInternAtom(display, name.c_str(), False);
    atomsByName_.emplace(name, value);
    namesByAtom_.emplace(value, name);
    return value;
}

// A name that is not cached is fetched from the server. None, or an atom with no name, maps to an
// empty string that is cached too. The returned reference stays valid because std::map nodes never
// move.
const std::string& SelectionOwner::atomName(Display* display, Atom value) {
    auto it = namesByAtom_.find(value);
    if (it != namesByAtom_.end()) {
        return it->second;
    }
    std::string name;
    if (value != None) {
        if (char* text = XGetAtomName(display, value)) {
            name = text;
            XFree(text);
        }
    }
    return namesByAtom_.emplace(value, std::move(name)).first->second;
}

// The count rises and the items are dropped before the thread takes the selection, so append fails
// until takeOnThread has recorded ownership.
std::int64_t SelectionOwner::take(std::optional<unsigned long> at) {
    const std::int64_t count = ++changeCount_;
    {
        std::lock_guard lock(mutex_);
        held_ = {};
        owned_ = false;
    }
    thread_->runOnReader([this, at](Display* display) { takeOnThread(display, at); });
    return count;
}

unsigned long SelectionOwner::acquiredAt() const {
    std::lock_guard lock(mutex_);
    return acquiredAt_;
}

void SelectionOwner::takeOnThread(Display* display, std::optional<unsigned long> at) {
    Time when = CurrentTime;
    if (at) {
        when = *at;
    } else {
        // A server time for the ownership: a zero-length append to our own
        // window reports one in its PropertyNotify, which XSync brings in.
        XChangeProperty(display, window_, atoms_.stamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
        // XSync waits until the server has handled the append, so its PropertyNotify is already
        // queued when XCheckIfEvent looks. If the event is not found, CurrentTime is used.
        XSync(display, False);
        XEvent event;
        std::pair<Window, Atom> want{window_, atoms_.stamp};
        if (XCheckIfEvent(display, &event, isStampNotify, reinterpret_cast<XPointer>(&want)) == True) {
            when = event.xproperty.time;
        }
    }
    // The server ignores an ownership request stamped before the selection's last change, so
    // reading the owner back is how success is known.
    XSetSelectionOwner(display, atoms_.clipboard, window_, when);
    const bool owned = XGetSelectionOwner(display, atoms_.clipboard) == window_;
    std::lock_guard lock(mutex_);
    owned_ = owned;
    acquiredAt_ = when;
}

// Pads the new providers to one per new item, and pads held_.providers to the existing item count
// first, keeping both vectors index-aligned. Example: 2 items and 0 providers, plus 1 item
// appended, ends with 3 of each.
bool SelectionOwner::append(std::vector<PasteboardItem> items, std::vector<PasteboardDataProvider> providers) {
    std::lock_guard lock(mutex_);
    if (!owned_) {
        return false;
    }
    providers.resize(items.size());
    held_.providers.resize(held_.items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        held_.items.push_back(std::move(items[i]));
        held_.providers.push_back(std::move(providers[i]));
    }
    return true;
}

// With nothing held, an empty item with an empty provider is created first.
bool SelectionOwner::setFirst(std::string_view type, std::string data) {
    std::lock_guard lock(mutex_);
    if (!owned_) {
        return false;
    }
    if (held_.items.empty()) {
        held_.items.emplace_back();
        held_.providers.resize(1);
    }
    held_.items.front().set(type, std::move(data));
    return true;
}

std::optional<SelectionOwner::Held> SelectionOwner::held() const {
    std::lock_guard lock(mutex_);
    if (!owned_) {
        return std::nullopt;
    }
    // Returns a copy, so the caller uses it without holding the lock.
    return held_;
}

bool SelectionOwner::handOff(std::chrono::milliseconds timeout) {
    bool asked = false;
    thread_->runOnReader([this, &asked](Display* display) {
        Time when = CurrentTime;
        {
            std::lock_guard lock(mutex_);
            if (!owned_) {
                return;
            }
            when = acquiredAt_;
            // Clearing the previous answer lets the wait below tell this hand-off's answer from an
            // earlier one.
            handOffSaved_.reset();
        }
        // With no clipboard manager there is nobody to ask, `asked` stays false, and the call
        // returns false.
        if (XGetSelectionOwner(display, atoms_.manager) == None) {
            return;
        }
        // The targets to save, in the property the request names.
        std::vector<Atom> targets;
        for (const Atom target : offeredTargets(display)) {
            // The three targets this owner answers itself carry no data worth saving, so they are
            // left out.
            if (target != atoms_.targets && target != atoms_.timestamp && target != atoms_.multiple) {
                targets.push_back(target);
            }
        }
        XChangeProperty(display, window_, atoms_.saveTargets, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        // SAVE_TARGETS serves as both target and property, so the manager reads the list from
        // window_ and handle recognises the reply by that target.
        XConvertSelection(display, atoms_.manager, atoms_.saveTargets, atoms_.saveTargets, window_, when);
        asked = true;
    });
    if (!asked) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // During the wait the owner thread keeps serving the manager's requests for the data. On
    // timeout handOffSaved_ stays empty, which gives false.
    handOffAnswered_.wait_for(lock, timeout, [this] { return handOffSaved_.has_value(); });
    return handOffSaved_.value_or(false);
}

void SelectionOwner::waitUntilReleased() {
    std::unique_lock lock(mutex_);
    // Returns at once if the selection is not owned, including when the take never succeeded.
    released_.wait(lock, [this] { return !owned_; });
}

bool SelectionOwner::owns() const {
    std::lock_guard lock(mutex_);
    return owned_;
}

void SelectionOwner::handle(Display* display, XEvent& event) {
    // Staleness is checked only when an event arrives, so a stalled transfer lingers until some
    // later event.
    dropStaleTransfers(display);
    if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
        const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        // Our own takes were counted when they were made.
        if (notice.selection == atoms_.clipboard && notice.owner != window_) {
            ++changeCount_;
        }
        return;
    }
    switch (event.type) {
    case SelectionRequest:
        serve(display, event);
        break;
    case SelectionClear:
        // A clear may be older than a take made since: believe the server.
        if (event.xselectionclear.selection == atoms_.clipboard && XGetSelectionOwner(display, atoms_.clipboard) != window_) {
            std::lock_guard lock(mutex_);
            owned_ = false;
            held_ = {};
            // This wakes waitUntilReleased, which is what lets the keeper's main return.
            released_.notify_all();
        }
        break;
    case SelectionNotify:
        if (event.xselection.selection == atoms_.manager && event.xselection.target == atoms_.saveTargets) {
            std::lock_guard lock(mutex_);
            // The manager answers with property None when it did not save.
            handOffSaved_ = event.xselection.property != None;
            handOffAnswered_.notify_all();
        }
        break;
    case PropertyNotify:
        if (event.xproperty.state == PropertyDelete) {
            // A requestor deleting a property asks for the next INCR chunk. Deletes that match no
            // transfer are ignored in continueTransfer.
            continueTransfer(display, event.xproperty.window, event.xproperty.atom);
        }
        break;
    default:
        break;
    }
}

// Built from the first item only: the three special targets first, then each flavour's targets in
// flavour order, without duplicates. Atoms are interned after the lock is released.
std::vector<Atom> SelectionOwner::offeredTargets(Display* display) {
    std::vector<std::string> types;
    {
        std::lock_guard lock(mutex_);
        if (!held_.items.empty()) {
            for (const PasteboardFlavour& flavour : held_.items.front().flavours) {
                types.push_back(flavour.type);
            }
        }
    }
    std::vector<Atom> targets{atoms_.targets, atoms_.timestamp, atoms_.multiple};
    for (const std::string& type : types) {
        for (const std::string& target : clipboard::targetsFor(type)) {
            const Atom value = atom(display, target);
            if (std::find(targets.begin(), targets.end(), value) == targets.end()) {
                targets.push_back(value);
            }
        }
    }
    return targets;
}

// Uses the first flavour of the first item whose targets include `target`. Stored data is returned
// directly; otherwise the first item's provider is asked for that flavour's type.
std::optional<std::string> SelectionOwner::flavourData(const std::string& target) {
    std::string type;
    PasteboardDataProvider provider;
    {
        std::lock_guard lock(mutex_);
        if (held_.items.empty()) {
            return std::nullopt;
        }
        for (const PasteboardFlavour& flavour : held_.items.front().flavours) {
            const auto targets = clipboard::targetsFor(flavour.type);
            if (std::find(targets.begin(), targets.end(), target) != targets.end()) {
                if (flavour.data) {
                    return flavour.data;
                }
                type = flavour.type;
                provider = held_.providers.empty() ? nullptr : held_.providers.front();
                break;
            }
        }
    }
    // Asked outside the lock: a provider may take its time.
    return provider ? provider(type) : std::nullopt;
}

void SelectionOwner::serve(Display* display, const XEvent& event) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Clients older than the ICCCM name no property: the target is used.
    const Atom property = request.property != None ? request.property : request.target;
    bool current = false;
    {
        std::lock_guard lock(mutex_);
        // Serves only while owned, only for CLIPBOARD, and only at or after the take; CurrentTime
        // on either side skips the comparison. Example: taken at 1000, a request stamped 990 gets
        // no property, while one stamped 1000 is served.
        current = owned_ && request.selection == atoms_.clipboard &&
                  (request.time == CurrentTime || acquiredAt_ == CurrentTime || request.time >= acquiredAt_);
    }
    if (!current) {
        // Answered with no property: the request predates our ownership or
        // came after we lost it.
    } else if (request.target == atoms_.targets) {
        const std::vector<Atom> targets = offeredTargets(display);
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        reply.property = property;
    } else if (request.target == atoms_.timestamp) {
        long when = 0;
        {
            std::lock_guard lock(mutex_);
            // Xlib takes format-32 data as an array of long, hence the long here.
            when = static_cast<long>(acquiredAt_);
        }
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&when), 1);
        reply.property = property;
    } else if (request.target == atoms_.multiple) {
        if (request.property == None) {
            // MULTIPLE names its pairs in the property; without one there is nothing to do.
        } else {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // Reads up to 1 << 16 32-bit units of pairs, which Xlib returns as long-sized Atom
            // values.
            if (XGetWindowProperty(display, request.requestor, property, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                format == 32 && data != nullptr) {
                auto* pairs = reinterpret_cast<Atom*>(data);
                // Each pair is a target followed by a property; an odd trailing atom is skipped.
                // Pairs that fail get None, and the list is written back so the requestor sees
                // which conversions worked.
                for (unsigned long i = 0; i + 1 < count; i += 2) {
                    // Large data would need an INCR per pair: such a pair is refused.
                    if (pairs[i] == atoms_.multiple || pairs[i + 1] == None ||
                        !convertInto(display, request.requestor, pairs[i], pairs[i + 1], false)) {
                        pairs[i + 1] = None;
                    }
                }
                XChangeProperty(display, request.requestor, property, type, 32, PropModeReplace, data,
                                static_cast<int>(count));
                reply.property = property;
            }
            if (data != nullptr) {
                XFree(data);
            }
        }
    } else if (convertInto(display, request.requestor, request.target, property, true)) {
        reply.property = property;
    }
    // The reply is sent even when nothing was converted, with property None as the refusal.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

// Writes one target's data into the requestor's property. TARGETS is answered directly; any other
// target goes through flavourData, and clipboard::encodeFor gives the bytes and the type name.
bool SelectionOwner::convertInto(Display* display, Window requestor, Atom target, Atom property, bool allowIncr) {
    if (target == atoms_.targets) {
        const std::vector<Atom> targets = offeredTargets(display);
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        return true;
    }
    const std::string name = atomName(display, target);
    // An atom without a name gives an empty name and is refused.
    if (name.empty()) {
        return false;
    }
    const std::optional<std::string> data = flavourData(name);
    if (!data) {
        return false;
    }
    std::optional<clipboard::Encoded> encoded = clipboard::encodeFor(name, *data);
    if (!encoded) {
        return false;
    }
    const Atom type = atom(display, encoded->type);
    // Data that fits in one chunk is written at once as 8-bit items.
    if (encoded->bytes.size() <= chunkBytes_) {
        XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(encoded->bytes.data()), static_cast<int>(encoded->bytes.size()));
        return true;
    }
    // Within MULTIPLE, large data is refused rather than started as INCR.
    if (!allowIncr) {
        return false;
    }
    // INCR: announce the size; each delete of the property by the requestor
    // asks for the next chunk, and an empty chunk ends the transfer.
    XSelectInput(display, requestor, PropertyChangeMask);
    const long size = static_cast<long>(encoded->bytes.size());
    XChangeProperty(display, requestor, property, atoms_.incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size),
                    1);
    // No chunk is written here: the first one goes out when the requestor deletes the INCR
    // property after reading the size.
    transfers_.push_back(
        Transfer{requestor, property, type, std::move(encoded->bytes), 0, false, std::chrono::steady_clock::now()});
    return true;
}

void SelectionOwner::continueTransfer(Display* display, Window window, Atom property) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
        return transfer.requestor == window && transfer.property == property;
    });
    if (it == transfers_.end()) {
        return;
    }
    if (it->finished) {
        transfers_.erase(it);
        // The requestor's mask is reset only when no other transfer to that window remains.
        if (std::none_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) { return t.requestor == window; })) {
            XSelectInput(display, window, NoEventMask);
        }
        return;
    }
    // Example: 600000 bytes go out as chunks of 261116, 261116 and 77768, then a zero-length chunk
    // sets finished. The delete after that chunk removes the transfer.
    const std::size_t length = std::min(chunkBytes_, it->bytes.size() - it->offset);
    XChangeProperty(display, window, property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->bytes.data() + it->offset), static_cast<int>(length));
    it->offset += length;
    it->finished = length == 0;
    it->lastActivity = std::chrono::steady_clock::now();
    XFlush(display);
}

void SelectionOwner::dropStaleTransfers(Display* display) {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        // Stale means no chunk has gone out for longer than kStaleTransfer. The mask is cleared on
        // the same rule as in continueTransfer.
        if (now - it->lastActivity > kStaleTransfer) {
            const Window window = it->requestor;
            it = transfers_.erase(it);
            if (std::none_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) { return t.requestor == window; })) {
                XSelectInput(display, window, NoEventMask);
            }
        } else {
            ++it;
        }
    }
}

} // namespace quenbry::platform::linuxos
