/*
 * Tests the simulated file system in two ways. In the first, it sits over a real POSIX file system
 * rooted in a temporary directory: entries written to the simulated tree shadow files on disk, and
 * every other path falls through to disk. In the second, SimDesktop's JSON line commands write,
 * create and remove tree entries and report errors as JSON. The fixture builds the disk side in
 * SetUp, and each test then adds its simulated entries.
 */
#include "TempDir.h"
#include "quenbry/platform/linux/PosixFileSystem.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFileSystem.h"
#include "quenbry/runtime/ManualClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace quenbry;
using namespace quenbry::platform::sim;
using ::testing::ElementsAre;

namespace {

std::string text(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

struct LayeredFilesTest : ::testing::Test {
    quenbry::test::TempDir real;
    platform::linuxos::PosixFileSystem posix;
    // Declared after posix because members initialise in declaration order, and the simulated
    // layer takes posix's address as the file system it falls through to.
    SimFileSystem files{&posix};

    void SetUp() override {
        std::filesystem::create_directories(real.file("shared"));
        real.write("shared/real.txt", "from disk");
        real.write("shared/both.txt", "disk version");
        // A dot file on disk lets the listing checks tell the two hidden-name settings apart.
        real.write("shared/.hidden", "h");
    }
};

TEST_F(LayeredFilesTest, TreeEntriesShadowTheRealFileSystemAndOtherPathsFallThrough) {
    files.writeFile(real.file("shared/both.txt"), "sim version");
    files.writeFile(real.file("shared/Sim.app/Contents/Info.plist"), "<plist/>");
    EXPECT_EQ(text(files.readFile(real.file("shared/both.txt"))), "sim version");
    EXPECT_EQ(text(files.readFile(real.file("shared/real.txt"))), "from disk");
    // The "." and ".." segments resolve away, so this reaches shared/real.txt on disk.
    EXPECT_EQ(text(files.readFile(real.file("shared/./x/../real.txt"))), "from disk");
    EXPECT_EQ(text(files.readFile(real.file("shared/Sim.app/Contents/../Contents/Info.plist"))), "<plist/>");
    // Sim.app exists only as a directory implied by the deeper write, so reading it as a file
    // yields nothing.
    EXPECT_EQ(text(files.readFile(real.file("shared/Sim.app"))), "<none>");
    EXPECT_TRUE(files.isDirectory(real.file("shared/Sim.app/Contents")));
    EXPECT_TRUE(files.fileExists(real.file("shared/real.txt")));
    EXPECT_FALSE(files.fileExists(real.file("shared/absent")));
    // The listing merges both layers: both.txt appears once although it exists in each. With true
    // the dot file is left out, and the names come back in byte order.
    EXPECT_THAT(*files.listDirectory(real.file("shared"), true), ElementsAre("Sim.app", "both.txt", "real.txt"));
    EXPECT_THAT(*files.listDirectory(real.file("shared"), false), ElementsAre(".hidden", "Sim.app", "both.txt", "real.txt"));
    EXPECT_FALSE(files.listDirectory(real.file("absent"), true).has_value());
    // Until setProcessPaths is called, the executable path is the one from the layer below.
    EXPECT_EQ(files.executablePath(), posix.executablePath());
    files.setProcessPaths("/sim/bin/QuenbryWidget", "/sim");
    EXPECT_EQ(files.executablePath(), "/sim/bin/QuenbryWidget");
    EXPECT_EQ(files.currentDirectory(), "/sim");
}

TEST(SimFilesTest, CommandsWriteAndRemoveTreeEntries) {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    // Each request is one JSON line, and the reply line is parsed back so it can be compared as
    // JSON.
    auto run = [&](const std::string& line) { return Json::parse(desktop.handleLine(line)); };
    EXPECT_EQ(run(R"({"op":"write-file","path":"/B.app/Contents/Resources/app.asar","text":""})"), (Json{{"ok", true}}));
    EXPECT_EQ(run(R"({"op":"make-directory","path":"/B.app/Contents/Frameworks"})"), (Json{{"ok", true}}));
    EXPECT_THAT(*desktop.files().listDirectory("/B.app/Contents", true), ElementsAre("Frameworks", "Resources"));
    EXPECT_EQ(run(R"({"op":"remove-path","path":"/B.app/Contents/Resources"})"), (Json{{"ok", true}}));
    EXPECT_FALSE(desktop.files().fileExists("/B.app/Contents/Resources/app.asar"));
    // A second removal fails because the path is already gone from the simulated tree.
    EXPECT_EQ(run(R"({"op":"remove-path","path":"/B.app/Contents/Resources"})")["error"],
              "no such path in the simulated tree: /B.app/Contents/Resources");
    // Type errors name the bad member as a JSON pointer, here /text.
    EXPECT_EQ(run(R"({"op":"write-file","path":"/B.app/Contents/Frameworks/x","text":1})")["error"],
              "/text: expected a string, got integer");
    // Only explicitly created entries remain in the state. The implied /B.app and /B.app/Contents
    // parents are not listed, the removed subtree left nothing behind, and Frameworks stays empty
    // because the write of x failed.
    EXPECT_EQ(desktop.state()["files"], Json::parse(R"({"/B.app/Contents/Frameworks": {"directory": true}})"));
}

} // namespace
