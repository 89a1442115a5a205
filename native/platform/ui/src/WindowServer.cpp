#include "quenbry/ui/WindowServer.h"

#include "quenbry/ui/Window.h"

#include <algorithm>

namespace quenbry::ui {

using platform::InputEventType;

namespace {

bool isDown(InputEventType t) {
    return t == InputEventType::leftMouseDown || t == InputEventType::rightMouseDown || t == InputEventType::otherMouseDown;
}
bool isUp(InputEventType t) {
    return t == InputEventType::leftMouseUp || t == InputEventType::rightMouseUp || t == InputEventType::otherMouseUp;
}
bool isDrag(InputEventType t) {
    return t == InputEventType::leftMouseDragged || t == InputEventType::rightMouseDragged ||
           t == InputEventType::otherMouseDragged;
}
int buttonOf(const platform::InputEvent& e) {
    switch (e.type) {
    case InputEventType::leftMouseDown:
    case InputEventType::leftMouseUp: return 0;
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp: return 1;
    default: return std::clamp(e.buttonNumber, 2, 31);
    }
}

// Front-to-back order: a window, then (recursively) its children above it
// before it and those below it after it.
void appendWithChildren(const std::shared_ptr<Window>& w, std::vector<std::shared_ptr<Window>>& out) {
    auto children = w->childWindows();
    std::erase_if(children, [](const auto& c) { return !c->isVisible(); });
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a->orderStamp() > b->orderStamp(); });
    for (const auto& c : children) {
        if (c->childOrdering() == Window::Ordering::above) {
            appendWithChildren(c, out);
        }
    }
    out.push_back(w);
    for (const auto& c : children) {
        if (c->childOrdering() == Window::Ordering::below) {
            appendWithChildren(c, out);
        }
    }
}

} // namespace

WindowServer::WindowServer(Context& context) : context_(context) {}

WindowServer::~WindowServer() = default;

void WindowServer::setScreens(std::vector<Screen> screens) {
    screens_ = std::move(screens);
    windowsChanged();
    if (onScreensChanged) {
        onScreensChanged();
    }
}

std::optional<Screen> WindowServer::mainScreen() const {
    if (key_ != nullptr) {
        if (auto s = key_->screen()) {
            return s;
        }
    }
    return screens_.empty() ? std::nullopt : std::optional<Screen>(screens_.front());
}

std::vector<std::shared_ptr<Window>> WindowServer::allWindows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (Window* w : windows_) {
        if (auto strong = w->weak_from_this().lock()) {
            out.push_back(std::move(strong));
        }
    }
    return out;
}

std::vector<std::shared_ptr<Window>> WindowServer::orderedWindows() const {
    auto top = allWindows();
    std::erase_if(top, [](const auto& w) { return !w->isVisible() || w->parentWindow() != nullptr; });
    std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) {
        return a->level() != b->level() ? a->level() > b->level() : a->orderStamp() > b->orderStamp();
    });
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& w : top) {
        appendWithChildren(w, out);
    }
    return out;
}

Window* WindowServer::windowAt(Point global) const {
    for (const auto& w : orderedWindows()) {
        if (!w->ignoresMouseEvents() && w->alpha() > 0 && w->frame().contains(global)) {
            return w.get();
        }
    }
    return nullptr;
}

void WindowServer::postEvent(const platform::InputEvent& event) {
    if (event.isKey()) {
        if (key_ == nullptr) {
            monitors_.dispatchGlobal(event);
        } else if (auto delivered = monitors_.dispatchLocal(event)) {
            auto keep = key_->shared_from_this();
            key_->sendEvent(*delivered);
        }
        return;
    }
    if (!event.isMouse()) {
        return;
    }
    pointer_ = toPoint(event.location);
    const InputEventType type = event.type;
    if (isDown(type)) {
        buttons_ |= 1u << buttonOf(event);
    } else if (isUp(type)) {
        buttons_ &= ~(1u << buttonOf(event));
    }
    if (type != InputEventType::scrollWheel) {
        for (const auto& w : orderedWindows()) {
            w->updateTracking(event);
        }
    }
    Window* target = (isDrag(type) || isUp(type)) && mouseOwner_ != nullptr ? mouseOwner_ : windowAt(pointer_);
    if (isDown(type)) {
        mouseOwner_ = target;
    } else if (isUp(type) && buttons_ == 0) {
        mouseOwner_ = nullptr;
    }
    if (target == nullptr) {
        monitors_.dispatchGlobal(event);
        return;
    }
    auto keep = target->shared_from_this();
    if (auto delivered = monitors_.dispatchLocal(event)) {
        target->sendEvent(*delivered);
    }
}

void WindowServer::registerWindow(Window* window) { windows_.push_back(window); }

void WindowServer::unregisterWindow(Window* window) {
    std::erase(windows_, window);
    if (key_ == window) {
        key_ = nullptr;
    }
    if (mouseOwner_ == window) {
        mouseOwner_ = nullptr;
    }
    windowsChanged();
}

void WindowServer::setKeyWindow(Window* window) {
    key_ = window;
    windowsChanged();
}

void WindowServer::windowsChanged() { context_.noteChange(); }

} // namespace quenbry::ui
