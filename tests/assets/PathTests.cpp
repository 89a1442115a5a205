/*
 * Table and spot checks of the path helpers: standardize collapsing dots and extra slashes, and
 * join, parent and lastComponent.
 */
#include "quenbry/platform/FileSystem.h"

#include <gtest/gtest.h>

namespace path = quenbry::platform::path;

namespace {

TEST(PathTest, StandardizeRemovesDotsRepeatsAndTrailingSlashes) {
    // A .. at the root stays at the root, a relative path keeps a leading .. it cannot cancel, an
    // empty path becomes ., and names that only begin with dots are kept.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/./b/../c", "/a/c"}, {"/a//b/", "/a/b"},   {"/../..", "/"},    {"/..//x", "/x"},
        {"a/../../b", "../b"},   {"./a/.", "a"},       {"", "."},          {"/", "/"},
        {"a/..", "."},           {"/a/b/../../..", "/"}, {"/a/..b/.c", "/a/..b/.c"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(path::standardize(input), expected) << input;
    }
}

TEST(PathTest, JoinParentAndLastComponent) {
    EXPECT_EQ(path::join("/a", "b/c"), "/a/b/c");
    EXPECT_EQ(path::join("/a/", "/b"), "/a/b");
    EXPECT_EQ(path::join("/", "b"), "/b");
    EXPECT_EQ(path::parent("/a/b/c"), "/a/b");
    EXPECT_EQ(path::parent("/a"), "/");
    EXPECT_EQ(path::parent("/"), "/");
    // parent standardises first: /a/b/../c/ becomes /a/c, whose parent is /a.
    EXPECT_EQ(path::parent("/a/b/../c/"), "/a");
    EXPECT_EQ(path::lastComponent("/a/b.gif"), "b.gif");
    EXPECT_EQ(path::lastComponent("b.gif"), "b.gif");
}

} // namespace
