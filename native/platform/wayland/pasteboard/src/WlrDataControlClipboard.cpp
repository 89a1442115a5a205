/*
 * Keeps this process's pasteboard as a Wayland seat's selection through the wlr data-control
 * protocol, with one background thread that owns every protocol object. Public methods change
 * shared state under Connection::mutex, then pass protocol work to that thread through call(),
 * which queues a task, wakes the thread through an eventfd and blocks until the task has run. The
 * thread dispatches compositor events: another client's selection raises the change count and ends
 * ownership, send requests are answered from the stored items, and a cancel ends ownership. Reads
 * of another client's data are requested on the thread, but their pipes are drained on the
 * caller's thread.
 */
#include "quenbry/platform/wayland/WlrDataControlClipboard.h"

#include "WaylandSeat.h"
#include "quenbry/platform/common/ClipboardTargets.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace quenbry::platform::wayland {

namespace clipboard = common::clipboard;

namespace {

// How long a reader of this process's data may leave a full pipe unread
// before the rest of the data is dropped.
constexpr int kServeTimeoutMs = 2000;

// Before each write it waits up to kServeTimeoutMs for room in the pipe. A reader that stalls that
// long, or any error other than EAGAIN or EINTR, returns false, and whatever was already written
// stays written.
bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t offset = 0; offset < bytes.size();) {
        pollfd out{fd, POLLOUT, 0};
        if (poll(&out, 1, kServeTimeoutMs) <= 0) {
            return false;
        }
        const ssize_t n = write(fd, bytes.data() + offset, bytes.size() - offset);
        // On EAGAIN or EINTR, n is -1, so the next line adds nothing and the loop polls again.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        offset += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

// Reads until end of file. `timeout` bounds the whole read, not each poll, so a slow writer is
// still cut off. A timeout or read error returns nullopt and drops any bytes already read; end of
// file with nothing read returns an empty string.
std::optional<std::string> readAll(int fd, std::chrono::milliseconds timeout) {
    std::string bytes;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The time left is recomputed on each pass: with 1000 ms allowed and 400 ms used, the next
        // poll waits at most 600 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd in{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return bytes;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return std::nullopt;
        }
        bytes.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
}

} // namespace

struct WlrDataControlClipboard::Connection : WaylandSeat {
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    // open() replaces this with the caller's timeout; each pipe in readSelection() may wait this
    // long.
    std::chrono::milliseconds readTimeout{1000};

    std::thread thread;
    // Eventfd that wakes the thread's poll when a task is queued or the destructor stops the
    // thread.
    int wake = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    // Atomic so that changeCount() reads it without the mutex; deviceSelection() on the thread and
    // clearContents() on the caller both raise it.
    std::atomic<std::int64_t> changeCount{0};

    // Between the threads.
    mutable std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool threadDone = false; // tasks then run on the caller's thread
    // True from clearContents() until another client sets the selection or the current source is
    // cancelled; writes are refused while it is false.
    bool owned = false;
    std::vector<PasteboardLazyItem> items; // this process's, while owned
    std::condition_variable ownershipEnded;   // owned went false, or the connection ended

    // The connection's thread only.
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers; // announced, not yet a selection
    zwlr_data_control_offer_v1* selection = nullptr;
    std::vector<std::string> selectionTypes;
    zwlr_data_control_source_v1* source = nullptr;
    int ownSelections = 0; // selection events still to come for this process's own sets

    // Joins the thread before destroying anything, so no event callback runs on a half-destroyed
    // connection. The eventfd is closed last because wakeUp() needs it to stop the thread.
    ~Connection() {
        if (thread.joinable()) {
            stopping = true;
            wakeUp();
            thread.join();
        }
        for (auto& [offer, types] : offers) {
            zwlr_data_control_offer_v1_destroy(offer);
        }
        if (selection != nullptr) {
            zwlr_data_control_offer_v1_destroy(selection);
        }
        if (source != nullptr) {
            zwlr_data_control_source_v1_destroy(source);
        }
        if (device != nullptr) {
            zwlr_data_control_device_v1_destroy(device);
        }
        if (manager != nullptr) {
            zwlr_data_control_manager_v1_destroy(manager);
        }
        if (wake >= 0) {
            close(wake);
        }
    }

