#include "quenbry/platform/wayland/WaylandLayerPresenter.h"

#include "SeatPointer.h"
#include "ShmBuffer.h"
#include "quenbry/runtime/ConnectionReader.h"
#include "quenbry/ui/FramePacer.h"
#include "quenbry/ui/Window.h"
#include "quenbry/ui/render/Renderer.h"

#include <wayland-client.h>
// The generated header names an argument `namespace`, a keyword in C++.
#define namespace surface_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quenbry::platform::wayland {

namespace {

// The namespace the compositor sees for every surface (its rules may match it).
constexpr const char* kSurfaceNamespace = "quenbry-widget";

template <typename T>
void destroyIf(T*& object, void (*destroy)(T*)) {
    if (object != nullptr) {
        destroy(object);
        object = nullptr;
    }
}

} // namespace

struct WaylandLayerPresenter::State {
    // One window's layer surface.
    struct Surface {
        State* owner = nullptr;
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        ui::Rect frame;     // as last placed
        int left = 0;       // its placement on the output, y down
        int top = 0;
        bool configured = false; // the compositor answered the first commit
        bool closed = false;     // the compositor withdrew it
        bool drawn = false;      // a frame was committed
        bool clickThrough = false;
        std::vector<std::unique_ptr<ShmBuffer>> buffers;

        ~Surface() {
            destroyIf(layer, zwlr_layer_surface_v1_destroy);
            destroyIf(surface, wl_surface_destroy);
            buffers.clear(); // no surface shows them any more
        }
    };

    ui::WindowServer& server;
    std::shared_ptr<const ui::FontMetrics> metrics;
    ui::render::Renderer renderer;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_output* output = nullptr;
    std::unique_ptr<SeatPointer> pointer; // mouse events, when the compositor has a seat
    // The output's current mode, scale and transform; applied on done.
    int modeWidth = 0;
    int modeHeight = 0;
    int scaleFactor = 1;
    int screenScale = 1; // buffers hold this many pixels per point
    bool outputRotated = false;
    int screenWidth = 0;
    int screenHeight = 0;
    std::map<const ui::Window*, std::unique_ptr<Surface>> shown;
    // Windows whose surface the compositor closed (its output went): not
    // shown again until the window is hidden and shown anew.
    std::set<const ui::Window*> withdrawn;
    std::uint64_t frames = 0;
    bool failed = false; // the connection broke: nothing more is shown
    bool opened = false; // the checks passed: the output is the server's screen
    ui::FramePacer pacer;
    std::unique_ptr<runtime::ConnectionReader> reader;

    State(ui::WindowServer& s, std::shared_ptr<const ui::FontMetrics> m)
        : server(s), metrics(std::move(m)), renderer(*metrics), pacer(s.context(), [this] { present(); }) {}

