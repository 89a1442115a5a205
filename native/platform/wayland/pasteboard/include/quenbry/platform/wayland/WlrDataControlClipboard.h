#pragma once

#include "quenbry/platform/Pasteboard.h"

#include <chrono>
#include <memory>
#include <string>

namespace quenbry::platform::wayland {

// The general pasteboard as the selection of a Wayland seat, through the
// compositor's wlr-data-control manager (wlroots compositors such as sway):
// no window and no focus needed, for reading, writing and watching.
//
// A thread of its own keeps the connection: it serves other clients' reads
// of this process's items (promised flavours asked of their providers
// there, never before) and follows selection changes while the main thread
// waits. Flavours are offered under the MIME types and X names of
// ClipboardTargets.h, every flavour of the first item; reading takes the
// best offered type of each pasteboard type. The change count grows by one
// on each clearContents() here, at once, and on each selection set by
// another client. A write while another client owns the selection fails
// and changes nothing: writers clear first. The selection lives in its
// owner: it leaves with this process unless a clipboard manager keeps it.
class WlrDataControlClipboard final : public Pasteboard {
public:
    // Null (with `error`) when the display cannot be reached or its
    // compositor offers no seat or no data-control manager. `displayName`
    // empty means $WAYLAND_DISPLAY. Each read of another client's data
    // waits at most `readTimeout`.
    static std::unique_ptr<WlrDataControlClipboard> open(const std::string& displayName, std::string& error,
                                                         std::chrono::milliseconds readTimeout = std::chrono::seconds(1));
    ~WlrDataControlClipboard() override;
    WlrDataControlClipboard(const WlrDataControlClipboard&) = delete;
    WlrDataControlClipboard& operator=(const WlrDataControlClipboard&) = delete;

    std::int64_t changeCount() const override;
    std::int64_t clearContents() override;
    std::vector<PasteboardItem> items() const override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;
    bool writeLazyItem(PasteboardLazyItem item) override;
    std::optional<std::string> string(std::string_view type) const override;
    bool setString(const std::string& text, std::string_view type) override;

    // Whether this process's items are the selection now (an empty one set
    // by clearContents() alone does not count).
    bool ownsSelection() const;
    // Blocks, serving other clients' reads, until this process's items stop
    // being the selection: another client copied, or the connection to the
    // compositor ended. Returns at once when it does not own the selection.
    void serveWhileOwned();

    struct Connection;

private:
    explicit WlrDataControlClipboard(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

} // namespace quenbry::platform::wayland
