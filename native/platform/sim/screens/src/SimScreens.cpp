/*
 * Provides the "screens" facility: it reads display lists and a pointer position from JSON,
 * applies them to the window server, and turns control commands into mouse events posted to it.
 * The helpers in the anonymous namespace check shapes, counts and ranges of fixture and command
 * values. load() returns a closure that replaces the screens first and then moves the pointer.
 * handle() builds one event at the requested or current pointer location, posts it once or twice
 * per press, and replies with the pointer, the pressed buttons and the window under the pointer.
 */
#include "quenbry/platform/sim/SimScreens.h"

#include "quenbry/ui/Window.h"

#include <cmath>

namespace quenbry::platform::sim {

namespace {

using ui::Point;
using ui::Rect;

// Order is x, y, width, height, the same order readRect() reads.
Json rectJson(const Rect& r) { return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height}); }

// Requires exactly `count` entries; integer entries are read as doubles.
std::vector<double> numbers(const Json& value, const std::string& path, std::size_t count) {
    json::expectArray(value, path);
    if (value.size() != count) {
        json::fail(path, "expected " + std::to_string(count) + " numbers");
    }
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!value[i].is_number()) {
            json::fail(json::pointer(path, i), std::string("expected a number, got ") + value[i].type_name());
        }
        out.push_back(value[i].get<double>());
    }
    return out;
}

Rect readRect(const Json& object, const std::string& path, std::string_view key) {
    const auto v = numbers(object.at(std::string(key)), json::pointer(path, key), 4);
    // Only the size is checked; negative origins are allowed for displays left of or below the
    // main one.
    if (v[2] < 0 || v[3] < 0) {
        json::fail(json::pointer(path, key), "width and height must not be negative");
    }
    return {v[0], v[1], v[2], v[3]};
}

ui::Screen readScreen(const Json& item, const std::string& path) {
    json::expectObject(item, path);
    json::allowOnly(item, path, {"frame", "visibleFrame", "displayId", "backingScale", "name"});
    if (!item.contains("frame")) {
        json::fail(json::pointer(path, "frame"), "missing");
    }
    ui::Screen screen;
    screen.frame = readRect(item, path, "frame");
    // Without a visible frame the whole frame counts as visible.
    screen.visibleFrame = item.contains("visibleFrame") ? readRect(item, path, "visibleFrame") : screen.frame;
    if (const auto id = json::optionalInt(item, path, "displayId")) {
        // Checked before the cast so a negative id is not turned into a large unsigned one.
        if (*id < 0) {
            json::fail(json::pointer(path, "displayId"), "must not be negative");
        }
        screen.displayId = static_cast<std::uint32_t>(*id);
    }
    if (const auto scale = json::optionalNumber(item, path, "backingScale")) {
        if (*scale <= 0) {
            json::fail(json::pointer(path, "backingScale"), "must be positive");
        }
        screen.backingScaleFactor = *scale;
    }
    screen.name = json::optionalString(item, path, "name").value_or("");
    return screen;
}

std::vector<ui::Screen> readScreens(const Json& list, const std::string& path) {
    json::expectArray(list, path);
    std::vector<ui::Screen> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(readScreen(list[i], json::pointer(path, i)));
    }
    return out;
}

InputEventType buttonEvent(const std::string& button, bool down, const std::string& path) {
    // Names are case-sensitive; only these two are accepted.
    if (button == "left") {
        return down ? InputEventType::leftMouseDown : InputEventType::leftMouseUp;
    }
    if (button == "right") {
        return down ? InputEventType::rightMouseDown : InputEventType::rightMouseUp;
    }
    json::fail(path, "expected \"left\" or \"right\", got \"" + button + "\"");
}

ScrollPhase readPhase(const std::string& name, const std::string& path) {
    // Case-sensitive names; anything else is rejected with the given path.
    static const std::pair<const char*, ScrollPhase> phases[] = {
        {"none", ScrollPhase::none},       {"began", ScrollPhase::began},         {"changed", ScrollPhase::changed},
        {"ended", ScrollPhase::ended},     {"cancelled", ScrollPhase::cancelled}, {"mayBegin", ScrollPhase::mayBegin},
        {"stationary", ScrollPhase::stationary}};
    for (const auto& [n, p] : phases) {
        if (name == n) {
            return p;
        }
    }
    json::fail(path, "unknown phase \"" + name + "\"");
}

} // namespace

SimScreens::SimScreens(runtime::MainLoop& loop, std::shared_ptr<const ui::FontMetrics> metrics)
    : context_(loop, std::move(metrics)), server_(context_) {
    // Starts with the standard display so a world without a screens fixture still has one screen.
    server_.setScreens(standardDisplays());
}

std::vector<ui::Screen> SimScreens::standardDisplays() {
    // Fields in order: frame, visible frame, display id, backing scale, name.
    return {{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, 2, "Built-in Display"}};
}

std::function<void()> SimScreens::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"displays", "pointer"});
    std::optional<std::vector<ui::Screen>> displays;
    if (section.contains("displays")) {
        displays = readScreens(section["displays"], json::pointer(path, "displays"));
    }
    std::optional<Point> pointer;
    if (section.contains("pointer")) {
        const auto v = numbers(section["pointer"], json::pointer(path, "pointer"), 2);
        pointer = Point{v[0], v[1]};
    }
    // Screens are replaced before the pointer moves so the move lands on the new layout; the
    // pointer is set by posting a mouse-moved event, so windows see it as a real move.
    return [this, displays, pointer] {
        if (displays) {
            server_.setScreens(*displays);
        }
        if (pointer) {
            InputEvent move;
            move.type = InputEventType::mouseMoved;
            move.location = ui::toLocation(*pointer);
            server_.postEvent(move);
        }
    };
}