    // Adds one to the eventfd counter, so several wake-ups before the thread reads produce a
    // single POLLIN. The write fails only when the counter is already nonzero, which still wakes
    // the poll, so the result is ignored.
    void wakeUp() const {
        const std::uint64_t one = 1;
        (void)!write(wake, &one, sizeof one);
    }

    // Runs `task` on the connection's thread and returns its result.
    template <typename F>
    auto call(F task) -> decltype(task()) {
        using Result = decltype(task());
        // The promise sits behind a shared_ptr because std::function needs a copyable callable and
        // std::promise cannot be copied.
        auto promise = std::make_shared<std::promise<Result>>();
        auto future = promise->get_future();
        std::function<void()> wrapped = [promise, task = std::move(task)]() mutable {
            if constexpr (std::is_void_v<Result>) {
                task();
                promise->set_value();
            } else {
                promise->set_value(task());
            }
        };
        // The choice is made under the mutex, so each task is either queued before run() swaps out
        // the queue or run inline here; none is left unrun.
        bool queued = false;
        {
            std::lock_guard lock(mutex);
            if (!threadDone) {
                tasks.push_back(wrapped);
                queued = true;
            }
        }
        if (queued) {
            wakeUp();
        } else {
            wrapped();
        }
        return future.get();
    }

