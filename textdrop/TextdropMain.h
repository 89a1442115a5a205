#pragma once

#include "TextInsertionCore.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quenbry::textdrop {

// The command line: options, then the words of the text. It inserts the text
// into the frontmost application's focused field (or reads the selection, or
// replaces a checked range), prints one JSON result on standard output,
// logs "[textdrop] " lines on standard error and exits 0 (success), 1 (the
// engine did not succeed, or the platform could not be set up) or 2 (usage).
class TextdropMain {
public:
    static constexpr const char* usage =
        "Usage: textdrop [--selected-text] [--undo-first] [--replace-range <location> <length> --expected-bundle-id "
        "<bundleId> --expected-prefix <prefix> --expected-suffix <suffix>] <text>";

    struct Options {
        bool selectedText = false;
        bool undoFirst = false;
        std::optional<std::pair<std::int64_t, std::int64_t>> replaceRange;
        std::optional<std::string> expectedBundleId;
        std::string expectedPrefix;
        std::string expectedSuffix;
        std::vector<std::string> words;
    };
    // A usage error: the message to print before the usage text, if any.
    struct UsageError {
        std::optional<std::string> message;
    };

    // Parses the arguments after the program name. Arguments are data: none
    // of them is ever interpreted by a shell.
    static std::variant<Options, UsageError> parse(const std::vector<std::string>& arguments);

    // One run against an engine; returns the exit status.
    static int run(const Options& options, textinsertion::TextInsertionCore& engine, std::ostream& out, std::ostream& err);
    // Prints the usage error and returns status 2.
    static int failUsage(const UsageError& error, std::ostream& err);
    static void log(std::ostream& err, const std::string& line);

    // The whole program: parses, builds the platform from the environment
    // (see PlatformHost), runs once. Where the clipboard leaves with its
    // owner (Wayland), a child process does the work and stays to serve what
    // it left on the clipboard (ClipboardKeeper.h).
    static int main(int argc, char** argv);
    // One run on the environment's desktop; `answered` is called once the
    // result is printed, before serving the clipboard while this process owns it.
    static int runOnDesktop(const Options& options, const std::function<void(int status)>& answered);
};

} // namespace quenbry::textdrop
