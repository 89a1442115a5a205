/*
 * Keeps one override-redirect X window per visible model window and repaints them whenever present
 * runs. The FramePacer drives present, and Expose events ask it for a frame. present destroys X
 * windows whose model windows are gone and unmaps hidden ones. It creates, moves, reshapes and
 * maps the rest, draws each through cairo and restacks them in the server's order. A
 * ConnectionReader calls processEvents when the connection has input, and processEvents turns
 * pointer events into InputEvents in the model's y-up coordinates.
 */
#include "quenbry/platform/linux/X11Presenter.h"

#include "quenbry/platform/linux/X11EventThread.h"

#include "quenbry/runtime/ConnectionReader.h"
#include "quenbry/ui/FramePacer.h"
#include "quenbry/ui/Window.h"
#include "quenbry/ui/render/Renderer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>

#include <cmath>
#include <map>

namespace quenbry::platform::linuxos {

namespace {

// Records, per model window, what was last sent to the X server, so present sends geometry,
// input-shape and mapping requests only when they change.
struct Shown {
    ::Window xid = 0;
    ui::Rect frame; // as last placed
    bool mapped = false;
    bool clickThrough = false; // its input shape is empty
};

} // namespace

struct X11Presenter::State {
    ui::WindowServer& server;
    std::shared_ptr<const ui::FontMetrics> metrics;
    ui::render::Renderer renderer;
    Display* display = nullptr;
    XVisualInfo visual{};
    Colormap colormap = 0;
    // Root height in pixels, used to flip y between model and X coordinates.
    int screenHeight = 0;
    // Keyed by the model window's address. An entry is erased only when that window no longer
    // appears in allWindows.
    std::map<const ui::Window*, Shown> shown;
    std::uint64_t frames = 0;
    // Calls present when a frame is due. It captures this, so State stays put behind a unique_ptr.
    ui::FramePacer pacer;
    std::unique_ptr<runtime::ConnectionReader> reader;

    // renderer is built from *metrics, which works because metrics is declared, and so
    // initialised, before renderer.
    State(ui::WindowServer& s, std::shared_ptr<const ui::FontMetrics> m)
        : server(s), metrics(std::move(m)), renderer(*metrics), pacer(s.context(), [this] { present(); }) {}

    // Model y-up global coordinates to X's y-down root coordinates.
    int toX(double y, double height) const { return static_cast<int>(std::lround(screenHeight - (y + height))); }

    Shown& create(const ui::Window& window, const ui::Rect& frame) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.colormap = colormap;
        attributes.border_pixel = 0;
        attributes.background_pixel = 0;
        // Asks for exactly the button, motion and Expose events that processEvents handles.
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask;
        // X rejects zero-size windows, so each side is at least 1, and fractional sizes round up.
        const unsigned w = std::max(1u, static_cast<unsigned>(std::ceil(frame.width())));
        const unsigned h = std::max(1u, static_cast<unsigned>(std::ceil(frame.height())));
        // For example, on a 1080-pixel screen, a frame at y 100 with height 50 gets X y 1080 - 150
        // = 930.
        const ::Window xid = XCreateWindow(display, DefaultRootWindow(display), static_cast<int>(std::lround(frame.minX())),
                                           toX(frame.minY(), frame.height()), w, h, 0, visual.depth, InputOutput, visual.visual,
                                           CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
        // Never take keyboard focus from the user's application.
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = False;
        XSetWMHints(display, xid, &hints);
        XStoreName(display, xid, window.name().c_str());
        // New entries start unmapped and with a full input shape, and present then shapes and maps
        // them.
        Shown& s = shown[&window];
        s.xid = xid;
        s.frame = frame;
        return s;
    }

    void draw(ui::Window& window, Shown& s) {
        // The X window was sized with the same ceil, so the image covers it exactly.
        const int w = static_cast<int>(std::ceil(s.frame.width()));
        const int h = static_cast<int>(std::ceil(s.frame.height()));
        // Draw off screen, then copy in one go so the window never flickers.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(image);
        renderer.drawWindow(cr, window, 1);
        cairo_destroy(cr);
        cairo_surface_t* target = cairo_xlib_surface_create(display, s.xid, visual.visual, w, h);
        cairo_t* out = cairo_create(target);
        // SOURCE replaces destination pixels, alpha included, instead of blending over the last
        // frame, so transparent areas are cleared.
        cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(out, image, 0, 0);
        cairo_paint(out);
        cairo_destroy(out);
        cairo_surface_flush(target);
        cairo_surface_destroy(target);
        cairo_surface_destroy(image);
    }

