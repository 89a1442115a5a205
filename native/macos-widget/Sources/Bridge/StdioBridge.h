#pragma once

#include "Bridge/BridgeMessage.h"
#include "Shared/Log.h"

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/SerialQueue.h"

#include <functional>
#include <mutex>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace quenbry::widget {

class StdioBridge;

// The descriptors of the connection: standard input and output by default.
struct StdioBridgeIo {
    int inputFd = 0;
    int outputFd = 1;
};

// Receives decoded messages and the end-of-input notice, on the main loop.
class StdioBridgeDelegate {
public:
    virtual ~StdioBridgeDelegate() = default;
    virtual void bridgeDidReceive(StdioBridge& bridge, const BridgeMessage& message) = 0;
    virtual void bridgeDidDisconnect(StdioBridge& bridge) = 0;
};

// The widget's one control connection: JSON lines on standard input and
// output. Lines are read and decoded on the read queue, delivered one task per
// message on the main loop in arrival order, and written in submission order
// on the write queue.
class StdioBridge : public std::enable_shared_from_this<StdioBridge> {
public:
    using Io = StdioBridgeIo;

    // An unterminated input line longer than this is discarded up to the next
    // LF; the connection stays up.
    static constexpr std::size_t kMaxLineBytes = 16u << 20;
    static constexpr std::size_t kLoggedLineCharacters = 200;

    static std::shared_ptr<StdioBridge> create(runtime::MainLoop& mainLoop, LogFn log, Io io = {});
    ~StdioBridge();
    StdioBridge(const StdioBridge&) = delete;
    StdioBridge& operator=(const StdioBridge&) = delete;

    void setDelegate(std::weak_ptr<StdioBridgeDelegate> delegate) { delegate_ = std::move(delegate); }

    void start();
    void stop();
    // Stops quietly and posts nothing more to the main loop, even from a read
    // or write still under way on a worker thread that holds the bridge: the
    // owner calls it when it goes, since the loop need not outlive the owner.
    void detach();
    bool isRunning() const { return shared_->running.load(); }

    // Callable from any thread; returns at once.
    void send(BridgeMessage message);
    void sendPasteText(const std::string& text, const std::string& requestId);
    void sendResolveToneForPackage(const std::string& packageId, const std::optional<std::string>& appName,
                                   const std::optional<std::string>& platform);

    // Waits until every message sent so far has been written or dropped.
    void flush();

private:
    // What the read loop needs even after the bridge is gone.
    struct Shared {
        int inputFd = 0;
        int wakeRead = -1;
        int wakeWrite = -1;
        std::atomic<bool> running{false};
        std::mutex loopMutex;
        runtime::MainLoop* loop = nullptr; // null once detached
        // Posts to the main loop unless the bridge was detached.
        void post(std::function<void()> task);
        ~Shared();
    };

    StdioBridge(runtime::MainLoop& mainLoop, LogFn log, Io io);
    void startReading();
    static void readLoop(std::weak_ptr<StdioBridge> weakSelf, std::shared_ptr<Shared> shared);
    void processLine(std::string_view line);
    void writeLine(const BridgeMessage& message);

    LogFn log_;
    int outputFd_;
    std::weak_ptr<StdioBridgeDelegate> delegate_;
    std::shared_ptr<Shared> shared_;
    runtime::SerialQueue writeQueue_{"StdioBridge.write"};
    runtime::SerialQueue readQueue_{"StdioBridge.read"}; // last: stopped first
};

} // namespace quenbry::widget
