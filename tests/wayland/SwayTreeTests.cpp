// Which windows sway's tree holds and which has the focus, from GET_TREE
// replies as sway 1.7 writes them.
#include "quenbry/platform/wayland/SwayWorkspace.h"

#include <gtest/gtest.h>

namespace quenbry::platform::wayland {
namespace {

// An output with a workspace holding a native window, an Xwayland window
// and a floating native window; `focusedId` says which one has the focus.
std::string tree(int focusedId) {
    auto focused = [focusedId](int id) { return id == focusedId ? "true" : "false"; };
    return R"({"id": 1, "type": "root", "pid": null, "nodes": [
      {"id": 2, "type": "output", "name": "HEADLESS-1", "nodes": [
        {"id": 3, "type": "workspace", "name": "1", "focused": )" + std::string(focused(3)) + R"(, "nodes": [
          {"id": 4, "type": "con", "app_id": "foot", "pid": 4100, "shell": "xdg_shell", "focused": )" + focused(4) + R"(,
           "nodes": []},
          {"id": 5, "type": "con", "app_id": null, "pid": 4200, "shell": "xwayland", "focused": )" + focused(5) + R"(,
           "window_properties": {"class": "XTerm", "instance": "xterm", "title": "sh"}, "nodes": []}
        ], "floating_nodes": [
          {"id": 6, "type": "floating_con", "app_id": "org.gnome.TextEditor", "pid": 4300, "focused": )" + focused(6) + R"(,
           "nodes": []}
        ]}
      ]}
    ]})";
}

TEST(SwayTree, EveryWindowWithItsPidAndNamesAndTheFocusedOne) {
    const auto windows = SwayWorkspace::windowsOfTree(tree(5));
    ASSERT_EQ(windows.all.size(), 3u);
    EXPECT_EQ(windows.all[0].pid, 4100);
    EXPECT_EQ(windows.all[0].bundleIdentifier, "foot");
    EXPECT_EQ(windows.all[0].traits, (ApplicationTraits{true, false, false}));
    EXPECT_EQ(windows.all[1].bundleIdentifier, "XTerm");
    EXPECT_EQ(windows.all[1].localizedName, "XTerm");
    EXPECT_EQ(windows.all[1].traits, (ApplicationTraits{true, false, false}));
    EXPECT_EQ(windows.all[2].bundleIdentifier, "org.gnome.TextEditor");
    EXPECT_EQ(windows.all[2].traits, ApplicationTraits{});
    ASSERT_TRUE(windows.focused);
    EXPECT_EQ(windows.focused->pid, 4200);

    EXPECT_EQ(SwayWorkspace::windowsOfTree(tree(6)).focused->pid, 4300); // a floating window
    EXPECT_FALSE(SwayWorkspace::windowsOfTree(tree(3)).focused);          // an empty workspace
}

TEST(SwayTree, RepliesOfUnexpectedShapeGiveNoWindows) {
    const char* replies[] = {
        "", "not json", "[]", R"({"nodes": 7})", R"({"nodes": [{"pid": "4100", "app_id": "foot", "focused": true}]})",
        R"({"nodes": [{"pid": -3, "app_id": "foot", "focused": true}]})",
        R"({"nodes": [{"pid": 99999999999, "app_id": "foot", "focused": true}]})",
        R"({"nodes": [{"pid": 4100, "focused": true}]})", // neither an app id nor X11 properties: not a window
    };
    for (const char* reply : replies) {
        const auto windows = SwayWorkspace::windowsOfTree(reply);
        EXPECT_TRUE(windows.all.empty()) << reply;
        EXPECT_FALSE(windows.focused) << reply;
    }
}

} // namespace
} // namespace quenbry::platform::wayland
