/*
 * Reads the CLIPBOARD selection of another X client, using its own display connection and hidden
 * window. read first gets a server time from serverTime, asks for TARGETS through convert, picks
 * one target per pasteboard type, then converts each of those with the same time. convert sends
 * the request and waits through waitFor for the matching SelectionNotify. It takes the answer with
 * readProperty and, for INCR answers, keeps collecting chunks until an empty one arrives. Every
 * wait runs for up to replyTimeout_ and takes every event it passes over off the queue.
 */
#include "SelectionReader.h"

#include "ClipboardTargets.h"
#include "quenbry/platform/linux/X11EventThread.h"

#include <algorithm>
#include <map>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quenbry::platform::linuxos {

std::unique_ptr<SelectionReader> SelectionReader::open(const std::string& displayName, std::chrono::milliseconds replyTimeout,
                                                       std::string& error) {
    // A null display ends here with no reader; `error` holds whatever openDisplay left in it.
    Display* display = openDisplay(displayName, error);
    if (display == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<SelectionReader>(new SelectionReader(display, replyTimeout));
}

SelectionReader::SelectionReader(Display* display, std::chrono::milliseconds replyTimeout)
    : display_(display), replyTimeout_(replyTimeout) {
    // The 1x1 window is never mapped here; it serves only as the requestor and as the holder of
    // the reply and time-stamp properties.
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // PropertyChangeMask delivers the PropertyNotify events that serverTime and the INCR loop in
    // convert wait for.
    XSelectInput(display, window_, PropertyChangeMask);
    // With only_if_exists False, each atom is created on the server when missing, so none of these
    // comes back as None.
    clipboard_ = XInternAtom(display, "CLIPBOARD", False);
    targets_ = XInternAtom(display, "TARGETS", False);
    incr_ = XInternAtom(display, "INCR", False);
    property_ = XInternAtom(display, "QUENBRY_CLIPBOARD_READ", False);
    stamp_ = XInternAtom(display, "QUENBRY_CLIPBOARD_TIME", False);
}

// Closing the connection also lets the server destroy window_, which this connection created.
SelectionReader::~SelectionReader() { XCloseDisplay(display_); }

// Returns true with the first event for which `match` holds, and false once replyTimeout_ has
// passed. Queued events are drained before each sleep; events that do not match are removed from
// the queue and are not seen again by later waits.
bool SelectionReader::waitFor(const std::function<bool(const XEvent&)>& match, XEvent& out) {
    const auto deadline = std::chrono::steady_clock::now() + replyTimeout_;
    while (true) {
        while (XPending(display_) > 0) {
            XNextEvent(display_, &out);
            if (match(out)) {
                return true;
            }
        }
        // The remaining time is truncated to whole milliseconds; zero or less means the deadline
        // has passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        // The +1 makes poll sleep past the truncated remainder. For example, 4.7 ms left is seen
        // as 4 and waits up to 5, so the next pass finds the deadline reached instead of polling
        // again with 0. The poll result is not checked, since the loop re-checks XPending and the
        // deadline either way.
        poll(&fd, 1, static_cast<int>(left.count()) + 1);
    }
}

// Appending zero bytes to stamp_ leaves its contents as they were, yet the server still sends a
// PropertyNotify stamped with its current time, and that stamp is returned.
Time SelectionReader::serverTime() {
    // Each read carries a server time of its own, and only answers that
    // carry it back count: a late answer to an earlier read is not taken for
    // this one's.
    XChangeProperty(display_, window_, stamp_, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XFlush(display_);
    XEvent event;
    const bool seen = waitFor(
        [this](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == stamp_;
        },
        event);
    // Without a notice in time, the read falls back to CurrentTime.
    return seen ? event.xproperty.time : CurrentTime;
}

// Returns an empty string when XGetAtomName gives no name for the atom.
std::string SelectionReader::atomName(Atom atom) {
    std::string name;
    if (char* text = XGetAtomName(display_, atom)) {
        name = text;
        XFree(text);
    }
    return name;
}

// Reads property_ on window_ into `reply` in pieces of at most 1<<20 32-bit units, then deletes
// it. Returns false when the request fails or the property does not exist, and then nothing is
// deleted.
bool SelectionReader::readProperty(Reply& reply) {
    reply.bytes.clear();
    reply.longs.clear();
    long offset = 0;
    while (true) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property_, offset, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success) {
            return false;
        }
        if (type == None) {
            if (data != nullptr) {
                XFree(data);
            }
            return false;
        }
        reply.type = type;
        reply.format = format;
        // Xlib returns format-32 data as an array of C long, one per item, so `count` items
        // advance the offset by `count` units.
        if (format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            reply.longs.insert(reply.longs.end(), values, values + count);
            offset += static_cast<long>(count);
        } else {
            // The offset counts 32-bit units. Any piece but the last is a multiple of 4 bytes (a
            // request of 1<<20 units is 4 MiB), so bytes/4 is exact; e.g. 8 MiB of text is read as
            // two pieces, the second from offset 1048576.
            const std::size_t bytes = count * static_cast<std::size_t>(format / 8);
            reply.bytes.append(reinterpret_cast<const char*>(data), bytes);
            offset += static_cast<long>(bytes / 4);
        }
        XFree(data);
        if (after == 0) {
            break;
        }
    }
    // Deleting the property tells an INCR sender to send its next chunk.
    XDeleteProperty(display_, window_, property_);
    return true;
}

