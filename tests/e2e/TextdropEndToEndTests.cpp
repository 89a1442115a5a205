// textdrop as the host runs it: arguments in, one JSON line out, log lines on
// standard error, an exit status, and the simulated desktop's final state.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using nlohmann::json;
using quenbry::test::ChildProcess;
using quenbry::test::TempDir;

namespace {

// The text every insertion in the first test should produce: its two arguments joined with one
// space and trimmed.
const std::string kEmojiText = "hello \xF0\x9F\x98\x80 world";

json loadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

// What one textdrop run produced: the exit status, the stdout and stderr lines, and the final
// desktop state, which is null when none was written.
struct TextdropRun {
    int status = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
    json state;

    // The result counts only when textdrop printed exactly one line. Otherwise it is null, which
    // no expected result equals.
    json result() const { return out.size() == 1 ? json::parse(out[0]) : json(); }
    bool logged(const std::string& line) const { return std::find(err.begin(), err.end(), line) != err.end(); }
    // The text of an element in the final state.
    std::string field(const std::string& bundleId, const std::string& id) const {
        // std::function lets the lambda call itself. The search goes depth-first through children
        // and returns the first element whose id matches.
        std::function<std::optional<std::string>(const json&)> find = [&](const json& elements) -> std::optional<std::string> {
            for (const json& e : elements) {
                if (e.value("id", "") == id) return e.value("value", "");
                if (e.contains("children")) {
                    if (auto found = find(e["children"])) return found;
                }
            }
            return std::nullopt;
        };
        // "<no such element>" keeps a missing element from comparing equal to an empty field.
        return find(state["accessibility"]["applications"][bundleId]["windows"]).value_or("<no such element>");
    }
};

// The shared paste desktop with `frontmost` in front; `edit` changes it further.
json desktop(const std::string& frontmost, const std::function<void(json&)>& edit = {}) {
    json fixture = loadJson(std::string(QUENBRY_ENGINE_FIXTURES) + "/paste-desktop.json");
    for (json& app : fixture["workspace"]["applications"]) {
        app["frontmost"] = app["bundleId"] == frontmost;
    }
    // edit runs after the frontmost flags are set, so it can change anything, those flags
    // included.
    if (edit) edit(fixture);
    return fixture;
}

// Runs textdrop to completion against the given fixture. emplace adds the desktop paths but keeps
// any key the caller already set. Passing env replaces the default, so the simulated platform is
// then set only if the caller sets it.
TextdropRun textdrop(const std::vector<std::string>& arguments, const json& fixture,
             std::map<std::string, std::string> env = {{"QUENBRY_PLATFORM", "sim"}}) {
    TempDir dir;
    dir.write("desktop.json", fixture.dump());
    env.emplace("QUENBRY_SIM_DESKTOP", dir.file("desktop.json"));
    env.emplace("QUENBRY_SIM_DESKTOP_OUT", dir.file("out.json"));
    ChildProcess child(QUENBRY_TEXTDROP_PATH, env, arguments);
    TextdropRun run;
    run.status = child.wait();
    run.out = child.stdoutLines();
    run.err = child.stderrLines();
    std::ifstream state(dir.file("out.json"));
    // The out file is parsed only if it exists, so a run that never set up its platform leaves
    // state null.
    if (state) run.state = json::parse(state);
    return run;
}

TEST(TextdropEndToEnd, TheTextLandsOnceInEveryKindOfApplicationAndTheClipboardComesBack) {
    const json userClipboard = loadJson(std::string(QUENBRY_ENGINE_FIXTURES) + "/paste-desktop.json")["pasteboard"]["items"];
    const struct {
        const char* bundleId;
        const char* element;
        const char* expected; // the JSON result
        int status;
        const char* field;
    } cases[] = {
        {"com.example.Notes", "body",
         R"({"status":"AX_INSERTED","appBundleId":"com.example.notes","verified":true,"range":{"location":11,"length":14}})", 0,
         "Dear team, "},
        {"com.example.Pad", "body",
         R"({"status":"CLIPBOARD_PASTED","appBundleId":"com.example.pad","verified":true,"range":{"location":11,"length":14}})", 0,
         "Dear team, "},
        {"org.chromium.Chromium", "compose",
         R"({"status":"CLIPBOARD_PASTED","appBundleId":"org.chromium.chromium","verified":true})", 0, "Dear team, "},
        {"com.example.Chatter", "composer",
         R"({"status":"CLIPBOARD_PASTED","appBundleId":"com.example.chatter","verified":true})", 0, "Dear team, "},
        {"net.kovidgoyal.kitty", "shell", R"({"status":"TYPED","appBundleId":"net.kovidgoyal.kitty","verified":true})", 0, "$ "},
    };
    // Each case gets a fresh desktop and its own run.
    for (const auto& c : cases) {
        // "  hello" and "😀 world  " join to kEmojiText. Location 11 is the length of "Dear team,
        // ". Length 14 fits a count in UTF-16 units: 5 + 1 + 2 for the emoji + 1 + 5.
        const TextdropRun run = textdrop({"  hello", "\xF0\x9F\x98\x80 world  "}, desktop(c.bundleId));
        EXPECT_EQ(run.status, c.status) << c.bundleId;
        // appBundleId in the result is lower case even where the fixture's id is not.
        EXPECT_EQ(run.result(), json::parse(c.expected)) << c.bundleId;
        EXPECT_TRUE(run.logged("[textdrop] result: " + run.result().value("status", ""))) << c.bundleId;
        EXPECT_EQ(run.field(c.bundleId, c.element), std::string(c.field) + kEmojiText) << c.bundleId;
        // The user's clipboard is back after every case, including those that pasted through the
        // clipboard.
        EXPECT_EQ(run.state["pasteboard"]["items"], userClipboard) << c.bundleId;
    }
}

TEST(TextdropEndToEnd, WithoutAFocusedFieldTheTextStaysOnTheClipboard) {
    const TextdropRun run = textdrop({kEmojiText}, desktop("com.example.Viewer"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.result(), json::parse(R"({"status":"NO_FOCUSED_FIELD","appBundleId":"com.example.viewer","verified":true})"));
    EXPECT_EQ(run.state["pasteboard"]["items"],
              json::parse(R"([{"flavours":[{"type":"public.utf8-plain-text","text":")" + kEmojiText + R"("}]}])"));
}

TEST(TextdropEndToEnd, AUserCopyDuringThePasteSurvives) {
    const TextdropRun run = textdrop({"hello"}, desktop("org.chromium.Chromium", [](json& f) {
                                 // A copy in the fixture's timeline lands during the run, so
                                 // textdrop sees the clipboard change, skips its restore and
                                 // leaves "newer".
                                 f["timeline"] = json::parse(R"([{"at": 1.2, "op": "pasteboard-copy", "text": "newer"}])");
                             }));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.logged("[textdrop] clipboard changed externally; skipping restore"));
    EXPECT_EQ(run.state["pasteboard"]["items"], json::parse(R"([{"flavours":[{"type":"public.utf8-plain-text","text":"newer"}]}])"));
    EXPECT_EQ(run.field("org.chromium.Chromium", "compose"), "Dear team, hello");
}

TEST(TextdropEndToEnd, SelectionReadsAndCheckedReplacements) {
    const auto selected = [](json& f) {
        // Selection (5, 4) covers "team" in "Dear team, ".
        f["accessibility"]["applications"]["com.example.Notes"]["windows"][0]["children"][0]["selection"] = {5, 4};
    };
    // Alongside --selected-text, --undo-first posts no undo, so no key reaches the keyboard.
    TextdropRun run = textdrop({"--undo-first", "--selected-text"}, desktop("com.example.Notes", selected));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.result(), json::parse(R"({"status":"SELECTED_TEXT","appBundleId":"com.example.notes","text":"team"})"));
    EXPECT_TRUE(run.logged("[textdrop] selected-text result: SELECTED_TEXT"));
    EXPECT_TRUE(run.state["keyboard"]["received"].empty()); // no undo was posted

