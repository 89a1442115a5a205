/*
 * Runs a JSON-lines connection over two file descriptors. `start` begins a read loop on the read
 * queue. That loop waits on the input descriptor and a wake pipe, splits the bytes into lines,
 * decodes each line, and posts each message to the main loop for the delegate. `send` queues
 * writes on a serial write queue, which encodes each message and writes it with a trailing LF. The
 * read loop holds only a weak reference to the bridge plus a strong reference to `Shared`, so the
 * descriptors, the running flag and the loop pointer outlive the bridge. `stop`, `detach` and the
 * destructor each clear the running flag and write one byte to the wake pipe so that a blocked
 * poll returns.
 */
#include "Bridge/StdioBridge.h"

#include "quenbry/runtime/LineSplitter.h"
#include "quenbry/text/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace quenbry::widget {

namespace {

// Lines longer than one chunk span several reads; the splitter joins them.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr const char* kTag = "StdioBridge";

// Writes all of `data`, retrying interrupted and partial writes. Returns false
// when the descriptor refuses (the host has gone).
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // On a non-blocking output descriptor, this waits with no timeout until the descriptor
            // can take more data, then retries the remaining bytes.
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// Checks and uses the loop under the same mutex that `detach` takes, so a post can never reach a
// loop that has just been detached. After detaching, tasks are silently dropped.
void StdioBridge::Shared::post(std::function<void()> task) {
    std::lock_guard lock(loopMutex);
    if (loop != nullptr) {
        loop->post(std::move(task));
    }
}

// Runs when the last holder releases `Shared`, which is either the bridge or a read loop still
// winding down. That way the wake pipe is closed only after the reader can no longer poll it.
StdioBridge::Shared::~Shared() {
    if (wakeRead >= 0) {
        ::close(wakeRead);
    }
    if (wakeWrite >= 0) {
        ::close(wakeWrite);
    }
}

std::shared_ptr<StdioBridge> StdioBridge::create(runtime::MainLoop& mainLoop, LogFn log, Io io) {
    // The constructor is private, so `new` is used here. The bridge must be owned by a shared_ptr
    // for `weak_from_this` to work in the queued tasks.
    return std::shared_ptr<StdioBridge>(new StdioBridge(mainLoop, std::move(log), io));
}

StdioBridge::StdioBridge(runtime::MainLoop& mainLoop, LogFn log, Io io)
    : log_(std::move(log)), outputFd_(io.outputFd), shared_(std::make_shared<Shared>()) {
    shared_->inputFd = io.inputFd;
    shared_->loop = &mainLoop;
    int fds[2];
    // If creating the pipe fails, both ends stay -1. The reader then polls only the input
    // descriptor and can only notice a stop after the next input or end of input.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        shared_->wakeRead = fds[0];
        shared_->wakeWrite = fds[1];
    }
}

// The read loop holds no strong reference to the bridge, so the destructor signals it through
// `Shared`. The loop exits on its own after the bridge is gone.
StdioBridge::~StdioBridge() {
    shared_->running.store(false);
    if (shared_->wakeWrite >= 0) {
        [[maybe_unused]] auto ignored = ::write(shared_->wakeWrite, "x", 1);
    }
}

void StdioBridge::start() {
    bool expected = false;
    // Only the call that flips false to true starts a reader, so a second `start` while running
    // does nothing.
    if (!shared_->running.compare_exchange_strong(expected, true)) {
        return;
    }
    startReading();
    log_(kTag, "bridge started");
}

void StdioBridge::stop() {
    shared_->running.store(false);
    // Wake the reader so that the loop ends now rather than at the next input.
    if (shared_->wakeWrite >= 0) {
        [[maybe_unused]] auto ignored = ::write(shared_->wakeWrite, "x", 1);
    }
    log_(kTag, "bridge stopped");
}

// Clears the loop under the mutex before clearing running. Any disconnect or message post that
// races with this call then finds a null loop and posts nothing.
void StdioBridge::detach() {
    {
        std::lock_guard lock(shared_->loopMutex);
        shared_->loop = nullptr;
    }
    shared_->running.store(false);
    if (shared_->wakeWrite >= 0) {
        [[maybe_unused]] auto ignored = ::write(shared_->wakeWrite, "x", 1);
    }
}

void StdioBridge::startReading() {
    // Captures the bridge weakly and `Shared` strongly, so a pending or blocked read does not keep
    // the bridge alive.
    readQueue_.async([weak = weak_from_this(), shared = shared_] { readLoop(weak, shared); });
}