// Requests `target` of CLIPBOARD stamped `when`. The outcome is timedOut when no matching
// SelectionNotify, or no further INCR chunk, arrives in time; refused when the owner answers with
// no property or the property cannot be read; converted otherwise.
SelectionReader::Reply SelectionReader::convert(Atom target, Time when) {
    Reply reply;
    // Clears any leftover value so that the answer read below belongs to this request.
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, target, property_, window_, when);
    XFlush(display_);
    XEvent event;
    const bool answered = waitFor(
        [&](const XEvent& e) {
            // The answer's time must be this request's or CurrentTime, so an answer to an earlier
            // conversion of the same target at another time is skipped.
            return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.selection == clipboard_ &&
                   e.xselection.target == target && (e.xselection.time == when || e.xselection.time == CurrentTime);
        },
        event);
    if (!answered) {
        reply.outcome = Outcome::timedOut;
        return reply;
    }
    if (event.xselection.property == None || !readProperty(reply)) {
        reply.outcome = Outcome::refused;
        return reply;
    }
    reply.outcome = Outcome::converted;
    if (reply.type != incr_) {
        return reply;
    }
    // INCR: deleting the size property (done by readProperty) asks for the
    // first chunk; each chunk arrives as a new value, an empty one ends.
    std::string whole;
    Reply chunk;
    while (true) {
        const bool arrived = waitFor(
            [this](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_ &&
                       e.xproperty.state == PropertyNewValue;
            },
            event);
        if (!arrived) {
            reply.outcome = Outcome::timedOut;
            return reply;
        }
        if (!readProperty(chunk)) {
            continue; // a notice for a value already taken
        }
        if (chunk.bytes.empty() && chunk.longs.empty()) {
            break;
        }
        // Chunks are joined as bytes, and type and format follow the last non-empty chunk.
        whole += chunk.bytes;
        reply.type = chunk.type;
        reply.format = chunk.format;
    }
    reply.bytes = std::move(whole);
    reply.longs.clear();
    return reply;
}

// When the selection has no owner, nothing is asked.
std::vector<PasteboardItem> SelectionReader::read(std::optional<std::string_view> onlyType) {
    if (XGetSelectionOwner(display_, clipboard_) == None) {
        return {};
    }
    const Time when = serverTime();
    const Reply offered = convert(targets_, when);
    // TARGETS must come back as a list of 32-bit atoms; anything else yields no item.
    if (offered.outcome != Outcome::converted || offered.format != 32) {
        return {};
    }
    // The best target of each type, types in the order of their first target.
    struct Choice {
        Atom target = None;
        std::string name;
        int rank = 0;
    };
    std::vector<std::string> order;
    std::map<std::string, Choice> chosen;
    // For each offered atom with a known type, the lowest-ranked target is kept. For example, with
    // targets A (rank 2) then B (rank 1) of one type, A is inserted and its type added to `order`,
    // then B replaces A while the type keeps A's position.
    for (const unsigned long target : offered.longs) {
        const std::string name = atomName(target);
        const auto source = clipboard::typeForTarget(name);
        if (!source || (onlyType && source->type != *onlyType)) {
            continue;
        }
        auto [it, inserted] = chosen.try_emplace(source->type, Choice{target, name, source->rank});
        if (inserted) {
            order.push_back(source->type);
        } else if (source->rank < it->second.rank) {
            it->second = Choice{target, name, source->rank};
        }
    }
    PasteboardItem item;
    for (const std::string& type : order) {
        const Choice& choice = chosen.at(type);
        // Uses the same `when` as the TARGETS request, so every answer is matched to this read.
        Reply reply = convert(choice.target, when);
        if (reply.outcome == Outcome::timedOut) {
            break; // the owner stopped answering: the rest would wait as long
        }
        // Only 8-bit data is decoded; refused targets and other formats are skipped while the rest
        // are still tried.
        if (reply.outcome != Outcome::converted || reply.format != 8) {
            continue;
        }
        // decodeFrom gets the chosen target's name and the name of the type the owner actually
        // sent.
        item.flavours.push_back({type, clipboard::decodeFrom(choice.name, atomName(reply.type), std::move(reply.bytes))});
    }
    if (item.flavours.empty()) {
        return {};
    }
    // Returns at most one item, which gathers everything taken from the owner.
    return {std::move(item)};
}

} // namespace quenbry::platform::linuxos