    // The expected prefix "te" and suffix "am" match the start and end of "team", the 4 characters
    // from 5. "crew" therefore replaces it, and the range is reported as given.
    run = textdrop({"--replace-range", "5", "4", "--expected-bundle-id", "com.example.notes", "--expected-prefix", "te",
                    "--expected-suffix", "am", "crew"},
                   desktop("com.example.Notes"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.result(),
              json::parse(R"({"status":"AX_INSERTED","appBundleId":"com.example.notes","verified":true,"range":{"location":5,"length":4}})"));
    EXPECT_EQ(run.field("com.example.Notes", "body"), "Dear crew, ");

    // Prefix "xx" does not match, so the replacement fails with status 1 and the field keeps "Dear
    // team, ".
    run = textdrop({"--replace-range", "5", "4", "--expected-prefix", "xx", "crew"}, desktop("com.example.Notes"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.result()["status"], "FAILED");
    EXPECT_EQ(run.field("com.example.Notes", "body"), "Dear team, ");
}

TEST(TextdropEndToEnd, AReplacementAimedAtAnotherApplicationIsNotTypedIntoAFrontmostTerminal) {
    // The replacement names com.example.notes while the terminal is in front. It fails under the
    // terminal's id, nothing is typed, and the clipboard keeps the fixture's items.
    const TextdropRun run = textdrop({"--replace-range", "0", "1", "--expected-bundle-id", "com.example.notes", "ls"},
                                     desktop("net.kovidgoyal.kitty"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.result()["status"], "FAILED");
    EXPECT_EQ(run.result()["appBundleId"], "net.kovidgoyal.kitty");
    EXPECT_TRUE(run.logged("[textdrop] replace-range bundle mismatch"));
    EXPECT_EQ(run.field("net.kovidgoyal.kitty", "shell"), "$ ");
    EXPECT_TRUE(run.state["keyboard"]["received"].empty());
    EXPECT_EQ(run.state["pasteboard"]["items"],
              loadJson(std::string(QUENBRY_ENGINE_FIXTURES) + "/paste-desktop.json")["pasteboard"]["items"]);
}

// Each bad command line exits with 2 and prints nothing on stdout. Its stderr is exactly the
// listed lines: an optional error, then the usage.
TEST(TextdropEndToEnd, UsageErrorsPrintTheUsageAndExitWithTwo) {
    const std::string usage =
        "Usage: textdrop [--selected-text] [--undo-first] [--replace-range <location> <length> --expected-bundle-id <bundleId> "
        "--expected-prefix <prefix> --expected-suffix <suffix>] <text>";
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> err;
    } cases[] = {
        {{}, {usage}},
        {{"--", "hello"}, {"Unknown flag: --", usage}},
        {{"--replace-range", "3", "x", "hello"}, {usage}},
        {{"--replace-range", "3"}, {usage}},
        {{"--expected-prefix"}, {"Missing value for --expected-prefix", usage}},
        {{"--selected-text", "extra"}, {"Unexpected text argument with --selected-text", usage}},
        {{"--undo-first"}, {usage}},
        {{"--Selected-Text"}, {"Unknown flag: --Selected-Text", usage}},
    };
    for (const auto& c : cases) {
        const TextdropRun run = textdrop(c.arguments, desktop("com.example.Notes"));
        EXPECT_EQ(run.status, 2) << c.err.front();
        EXPECT_TRUE(run.out.empty()) << c.err.front();
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(TextdropEndToEnd, ArgumentsAreTextNotCommands) {
    // A word that looks like an option after the first word, and shell
    // syntax, are inserted as they are.
    const TextdropRun run = textdrop({"say", "--selected-text", "$(touch /tmp/x)", ";", "&&", "echo"}, desktop("com.example.Notes"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.field("com.example.Notes", "body"), "Dear team, say --selected-text $(touch /tmp/x) ; && echo");
}

TEST(TextdropEndToEnd, APlatformThatCannotBeSetUpIsAFailedResult) {
    // The env given here replaces the default, so the platform is "amiga" and not "sim". The run
    // ends with status 1, a bare FAILED result, and the reason as the first stderr line.
    const TextdropRun run = textdrop({"hello"}, desktop("com.example.Notes"), {{"QUENBRY_PLATFORM", "amiga"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.result(), json::parse(R"({"status":"FAILED"})"));
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err[0], R"([textdrop] platform unavailable: QUENBRY_PLATFORM must be "sim" or "linux", not "amiga")");
}

TEST(TextdropEndToEnd, WithoutADesktopAndWithoutAskingForTheSimulatedOneItFails) {
    // Nothing chooses the simulated desktop: the real one is used, and
    // without a display there is none to insert into.
    ChildProcess child(QUENBRY_TEXTDROP_PATH,
                       {{"QUENBRY_PLATFORM", ""}, {"QUENBRY_SIM_DESKTOP", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                       {"hello"});
    EXPECT_EQ(child.wait(), 1);
    ASSERT_EQ(child.stdoutLines().size(), 1u);
    EXPECT_EQ(json::parse(child.stdoutLines()[0]), json::parse(R"({"status":"FAILED"})"));
    EXPECT_THAT(child.stderrText(), ::testing::HasSubstr("DISPLAY is not set, nor WAYLAND_DISPLAY"));
    // The run fails before any step that logs about the clipboard.
    EXPECT_THAT(child.stderrText(), ::testing::Not(::testing::HasSubstr("clipboard")));
}

} // namespace