    // Follows libwayland's prepare_read, poll, then read_events or cancel_read sequence, matching
    // every prepare with exactly one read or cancel. Because the eventfd shares the poll, queued
    // tasks and stop requests can break a wait that has no timeout.
    void run() {
        const int fd = wl_display_get_fd(display);
        while (!stopping) {
            // prepare_read fails while events are still queued, so they must be dispatched first.
            while (wl_display_prepare_read(display) != 0) {
                wl_display_dispatch_pending(display);
            }
            // Sends requests made by tasks or callbacks before sleeping, so the compositor can
            // answer them.
            wl_display_flush(display);
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
                wl_display_cancel_read(display);
                break;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                if (wl_display_read_events(display) < 0) {
                    fail();
                }
            } else {
                wl_display_cancel_read(display);
            }
            // A hung-up or broken display connection ends the loop after this pass, through
            // fail().
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                fail();
            }
            if (wl_display_dispatch_pending(display) < 0) {
                fail();
            }
            // Resets the eventfd counter so the next poll blocks until a new wake-up.
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                (void)!read(wake, &count, sizeof count);
            }
            // Tasks run after dispatch, so they see the selection state from events that had
            // already arrived.
            runTasks();
            wl_display_flush(display);
        }
        // Once threadDone is set, the tasks still queued run here, so every caller blocked in
        // call() gets its result; later calls run inline.
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(mutex);
            threadDone = true;
            left.swap(tasks);
            ownershipEnded.notify_all(); // nobody serves the items any more
        }
        for (auto& task : left) {
            task(); // nobody waits forever on a task posted while stopping
        }
    }

    // Logs only the first failure. `failed` turns later reads into empty results and later writes
    // into false.
    void fail() {
        if (!failed.exchange(true)) {
            std::fprintf(stderr, "[Clipboard] the connection to the Wayland compositor failed\n");
        }
        stopping = true;
    }

    // Takes one task at a time and runs it with the mutex released, because tasks such as
    // publish() lock the same mutex.
    void runTasks() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty()) {
                    return;
                }
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    // Offers the first item's flavours in a new source (none after a clear).
    void publish() {
        // The old source is destroyed only after the new one has been set as the selection. After
        // a clear, `offered` stays empty and the selection becomes a source with no types.
        auto* next = zwlr_data_control_manager_v1_create_data_source(manager);
        zwlr_data_control_source_v1_add_listener(next, &kSourceListener, this);
        std::vector<std::string> offered;
        {
            std::lock_guard lock(mutex);
            if (!items.empty()) {
                // Only the first item is offered. For example, flavours whose targets are {a, b}
                // and {b, c} offer a, b and c once each, in that order.
                for (const PasteboardFlavour& flavour : items.front().item.flavours) {
                    for (const std::string& target : clipboard::targetsFor(flavour.type)) {
                        if (std::find(offered.begin(), offered.end(), target) == offered.end()) {
                            offered.push_back(target);
                        }
                    }
                }
            }
        }
        for (const std::string& target : offered) {
            zwlr_data_control_source_v1_offer(next, target.c_str());
        }
        zwlr_data_control_device_v1_set_selection(device, next);
        // The compositor echoes each set_selection back as a selection event; counting the echoes
        // here lets deviceSelection() tell them apart from another client's copy.
        ++ownSelections;
        if (source != nullptr) {
            zwlr_data_control_source_v1_destroy(source);
        }
        source = next;
    }

    // A reader asks this process for `mime`.
    void serve(const char* mime, int fd) {
        // Runs on the connection's thread. The first flavour of the first item whose targets
        // include `mime` supplies the data, from its stored bytes or else from the provider. The
        // fd is always closed, so a reader asking for an unmatched type, or asking after ownership
        // ended, gets empty data.
        std::optional<std::string> data;
        {
            std::unique_lock lock(mutex);
            if (owned && !items.empty()) {
                const PasteboardLazyItem& first = items.front();
                for (const PasteboardFlavour& flavour : first.item.flavours) {
                    const auto targets = clipboard::targetsFor(flavour.type);
                    if (std::find(targets.begin(), targets.end(), mime) == targets.end()) {
                        continue;
                    }
                    if (flavour.data) {
                        data = flavour.data;
                    } else if (first.provider) {
                        // The provider and type are copied before unlocking because another thread
                        // may clear `items` meanwhile. A slow provider then does not hold up the
                        // main thread's pasteboard calls.
                        const PasteboardDataProvider provider = first.provider;
                        const std::string type = flavour.type;
                        lock.unlock();
                        data = provider(type);
                    }
                    break;
                }
            }
        }
        if (data) {
            if (auto encoded = clipboard::encodeFor(mime, *data)) {
                // The fd is made non-blocking so that writeAll() can give up on a reader that
                // stops reading, instead of stalling this thread and every other client's request.
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                writeAll(fd, encoded->bytes);
            }
        }
        close(fd);
    }

    static void sourceSend(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
        static_cast<Connection*>(data)->serve(mime, fd);
    }
    static void sourceCancelled(void* data, zwlr_data_control_source_v1* cancelled) {
        // Destroys the cancelled source. Ownership ends, waking serveWhileOwned(), only when the
        // cancelled source is the current one.
        auto* self = static_cast<Connection*>(data);
        zwlr_data_control_source_v1_destroy(cancelled);
        if (cancelled == self->source) {
            self->source = nullptr;
            std::lock_guard lock(self->mutex);
            self->owned = false;
            self->items.clear();
            self->ownershipEnded.notify_all();
        }
    }
    static constexpr zwlr_data_control_source_v1_listener kSourceListener{&sourceSend, &sourceCancelled};

    static void offerType(void* data, zwlr_data_control_offer_v1* offer, const char* mime) {
        static_cast<Connection*>(data)->offers[offer].push_back(mime);
    }
    static constexpr zwlr_data_control_offer_v1_listener kOfferListener{&offerType};

    static void deviceOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<Connection*>(data);
        // The entry is created here so that an offer with no types is still tracked and the
        // destructor destroys it if it never becomes the selection.
        self->offers[offer];
        zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, self);
    }
    static void deviceSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        auto* self = static_cast<Connection*>(data);
        // `offer` may be null when the selection is cleared; selectionTypes then stays empty and
        // reads find nothing.
        if (self->selection != nullptr) {
            zwlr_data_control_offer_v1_destroy(self->selection);
        }
        self->selection = offer;
        self->selectionTypes.clear();
        if (auto it = self->offers.find(offer); it != self->offers.end()) {
            self->selectionTypes = std::move(it->second);
            self->offers.erase(it);
        }
        // Example: clearContents() followed by setString() makes two sets, so ownSelections
        // reaches 2; the next two selection events are skipped and the third counts as a change.
        if (self->ownSelections > 0) {
            --self->ownSelections; // this process's own set coming back
            return;
        }
        // Events delivered during open()'s roundtrip also raise the count here, and open() resets
        // it to 0 afterwards.
        ++self->changeCount;
        // Another client owns the selection now, whether or not this
        // process's source has heard of it yet.
        if (self->source != nullptr) {
            zwlr_data_control_source_v1_destroy(self->source);
            self->source = nullptr;
        }
        std::lock_guard lock(self->mutex);
        self->owned = false;
        self->items.clear();
        self->ownershipEnded.notify_all();
    }
    static void deviceFinished(void* data, zwlr_data_control_device_v1*) {
        static_cast<Connection*>(data)->fail();
    }
    static void devicePrimary(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        // The primary selection is not used, so its offer is dropped from `offers` and destroyed
        // when it arrives.
        auto* self = static_cast<Connection*>(data);
        if (offer != nullptr) {
            self->offers.erase(offer);
            zwlr_data_control_offer_v1_destroy(offer);
        }
    }
    static constexpr zwlr_data_control_device_v1_listener kDeviceListener{&deviceOffer, &deviceSelection, &deviceFinished,
                                                                          &devicePrimary};

    // Asks the selection's owner for the best offered type of each
    // pasteboard type; the pipes are read by the caller.
    struct Pending {
        std::string type;
        std::string mime;
        int fd;
    };
    std::vector<Pending> requestSelection(std::optional<std::string_view> only) {
        std::vector<Pending> pending;
        if (selection == nullptr) {
            return pending;
        }
        // For each pasteboard type this keeps the offered MIME type with the lowest rank, with the
        // first offered winning a tie, and keeps the types in the order first seen. Offers m1
        // (type T, rank 2), m2 (T, 0) and m3 (U, 1) give T→m2 then U→m3; with `only` set to U,
        // just m3 is requested.
        std::vector<std::pair<std::string, std::pair<int, std::string>>> best; // type -> (rank, mime), offer order
        for (const std::string& mime : selectionTypes) {
            const auto offered = clipboard::typeForTarget(mime);
            if (!offered || (only && offered->type != *only)) {
                continue;
            }
            auto it = std::find_if(best.begin(), best.end(), [&](const auto& entry) { return entry.first == offered->type; });
            if (it == best.end()) {
                best.push_back({offered->type, {offered->rank, mime}});
            } else if (offered->rank < it->second.first) {
                it->second = {offered->rank, mime};
            }
        }
        for (const auto& [type, choice] : best) {
            int fds[2];
            // A type whose pipe cannot be created is skipped; the other types are still requested.
            if (pipe2(fds, O_CLOEXEC) != 0) {
                continue;
            }
            zwlr_data_control_offer_v1_receive(selection, choice.second.c_str(), fds[1]);
            // This process's write end is closed after being passed in the receive request, so the
            // read side reaches end of file once the owner closes its copy.
            close(fds[1]);
            pending.push_back({type, choice.second, fds[0]});
        }
        // Flushed before returning, so the owner has the requests before the caller starts waiting
        // on the pipes.
        wl_display_flush(display);
        return pending;
    }

    // The request runs on the connection's thread, but the pipes are drained here, so that thread
    // keeps dispatching while the caller waits. Each pipe has its own readTimeout, so two types
    // can take twice that; a pipe that times out or fails is left out.
    std::vector<PasteboardFlavour> readSelection(std::optional<std::string_view> only) {
        std::vector<PasteboardFlavour> flavours;
        if (failed) {
            return flavours;
        }
        for (const Pending& pending : call([this, only] { return requestSelection(only); })) {
            auto bytes = readAll(pending.fd, readTimeout);
            close(pending.fd);
            if (bytes) {
                flavours.push_back({pending.type, clipboard::decodeFrom(pending.mime, pending.mime, std::move(*bytes))});
            }
        }
        return flavours;
    }

    static std::optional<std::string> dataOf(const PasteboardLazyItem& item, std::string_view type) {
        // Uses the first flavour of exactly `type`: its stored bytes, or else the item's provider,
        // called on the caller's thread. Returns nullopt when there is no such flavour or nothing
        // can produce the data.
        for (const PasteboardFlavour& flavour : item.item.flavours) {
            if (flavour.type == type) {
                return flavour.data ? flavour.data : (item.provider ? item.provider(type) : std::nullopt);
            }
        }
        return std::nullopt;
    }
};

