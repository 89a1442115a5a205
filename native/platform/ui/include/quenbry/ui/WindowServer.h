#pragma once

#include "quenbry/ui/Context.h"
#include "quenbry/ui/Events.h"
#include "quenbry/ui/Screen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenbry::ui {

class Window;

// The process's windows on the screens: their stacking order, the key
// window, the pointer and its buttons, and the routing of mouse and key
// events (local monitors and our windows, or global monitors when the event
// belongs to another application). Backends feed it: the simulated desktop
// from fixtures and control commands, the X11 presenter from the display.
class WindowServer {
public:
    explicit WindowServer(Context& context);
    ~WindowServer();
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;

    Context& context() const { return context_; }

    // Screens, the first one holding the menu bar (the global origin).
    const std::vector<Screen>& screens() const { return screens_; }
    void setScreens(std::vector<Screen> screens);
    // The screen with the key window, else the first; none without screens.
    std::optional<Screen> mainScreen() const;
    std::function<void()> onScreensChanged;

    // Visible windows, front to back.
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    // Every live window, visible or not, in creation order.
    std::vector<std::shared_ptr<Window>> allWindows() const;
    Window* keyWindow() const { return key_; }
    // The frontmost visible window that takes mouse events at `global`.
    Window* windowAt(Point global) const;

    Point mouseLocation() const { return pointer_; }
    // Bit n set: button n is down (0 left, 1 right).
    std::uint32_t pressedMouseButtons() const { return buttons_; }

    EventMonitorList& monitors() { return monitors_; }

    // Routes one event (location in global coordinates for mouse events):
    // updates the pointer, runs tracking areas, then gives it to local
    // monitors and the window under the pointer (or the window that got the
    // mouse down, while a button is held), or to global monitors when no
    // window of ours takes it. Key events go to the key window's views
    // through the local monitors, or to the global monitors without one.
    void postEvent(const platform::InputEvent& event);

private:
    friend class Window;
    void registerWindow(Window* window);
    void unregisterWindow(Window* window);
    std::uint64_t nextOrderStamp() { return ++orderStamp_; }
    void setKeyWindow(Window* window);
    void windowsChanged();

    Context& context_;
    std::vector<Screen> screens_;
    std::vector<Window*> windows_;
    Window* key_ = nullptr;
    Window* mouseOwner_ = nullptr;
    Point pointer_;
    std::uint32_t buttons_ = 0;
    std::uint64_t orderStamp_ = 0;
    EventMonitorList monitors_;
};

} // namespace quenbry::ui