    ~State() {
        reader.reset();
        shown.clear();
        pointer.reset();
        destroyIf(output, wl_output_destroy);
        if (layerShell != nullptr) {
            // The manager's destroy request came with version 3.
            if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layerShell)) >= 3) {
                zwlr_layer_shell_v1_destroy(layerShell);
            } else {
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
            }
        }
        destroyIf(shm, wl_shm_destroy);
        destroyIf(compositor, wl_compositor_destroy);
        destroyIf(registry, wl_registry_destroy);
        if (display != nullptr) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }

    // Globals

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
        auto* self = static_cast<State*>(data);
        const auto is = [&](const wl_interface& wanted) { return std::strcmp(interface, wanted.name) == 0; };
        if (is(wl_compositor_interface) && self->compositor == nullptr) {
            // Version 3 brings the buffer scale, for outputs with a scale factor.
            self->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 3u)));
        } else if (is(wl_shm_interface) && self->shm == nullptr) {
            self->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (is(zwlr_layer_shell_v1_interface) && self->layerShell == nullptr) {
            // Versions up to 4 send the same events; only the requests grew.
            self->layerShell = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
        } else if (is(wl_output_interface) && self->output == nullptr) {
            self->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
            wl_output_add_listener(self->output, &kOutputListener, self);
        } else if (is(wl_seat_interface) && self->pointer == nullptr) {
            auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            self->pointer = std::make_unique<SeatPointer>(self->server, seat, [self](wl_surface* s) { return self->locate(s); });
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{&global, &globalRemove};

    // The output: its logical size becomes the server's screen.

    static void outputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               const char*, const char*, std::int32_t transform) {
        static_cast<State*>(data)->outputRotated = (transform & 1) != 0; // 90 and 270, flipped or not
    }
    static void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
            auto* self = static_cast<State*>(data);
            self->modeWidth = width;
            self->modeHeight = height;
            if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(self->output)) < 2) {
                self->applyOutput(); // no done event comes
            }
        }
    }
    static void outputDone(void* data, wl_output*) { static_cast<State*>(data)->applyOutput(); }
    static void outputScale(void* data, wl_output*, std::int32_t factor) { static_cast<State*>(data)->scaleFactor = std::max(1, factor); }
    static constexpr wl_output_listener kOutputListener{&outputGeometry, &outputMode, &outputDone, &outputScale, nullptr, nullptr};

    void applyOutput() {
        int width = modeWidth / scaleFactor;
        int height = modeHeight / scaleFactor;
        if (outputRotated) {
            std::swap(width, height);
        }
        // Without the buffer scale, the compositor enlarges what is drawn at 1.
        const int scale = compositor != nullptr && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(compositor)) >= 3 ? scaleFactor : 1;
        if (width <= 0 || height <= 0 || (width == screenWidth && height == screenHeight && scale == screenScale)) {
            return;
        }
        screenWidth = width;
        screenHeight = height;
        screenScale = scale;
        if (opened) {
            publishScreen();
        }
    }

    void publishScreen() {
        const ui::Rect frame{0, 0, static_cast<double>(screenWidth), static_cast<double>(screenHeight)};
        // Display identifiers count from 1: 0 is no display to whoever saves
        // one (the widget's position).
        server.setScreens({{frame, frame, 1, static_cast<double>(screenScale), "wayland"}});
        // Margins count from the top: every window moves with the height,
        // and is drawn anew at the scale.
        for (auto& [window, s] : shown) {
            s->frame = {};
        }
        pacer.schedule();
    }

    // Where a surface of this client shows, for the pointer.
    std::optional<SeatPointer::Placement> locate(wl_surface* surface) const {
        for (const auto& [window, s] : shown) {
            if (s->surface == surface) {
                return SeatPointer::Placement{static_cast<double>(s->left), static_cast<double>(s->top), static_cast<double>(screenHeight)};
            }
        }
        return std::nullopt;
    }

    // Layer surfaces

    static void layerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t) {
        auto* s = static_cast<Surface*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        if (!s->configured) {
            s->configured = true;
            s->owner->pacer.schedule(); // its first frame
        }
    }
    static void layerClosed(void* data, zwlr_layer_surface_v1*) {
        auto* s = static_cast<Surface*>(data);
        s->closed = true;
        s->owner->pacer.schedule();
    }
    static constexpr zwlr_layer_surface_v1_listener kLayerListener{&layerConfigure, &layerClosed};

    Surface& create(const ui::Window& window) {
        auto s = std::make_unique<Surface>();
        s->owner = this;
        s->surface = wl_compositor_create_surface(compositor);
        s->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, s->surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                         kSurfaceNamespace);
        zwlr_layer_surface_v1_add_listener(s->layer, &kLayerListener, s.get());
        zwlr_layer_surface_v1_set_anchor(s->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        // Placed by the screen's coordinates, not pushed aside by panels.
        zwlr_layer_surface_v1_set_exclusive_zone(s->layer, -1);
        // Never takes keyboard focus from the user's application.
        zwlr_layer_surface_v1_set_keyboard_interactivity(s->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        Surface& placed = *s;
        shown[&window] = std::move(s);
        return placed;
    }

    static int pixels(double length) { return std::max(1, static_cast<int>(std::ceil(length))); }

    void place(Surface& s, const ui::Rect& frame) {
        s.frame = frame;
        s.left = static_cast<int>(std::lround(frame.minX()));
        s.top = static_cast<int>(std::lround(screenHeight - (frame.minY() + frame.height())));
        zwlr_layer_surface_v1_set_size(s.layer, static_cast<std::uint32_t>(pixels(frame.width())),
                                       static_cast<std::uint32_t>(pixels(frame.height())));
        zwlr_layer_surface_v1_set_margin(s.layer, s.top, 0, 0, s.left);
    }

    void setClickThrough(Surface& s, bool clickThrough) {
        s.clickThrough = clickThrough;
        if (clickThrough) {
            // An empty input region lets clicks through to what lies below.
            wl_region* empty = wl_compositor_create_region(compositor);
            wl_surface_set_input_region(s.surface, empty);
            wl_region_destroy(empty);
        } else {
            wl_surface_set_input_region(s.surface, nullptr); // the whole surface
        }
    }

    bool draw(ui::Window& window, Surface& s) {
        const int w = pixels(s.frame.width()) * screenScale;
        const int h = pixels(s.frame.height()) * screenScale;
        // A released buffer of the size, or a new one: the compositor may
        // still read the others.
        std::erase_if(s.buffers, [&](const auto& b) { return !b->busy() && (b->width() != w || b->height() != h); });
        auto found = std::find_if(s.buffers.begin(), s.buffers.end(), [](const auto& b) { return !b->busy(); });
        ShmBuffer* buffer = found != s.buffers.end() ? found->get() : nullptr;
        if (buffer == nullptr) {
            auto made = ShmBuffer::make(shm, w, h);
            if (!made) {
                return false; // out of memory for now: the next frame tries again
            }
            buffer = made.get();
            s.buffers.push_back(std::move(made));
        }
        cairo_surface_t* target = buffer->cairoSurface();
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        renderer.drawWindow(cr, window, screenScale);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.surface)) >= 3) {
            wl_surface_set_buffer_scale(s.surface, screenScale);
        }
        buffer->attach(s.surface);
        wl_surface_damage(s.surface, 0, 0, w / screenScale, h / screenScale);
        wl_surface_commit(s.surface);
        s.drawn = true;
        return true;
    }

    void present() {
        if (failed) {
            return;
        }
        const auto ordered = server.orderedWindows();
        // Withdraw what is no longer shown: a hidden window's surface goes,
        // and a new one is made when it shows again.
        const auto visible = [&](const ui::Window* window) {
            return std::any_of(ordered.begin(), ordered.end(), [&](const auto& w) { return w.get() == window; });
        };
        std::erase_if(withdrawn, [&](const ui::Window* window) { return !visible(window); });
        std::erase_if(shown, [&](const auto& entry) {
            const bool gone = entry.second->closed || !visible(entry.first);
            if (entry.second->closed) {
                withdrawn.insert(entry.first);
                std::fprintf(stderr, "[Widget] the compositor closed the surface of window \"%s\"\n", entry.first->name().c_str());
            }
            if (gone && pointer) {
                pointer->forget(entry.second->surface);
            }
            return gone;
        });
        bool drew = false;
        // Front to back: sway keeps the layer surface made first on top.
        for (const auto& shownWindow : ordered) {
            ui::Window& window = *shownWindow;
            if (withdrawn.contains(&window)) {
                continue;
            }
            const ui::Rect frame = window.presentationFrame();
            auto found = shown.find(&window);
            Surface& s = found != shown.end() ? *found->second : create(window);
            const bool fresh = found == shown.end();
            if (fresh || s.frame != frame) {
                place(s, frame);
            }
            if (fresh || s.clickThrough != window.ignoresMouseEvents()) {
                setClickThrough(s, window.ignoresMouseEvents());
            }
            if (s.configured) {
                drew = draw(window, s) || drew;
            } else if (fresh) {
                wl_surface_commit(s.surface); // no buffer yet: the compositor answers with a configure
            }
        }
        if (drew) {
            ++frames;
        }
        flush();
        pacer.framePresented(!ordered.empty());
    }

    void flush() {
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            fail();
        }
    }

    void fail() {
        if (!failed) {
            failed = true;
            std::fprintf(stderr, "[Widget] the connection to the Wayland compositor broke: the widget is no longer shown\n");
        }
    }

    // Reads what the connection has now and handles it, without blocking.
    void processEvents() {
        if (failed) {
            return;
        }
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                fail();
                return;
            }
        }
        flush();
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) {
            if (wl_display_read_events(display) < 0) {
                fail();
                return;
            }
        } else {
            wl_display_cancel_read(display);
            if ((fd.revents & (POLLHUP | POLLERR)) != 0) {
                fail();
                return;
            }
        }
        if (wl_display_dispatch_pending(display) < 0) {
            fail();
        }
    }

    // Handles events until `done` holds, the connection breaks or the time is up.
    template <typename Done>
    bool dispatchUntil(Done done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done() && !failed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            flush();
            pollfd fd{wl_display_get_fd(display), POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                fail();
            }
            processEvents();
        }
        return done();
    }

    bool sync() {
        if (failed) {
            return false;
        }
        bool done = false;
        wl_callback* callback = wl_display_sync(display);
        static constexpr wl_callback_listener listener{[](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
        wl_callback_add_listener(callback, &listener, &done);
        const bool answered = dispatchUntil([&] { return done; }, std::chrono::seconds(5));
        wl_callback_destroy(callback);
        return answered;
    }
};

WaylandLayerPresenter::WaylandLayerPresenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<WaylandLayerPresenter> WaylandLayerPresenter::open(ui::WindowServer& server, std::shared_ptr<const ui::FontMetrics> metrics,
                                                                   const std::string& displayName, std::string& error) {
    auto state = std::make_unique<State>(server, std::move(metrics));
    State& s = *state;
    s.display = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
    if (s.display == nullptr) {
        error = "cannot connect to the Wayland display \"" + (displayName.empty() ? std::string("$WAYLAND_DISPLAY") : displayName) + "\"";
        return nullptr;
    }
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &State::kRegistryListener, &s);
    // The globals, then what the bound ones send (the output's mode).
    if (wl_display_roundtrip(s.display) < 0 || wl_display_roundtrip(s.display) < 0) {
        error = "the Wayland compositor did not answer";
        return nullptr;
    }
    if (s.layerShell == nullptr) {
        error = "the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1)";
        return nullptr;
    }
    if (s.compositor == nullptr || s.shm == nullptr) {
        error = "the Wayland compositor offers no wl_compositor or wl_shm";
        return nullptr;
    }
    if (s.output == nullptr || s.screenWidth == 0) {
        error = "the Wayland compositor has no output to show windows on";
        return nullptr;
    }
    s.reader = runtime::ConnectionReader::start(server.context().loop(), wl_display_get_fd(s.display), [raw = &s] { raw->processEvents(); });
    if (!s.reader) {
        error = "cannot watch the Wayland connection";
        return nullptr;
    }
    s.opened = true;
    s.publishScreen();
    return std::unique_ptr<WaylandLayerPresenter>(new WaylandLayerPresenter(std::move(state)));
}

WaylandLayerPresenter::~WaylandLayerPresenter() = default;

void WaylandLayerPresenter::present() { state_->present(); }
void WaylandLayerPresenter::processEvents() { state_->processEvents(); }
std::uint64_t WaylandLayerPresenter::framesDrawn() const { return state_->frames; }
bool WaylandLayerPresenter::sync() { return state_->sync(); }

bool WaylandLayerPresenter::surfaceShown(const ui::Window& window) const {
    const auto it = state_->shown.find(&window);
    return it != state_->shown.end() && it->second->drawn && !it->second->closed;
}

} // namespace quenbry::platform::wayland
