/*
 * Reports the screens facility's windows as JSON. Each window becomes an object with its name, its
 * frame as [x, y, width, height], level, alpha, visibility, key status, mouse handling and parent
 * name. load only checks a section's shape and returns a no-op, while state and the "windows"
 * command build the same list.
 */
#include "quenbry/platform/sim/SimWindows.h"

#include "quenbry/platform/sim/SimScreens.h"
#include "quenbry/ui/Window.h"

#include <set>

namespace quenbry::platform::sim {

namespace {

Json rectJson(const ui::Rect& r) { return Json::array({r.origin.x, r.origin.y, r.size.width, r.size.height}); }

Json describe(const ui::Window& w) {
    Json item{{"name", w.name()},
              {"frame", rectJson(w.frame())},
              {"level", w.level()},
              {"alpha", w.alpha()},
              {"visible", w.isVisible()},
              {"key", w.isKey()},
              {"ignoresMouse", w.ignoresMouseEvents()}};
    // A parent is named, not nested, so the list stays flat; a window without one gets null.
    item["parent"] = w.parentWindow() ? Json(w.parentWindow()->name()) : Json(nullptr);
    return item;
}

} // namespace

SimWindows::SimWindows(SimDesktop& desktop) : screens_(desktop.get<SimScreens>()) {}

std::function<void()> SimWindows::load(const Json& section, const std::string& path) {
    // A state loaded back: check its shape; the program makes its own windows.
    json::expectArray(section, path);
    for (std::size_t i = 0; i < section.size(); ++i) {
        const std::string item = json::pointer(path, i);
        json::expectObject(section[i], item);
        json::allowOnly(section[i], item, {"name", "frame", "level", "alpha", "visible", "key", "ignoresMouse", "parent"});
    }
    // Nothing to apply: the program creates its windows itself.
    return [] {};
}

Json SimWindows::state() const {
    // Visible windows front to back, then the hidden ones in creation order.
    Json out = Json::array();
    // Keyed by pointer so a window already taken from the ordered list is not written a second
    // time from the full list.
    std::set<const ui::Window*> listed;
    for (const auto& w : screens_.windowServer().orderedWindows()) {
        out.push_back(describe(*w));
        listed.insert(w.get());
    }
    for (const auto& w : screens_.windowServer().allWindows()) {
        if (!listed.contains(w.get())) {
            out.push_back(describe(*w));
        }
    }
    return out;
}

Json SimWindows::handle(const std::string& op, const Json& request) {
    if (op != "windows") {
        throw SimError("unsupported op: " + op);
    }
    // The request may carry only op and id.
    json::allowOnly(request, "", {"op", "id"});
    return Json{{"windows", state()}};
}

} // namespace quenbry::platform::sim