WlrDataControlClipboard::WlrDataControlClipboard(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

WlrDataControlClipboard::~WlrDataControlClipboard() = default;

std::unique_ptr<WlrDataControlClipboard> WlrDataControlClipboard::open(const std::string& displayName, std::string& error,
                                                                       std::chrono::milliseconds readTimeout) {
    auto connection = std::make_unique<Connection>();
    connection->readTimeout = readTimeout;
    connection->manager = static_cast<zwlr_data_control_manager_v1*>(connection->open(
        displayName, zwlr_data_control_manager_v1_interface, 2, "data control (zwlr_data_control_manager_v1)", error));
    // An early return destroys `connection`, whose destructor releases whatever was created; no
    // thread has started yet.
    if (connection->manager == nullptr) {
        return nullptr;
    }
    connection->device = zwlr_data_control_manager_v1_get_data_device(connection->manager, connection->seat);
    zwlr_data_control_device_v1_add_listener(connection->device, &Connection::kDeviceListener, connection.get());
    // The current selection arrives now; it is no change.
    if (wl_display_roundtrip(connection->display) < 0) {
        error = "the Wayland compositor refused data control";
        return nullptr;
    }
    // The roundtrip's initial selection event raised the count, so resetting to 0 makes the
    // current selection the starting point.
    connection->changeCount = 0;
    // Created before the thread starts, because run() polls it from its first pass.
    connection->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->wake < 0) {
        error = "cannot create an eventfd";
        return nullptr;
    }
    // The raw pointer stays valid after the unique_ptr moves into the new object, because the
    // Connection itself never moves.
    Connection* raw = connection.get();
    connection->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<WlrDataControlClipboard>(new WlrDataControlClipboard(std::move(connection)));
}

