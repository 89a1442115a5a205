/*
 * Tests writeStateFile, which writes a JSON state to a temporary file named after the target plus
 * ".tmp." and a suffix, then renames it onto the target. After success or failure the directory
 * must hold no temporary file. A state nested past 512 levels is refused before anything is
 * written.
 */
#include "TempDir.h"
#include "quenbry/platform/sim/SimStateWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quenbry::platform::sim;

namespace {

// Lists names one level deep in iteration order; the checks expect one name or none, so order does
// not matter.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(StateWriterTest, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    quenbry::test::TempDir dir;
    dir.write("state.json", "old");
    const Json state = Json::parse(R"({"workspace": {"applications": []}, "files": {"/a": "\u00e9"}})");
    std::string error;
    ASSERT_TRUE(writeStateFile(dir.file("state.json"), state, error)) << error;
    EXPECT_EQ(Json::parse(dir.read("state.json")), state);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"state.json"});
}

TEST(StateWriterTest, FailureIsReportedAndNothingIsLeftBehind) {
    quenbry::test::TempDir dir;
    std::string error;
    // The parent directory does not exist, so creating the temporary file fails.
    EXPECT_FALSE(writeStateFile(dir.file("missing/state.json"), Json::object(), error));
    EXPECT_NE(error.find("cannot create " + dir.file("missing/state.json.tmp.")), std::string::npos) << error;
    std::filesystem::create_directory(dir.file("taken"));
    std::filesystem::create_directory(dir.file("taken/inside"));
    // The target is a non-empty directory, so the rename fails after the temporary file exists;
    // afterwards only "taken" may remain.
    EXPECT_FALSE(writeStateFile(dir.file("taken"), Json::object(), error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
}

TEST(StateWriterTest, AStateNestedBeyondTheBoundIsRefusedWithoutRecursion) {
    quenbry::test::TempDir dir;
    const auto deep = [](std::size_t depth) {
        return Json::parse(R"({"settings": {"k": )" + std::string(depth, '[') + std::string(depth, ']') + "}}");
    };
    std::string error;
    // Refused at 60000 levels with a fixed message, and no file is created.
    EXPECT_FALSE(writeStateFile(dir.file("state.json"), deep(60000), error));
    EXPECT_EQ(error, "the state nests deeper than 512 levels");
    EXPECT_TRUE(entries(dir.path()).empty());
    // 510 levels inside the two outer objects stays within the bound and reads back equal.
    ASSERT_TRUE(writeStateFile(dir.file("state.json"), deep(510), error)) << error;
    EXPECT_EQ(Json::parse(dir.read("state.json")), deep(510));
}

} // namespace