    void present() {
        const auto ordered = server.orderedWindows();
        // Unmap what is no longer shown; forget windows that are gone.
        std::map<const ui::Window*, bool> visible;
        // visible serves as a set of the model windows shown this frame.
        for (const auto& w : ordered) {
            visible[w.get()] = true;
        }
        const auto all = server.allWindows();
        for (auto it = shown.begin(); it != shown.end();) {
            // A window missing from allWindows has been destroyed, so its X window is destroyed
            // too.
            const bool alive = std::any_of(all.begin(), all.end(), [&](const auto& w) { return w.get() == it->first; });
            if (!alive) {
                XDestroyWindow(display, it->second.xid);
                it = shown.erase(it);
                continue;
            }
            if (!visible.contains(it->first) && it->second.mapped) {
                XUnmapWindow(display, it->second.xid);
                it->second.mapped = false;
            }
            ++it;
        }
        std::vector<::Window> stack;
        for (const auto& w : ordered) {
            const ui::Rect frame = w->presentationFrame();
            auto found = shown.find(w.get());
            // A new window is created at frame, so the move below is skipped for it.
            Shown& s = found != shown.end() ? found->second : create(*w, frame);
            if (s.frame != frame) {
                XMoveResizeWindow(display, s.xid, static_cast<int>(std::lround(frame.minX())), toX(frame.minY(), frame.height()),
                                  std::max(1u, static_cast<unsigned>(std::ceil(frame.width()))),
                                  std::max(1u, static_cast<unsigned>(std::ceil(frame.height()))));
                s.frame = frame;
            }
            if (s.clickThrough != w->ignoresMouseEvents()) {
                // An empty input shape lets clicks through to what lies below;
                // None restores the whole window.
                s.clickThrough = w->ignoresMouseEvents();
                if (s.clickThrough) {
                    // A null list of zero rectangles sets an empty input region.
                    XShapeCombineRectangles(display, s.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
                } else {
                    // A None mask removes the input shape.
                    XShapeCombineMask(display, s.xid, ShapeInput, 0, 0, 0, ShapeSet);
                }
            }
            if (!s.mapped) {
                XMapWindow(display, s.xid);
                s.mapped = true;
            }
            // Every window is drawn every frame, changed or not.
            draw(*w, s);
            stack.push_back(s.xid);
        }
        if (!stack.empty()) {
            // XRestackWindows keeps the first window's place and stacks each later one below the
            // one before. Raising the first window therefore puts the whole list on top, with
            // ordered's first entry topmost.
            XRaiseWindow(display, stack.front());
            XRestackWindows(display, stack.data(), static_cast<int>(stack.size()));
            // Counted only when something was drawn; an empty model flushes but adds no frame.
            ++frames;
        }
        XFlush(display);
        pacer.framePresented(!ordered.empty());
    }

    void processEvents() {
        // XPending also counts events Xlib has already buffered, so one call handles all of them
        // rather than one per wake-up.
        while (XPending(display) > 0) {
            XEvent ev;
            XNextEvent(display, &ev);
            InputEvent e;
            e.timestamp = server.context().clock().now();
            switch (ev.type) {
            case ButtonPress:
            case ButtonRelease: {
                const bool down = ev.type == ButtonPress;
                const unsigned button = ev.xbutton.button;
                // y is flipped: on a 1080-pixel screen, a press at y_root 0 (the top edge) becomes
                // y 1080.
                e.location = {static_cast<double>(ev.xbutton.x_root), static_cast<double>(screenHeight - ev.xbutton.y_root)};
                // Buttons 4 and 5 are the vertical wheel and 6 and 7 the horizontal one. Each
                // notch sends a press and a release, and only the press is kept.
                if (button == 4 || button == 5 || button == 6 || button == 7) {
                    if (!down) {
                        continue;
                    }
                    e.type = InputEventType::scrollWheel;
                    e.deltaY = button == 4 ? 1 : button == 5 ? -1 : 0;
                    e.deltaX = button == 6 ? 1 : button == 7 ? -1 : 0;
                    // A notch of 1 becomes a scrolling delta of 10.
                    e.scrollingDeltaX = e.deltaX * 10;
                    e.scrollingDeltaY = e.deltaY * 10;
                } else if (button == 1) {
                    e.type = down ? InputEventType::leftMouseDown : InputEventType::leftMouseUp;
                } else if (button == 3) {
                    e.type = down ? InputEventType::rightMouseDown : InputEventType::rightMouseUp;
                    e.buttonNumber = 1;
                } else {
                    e.type = down ? InputEventType::otherMouseDown : InputEventType::otherMouseUp;
                    e.buttonNumber = static_cast<int>(button) - 1;
                }
                // Every press counts as a single click; there is no double-click detection here.
                e.clickCount = 1;
                server.postEvent(e);
                break;
            }
            case MotionNotify:
                e.location = {static_cast<double>(ev.xmotion.x_root), static_cast<double>(screenHeight - ev.xmotion.y_root)};
                // Button 1 held wins over button 3; with neither held, the event is plain
                // movement.
                e.type = (ev.xmotion.state & Button1Mask) != 0   ? InputEventType::leftMouseDragged
                         : (ev.xmotion.state & Button3Mask) != 0 ? InputEventType::rightMouseDragged
                                                                  : InputEventType::mouseMoved;
                server.postEvent(e);
                break;
            case Expose:
                // count is the number of Expose events still to follow, so one repaint is
                // scheduled per series.
                if (ev.xexpose.count == 0) {
                    pacer.schedule();
                }
                break;
            default:
                break;
            }
        }
    }
};

X11Presenter::X11Presenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<X11Presenter> X11Presenter::open(ui::WindowServer& server, std::shared_ptr<const ui::FontMetrics> metrics,
                                                 const char* displayName, std::string& error) {
    // State is made first because the pacer and renderer need the server and metrics; nothing
    // X-related is opened yet.
    auto state = std::make_unique<State>(server, std::move(metrics));
    // Through openDisplay, so that this connection's errors and loss are
    // handled as every other connection's of the process.
    state->display = openDisplay(displayName != nullptr ? displayName : "", error);
    if (state->display == nullptr) {
        return nullptr;
    }
    const int screen = DefaultScreen(state->display);
    // The 32-bit visual is required; without it, the display is closed and open fails.
    if (!XMatchVisualInfo(state->display, screen, 32, TrueColor, &state->visual)) {
        XCloseDisplay(state->display);
        error = "the display has no 32-bit TrueColor visual";
        return nullptr;
    }
    state->colormap = XCreateColormap(state->display, DefaultRootWindow(state->display), state->visual.visual, AllocNone);
    const int width = DisplayWidth(state->display, screen);
    state->screenHeight = DisplayHeight(state->display, screen);
    // The screen's bounds and visible frame are both the whole display.
    server.setScreens({{{0, 0, static_cast<double>(width), static_cast<double>(state->screenHeight)},
                        {0, 0, static_cast<double>(width), static_cast<double>(state->screenHeight)},
                        // Display identifiers count from 1: 0 is no display to
                        // whoever saves one (the widget's position).
                        static_cast<std::uint32_t>(screen) + 1,
                        1,
                        DisplayString(state->display)}});
    // The reader keeps a raw pointer. State stays at the same heap address after moving into the
    // presenter, and the destructor stops the reader before closing the display.
    State* raw = state.get();
    state->reader = runtime::ConnectionReader::start(server.context().loop(), ConnectionNumber(state->display), [raw] { raw->processEvents(); });
    // On failure, the colormap and the display are released in reverse order of creation.
    if (!state->reader) {
        XFreeColormap(state->display, state->colormap);
        XCloseDisplay(state->display);
        error = "cannot watch the display connection";
        return nullptr;
    }
    // Schedules the first frame.
    state->pacer.schedule();
    return std::unique_ptr<X11Presenter>(new X11Presenter(std::move(state)));
}

X11Presenter::~X11Presenter() {
    State& s = *state_;
    // Stops the reader first, so processEvents cannot run against a closed display.
    s.reader.reset();
    for (auto& [window, shown] : s.shown) {
        XDestroyWindow(s.display, shown.xid);
    }
    XFreeColormap(s.display, s.colormap);
    XCloseDisplay(s.display);
}

void X11Presenter::present() { state_->present(); }
void X11Presenter::processEvents() { state_->processEvents(); }
std::uint64_t X11Presenter::framesDrawn() const { return state_->frames; }

unsigned long X11Presenter::nativeWindow(const ui::Window& window) const {
    const auto it = state_->shown.find(&window);
    // An unmapped window reports 0 even though its X window still exists.
    return it == state_->shown.end() || !it->second.mapped ? 0 : it->second.xid;
}

} // namespace quenbry::platform::linuxos