std::int64_t WlrDataControlClipboard::changeCount() const { return connection_->changeCount; }

std::int64_t WlrDataControlClipboard::clearContents() {
    Connection& c = *connection_;
    // Example: from 3 this returns 4, and changeCount() reads 4 at once, before the compositor
    // answers; the echoed event is not counted again. If the connection has failed, ownership is
    // still recorded but nothing is published.
    const std::int64_t count = ++c.changeCount;
    {
        std::lock_guard lock(c.mutex);
        c.owned = true;
        c.items.clear();
    }
    if (!c.failed) {
        c.call([&c] { c.publish(); });
    }
    return count;
}

std::vector<PasteboardItem> WlrDataControlClipboard::items() const {
    Connection& c = *connection_;
    {
        // While owned, items come from this process's copy, with each flavour filled from its
        // bytes or provider after the mutex is released. Otherwise the other client's selection is
        // read as one item holding the best offered type of each pasteboard type.
        std::unique_lock lock(c.mutex);
        if (c.owned) {
            const auto own = c.items;
            lock.unlock();
            std::vector<PasteboardItem> result;
            for (const PasteboardLazyItem& item : own) {
                PasteboardItem filled;
                for (const PasteboardFlavour& flavour : item.item.flavours) {
                    filled.flavours.push_back({flavour.type, Connection::dataOf(item, flavour.type)});
                }
                result.push_back(std::move(filled));
            }
            return result;
        }
    }
    auto flavours = c.readSelection(std::nullopt);
    // An empty or unreadable selection gives no items rather than one empty item.
    if (flavours.empty()) {
        return {};
    }
    return {PasteboardItem{std::move(flavours)}};
}