Json SimScreens::state() const {
    Json displays = Json::array();
    for (const ui::Screen& s : server_.screens()) {
        Json item{{"frame", rectJson(s.frame)}, {"visibleFrame", rectJson(s.visibleFrame)}, {"backingScale", s.backingScaleFactor}};
        // Absent ids and empty names are left out rather than written as null or "".
        if (s.displayId) {
            item["displayId"] = *s.displayId;
        }
        if (!s.name.empty()) {
            item["name"] = s.name;
        }
        displays.push_back(std::move(item));
    }
    const Point p = server_.mouseLocation();
    return Json{{"displays", displays}, {"pointer", Json::array({p.x, p.y})}};
}

std::vector<std::string> SimScreens::commands() const {
    return {"move-pointer", "mouse-down", "mouse-up", "click", "scroll", "set-displays"};
}

Json SimScreens::pointerReply() const {
    const Point p = server_.mouseLocation();
    // "buttons" is the window server's pressed-button mask.
    Json reply{{"pointer", Json::array({p.x, p.y})}, {"buttons", server_.pressedMouseButtons()}};
    ui::Window* under = server_.windowAt(p);
    // Null when no window is under the pointer.
    reply["window"] = under ? Json(under->name()) : Json(nullptr);
    return reply;
}

Json SimScreens::handle(const std::string& op, const Json& request) {
    if (op == "set-displays") {
        // Takes no coordinates; the reply lists the displays as state() reads them back.
        json::allowOnly(request, "", {"op", "id", "displays"});
        if (!request.contains("displays")) {
            json::fail("/displays", "missing");
        }
        server_.setScreens(readScreens(request["displays"], "/displays"));
        return Json{{"displays", state()["displays"]}};
    }
    json::allowOnly(request, "", {"op", "id", "x", "y", "button", "count", "deltaX", "deltaY", "phase", "precise"});
    const auto x = json::optionalNumber(request, "", "x");
    const auto y = json::optionalNumber(request, "", "y");
    // Both coordinates or neither; a single one is an error naming the missing one.
    if (x.has_value() != y.has_value()) {
        json::fail(x ? "/y" : "/x", "missing (give both coordinates or neither)");
    }
    if (op == "move-pointer" && !x) {
        json::fail("/x", "missing");
    }
    // Without coordinates, events happen at the current pointer location.
    const Point at = x ? Point{*x, *y} : server_.mouseLocation();
    const std::string button = json::optionalString(request, "", "button").value_or("left");
    InputEvent e;
    e.location = ui::toLocation(at);
    e.timestamp = context_.clock().now();
    if (op == "move-pointer") {
        const auto buttons = server_.pressedMouseButtons();
        // Bit 0 is left and bit 1 right; left wins when both are held, e.g. mask 3 gives a left
        // drag.
        e.type = (buttons & 1u) != 0   ? InputEventType::leftMouseDragged
                 : (buttons & 2u) != 0 ? InputEventType::rightMouseDragged
                                       : InputEventType::mouseMoved;
        server_.postEvent(e);
    } else if (op == "mouse-down" || op == "mouse-up") {
        e.type = buttonEvent(button, op == "mouse-down", "/button");
        // Any button other than "left" has already been rejected, so 1 here means right.
        e.buttonNumber = button == "left" ? 0 : 1;
        e.clickCount = 1;
        server_.postEvent(e);
    } else if (op == "click") {
        // Accepted range is 1 to kMaxClickCount, because each press posts two events.
        const int count = json::optionalInt(request, "", "count").value_or(1);
        if (count < 1) {
            json::fail("/count", "must be at least 1");
        }
        if (count > kMaxClickCount) {
            json::fail("/count", "must be at most " + std::to_string(kMaxClickCount));
        }
        // The button is checked before anything is posted, so a bad name posts nothing.
        const InputEventType down = buttonEvent(button, true, "/button");
        const InputEventType up = buttonEvent(button, false, "/button");
        // E.g. count 2 posts down/up with clickCount 1, then down/up with clickCount 2, all at one
        // location and timestamp.
        for (int i = 1; i <= count; ++i) {
            e.buttonNumber = button == "left" ? 0 : 1;
            e.clickCount = i;
            e.type = down;
            server_.postEvent(e);
            e.type = up;
            server_.postEvent(e);
        }
    } else if (op == "scroll") {
        e.type = InputEventType::scrollWheel;
        const bool precise = json::optionalBool(request, "", "precise").value_or(true);
        const double dx = json::optionalNumber(request, "", "deltaX").value_or(0);
        const double dy = json::optionalNumber(request, "", "deltaY").value_or(0);
        e.hasPreciseScrollingDeltas = precise;
        e.scrollingDeltaX = dx;
        e.scrollingDeltaY = dy;
        // Precise deltas are divided by 10 for the coarse fields, e.g. 30 gives 3; non-precise
        // deltas are copied as they are.
        e.deltaX = precise ? dx / 10 : dx;
        e.deltaY = precise ? dy / 10 : dy;
        // Without a phase the event keeps its default phase.
        if (const auto phase = json::optionalString(request, "", "phase")) {
            e.phase = readPhase(*phase, "/phase");
        }
        server_.postEvent(e);
    } else {
        // Reached only after the coordinate checks, so an unknown op with one coordinate fails on
        // the coordinate first.
        throw SimError("unsupported op: " + op);
    }
    // Read after posting, so the reply shows the pointer and buttons as the events left them.
    return pointerReply();
}

} // namespace quenbry::platform::sim