void StdioBridge::readLoop(std::weak_ptr<StdioBridge> weakSelf, std::shared_ptr<Shared> shared) {
    runtime::LineSplitter splitter(kMaxLineBytes);
    std::vector<char> chunk(kReadChunk);

    // Posts only while the bridge still exists. The posted task checks the bridge and the delegate
    // again on the main loop, because either may be gone by the time it runs.
    auto disconnect = [&] {
        if (auto self = weakSelf.lock()) {
            shared->post([weakSelf] {
                if (auto bridge = weakSelf.lock()) {
                    if (auto delegate = bridge->delegate_.lock()) {
                        delegate->bridgeDidDisconnect(*bridge);
                    }
                }
            });
        }
    };

    while (shared->running.load()) {
        pollfd fds[2] = {{shared->inputFd, POLLIN, 0}, {shared->wakeRead, POLLIN, 0}};
        // Blocks with no timeout. The wake pipe is watched only if it was created.
        const int ready = ::poll(fds, shared->wakeRead >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Checked after every wake-up, so a stop ends the loop without reading, and without a
        // disconnect notice.
        if (!shared->running.load()) {
            return;
        }
        if (ready < 0) {
            disconnect();
            return;
        }
        // Only the wake pipe fired, so nothing is read this time.
        if (fds[0].revents == 0) {
            continue;
        }
        const ssize_t n = ::read(shared->inputFd, chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            // End of input (or an unreadable descriptor): an unterminated last
            // line is discarded.
            disconnect();
            return;
        }
        // A strong reference taken once per chunk keeps the bridge alive while the chunk's lines
        // are handled. If the bridge is gone, the loop ends.
        auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        // One chunk may complete zero or more lines, and the splitter keeps any partial tail for
        // the next read. An over-long line triggers the log callback instead of `processLine`.
        splitter.feed(
            std::string_view(chunk.data(), static_cast<std::size_t>(n)),
            [&](std::string_view line) { self->processLine(line); },
            [&] {
                self->log_(kTag, "input line exceeds " + std::to_string(kMaxLineBytes) +
                                     " bytes; discarding it up to the next line feed");
            });
    }
}

void StdioBridge::processLine(std::string_view line) {
    std::string error;
    auto message = decodeBridgeMessage(line, error);
    if (!message) {
        // Valid UTF-8 is logged cut to the first 200 code points. Other bytes are replaced by
        // `<binary>`, so raw binary never reaches the log.
        const std::string shown = quenbry::text::utf8::isValid(line)
                                      ? std::string(quenbry::text::utf8::prefixCodePoints(line, kLoggedLineCharacters))
                                      : std::string("<binary>");
        log_(kTag, "invalid JSON: " + shown);
        return;
    }
    // One task per message, posted in the order lines were read. The task delivers nothing if the
    // bridge or the delegate is gone when it runs.
    shared_->post([weak = weak_from_this(), message = std::move(*message)] {
        if (auto bridge = weak.lock()) {
            if (auto delegate = bridge->delegate_.lock()) {
                delegate->bridgeDidReceive(*bridge, message);
            }
        }
    });
}

void StdioBridge::send(BridgeMessage message) {
    // Whether to send is decided when the write runs, not when the message is queued. A message is
    // dropped if the bridge is gone or not running at that point, which includes messages sent
    // before `start` or after `stop`.
    writeQueue_.async([weak = weak_from_this(), message = std::move(message)] {
        auto bridge = weak.lock();
        if (!bridge || !bridge->isRunning()) {
            return;
        }
        bridge->writeLine(message);
    });
}

void StdioBridge::writeLine(const BridgeMessage& message) {
    std::string line;
    try {
        // An encoding exception is logged and that one message is skipped; later messages still go
        // out.
        line = encodeBridgeMessage(message);
    } catch (const std::exception& e) {
        log_(kTag, std::string("encode error: ") + e.what());
        return;
    }
    // The LF frames the message as one line for the other end.
    line.push_back('\n');
    writeAll(outputFd_, line); // a failed write is not reported back
}

void StdioBridge::sendPasteText(const std::string& text, const std::string& requestId) {
    send({"widget-bridge:paste-text", Payload{{"text", text}, {"requestId", requestId}}});
}

void StdioBridge::sendResolveToneForPackage(const std::string& packageId, const std::optional<std::string>& appName,
                                            const std::optional<std::string>& platform) {
    Payload payload{{"packageId", packageId}};
    // An empty string is left out just like nullopt, so the payload carries only `packageId` plus
    // whichever non-empty values were given.
    if (appName && !appName->empty()) {
        payload.emplace("appName", *appName);
    }
    if (platform && !platform->empty()) {
        payload.emplace("platform", *platform);
    }
    send({"widget-bridge:apply-tone", std::move(payload)});
}

// Blocks the caller until the write queue has run every task submitted before this call.
void StdioBridge::flush() { writeQueue_.drain(); }

} // namespace quenbry::widget