bool WlrDataControlClipboard::writeItems(const std::vector<PasteboardItem>& items) {
    Connection& c = *connection_;
    {
        std::lock_guard lock(c.mutex);
        // Items can be added only while this process owns the selection, so a copy by another
        // client since the last clearContents() makes the write fail. Publishing again replaces
        // the source.
        if (!c.owned || c.failed) {
            return false;
        }
        for (const PasteboardItem& item : items) {
            c.items.push_back({item, nullptr});
        }
    }
    c.call([&c] { c.publish(); });
    // The connection can fail while the task runs, so `failed` is checked again afterwards.
    return !c.failed;
}

bool WlrDataControlClipboard::writeLazyItem(PasteboardLazyItem item) {
    Connection& c = *connection_;
    {
        std::lock_guard lock(c.mutex);
        // Same rules as writeItems(); the provider is asked only when a reader requests a flavour
        // that has no stored bytes.
        if (!c.owned || c.failed) {
            return false;
        }
        c.items.push_back(std::move(item));
    }
    c.call([&c] { c.publish(); });
    return !c.failed;
}

std::optional<std::string> WlrDataControlClipboard::string(std::string_view type) const {
    Connection& c = *connection_;
    {
        std::unique_lock lock(c.mutex);
        // While owned, only the first item is consulted. Otherwise only `type` is requested, so
        // readSelection() yields at most one flavour and the loop returns it.
        if (c.owned) {
            if (c.items.empty()) {
                return std::nullopt;
            }
            const PasteboardLazyItem first = c.items.front();
            lock.unlock();
            return Connection::dataOf(first, type);
        }
    }
    for (PasteboardFlavour& flavour : c.readSelection(type)) {
        return std::move(flavour.data);
    }
    return std::nullopt;
}

bool WlrDataControlClipboard::setString(const std::string& text, std::string_view type) {
    Connection& c = *connection_;
    {
        std::lock_guard lock(c.mutex);
        if (!c.owned || c.failed) {
            return false;
        }
        // A blank first item is created when there is none, so calling setString() right after
        // clearContents() creates the item that set() then updates.
        if (c.items.empty()) {
            c.items.push_back({});
        }
        c.items.front().item.set(type, text);
    }
    c.call([&c] { c.publish(); });
    return !c.failed;
}

bool WlrDataControlClipboard::ownsSelection() const {
    Connection& c = *connection_;
    std::lock_guard lock(c.mutex);
    // threadDone counts as not owning, since no thread is left to answer readers.
    return c.owned && !c.items.empty() && !c.threadDone;
}

void WlrDataControlClipboard::serveWhileOwned() {
    Connection& c = *connection_;
    std::unique_lock lock(c.mutex);
    // The predicate mirrors ownsSelection(). sourceCancelled(), deviceSelection() and the end of
    // run() all notify, so every way ownership can end wakes this wait. After clearContents() with
    // no items, it returns at once.
    c.ownershipEnded.wait(lock, [&c] { return !c.owned || c.items.empty() || c.threadDone; });
}

} // namespace quenbry::platform::wayland
