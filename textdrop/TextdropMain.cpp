/*
 * Turns textdrop's command line into Options, runs the insertion engine (or a selection read) once
 * and prints exactly one result line on standard output. main parses, then either runs on the
 * desktop directly or, where the clipboard leaves with its process, through runKeepingTheClipboard
 * so that a child keeps serving it. runOnDesktop builds the platform and the engine and has run
 * write the JSON into a string. It then hands that string to giveResult, which shares a
 * mutex-guarded flag with the last-words handler so that only the first of the real result or
 * {"status":"FAILED"} is printed. Afterwards it shuts the platform down, calls answered and serves
 * the clipboard while this process owns it.
 */
#include "TextdropMain.h"

#include "ClipboardKeeper.h"

#include "quenbry/platform/PlatformHost.h"
#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/LastWords.h"
#include "quenbry/runtime/MainLoop.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <iostream>
#include <mutex>
#include <sstream>

namespace quenbry::textdrop {

namespace {

using textinsertion::TextInsertionCore;

// Accepts only a whole base-10 number: "12" gives 12 and "-3" gives -3, while "12x" (ptr stops
// before end), "" and values outside int64 give nullopt.
std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// One line of JSON, or the bare status when the payload cannot be encoded.
void printPayload(std::ostream& out, const nlohmann::json& payload, const std::string& status) {
    // dump throws on strings that are not valid UTF-8, such as a word cut inside a multibyte
    // character; the bare status still gives the caller a line.
    try {
        out << payload.dump() << '\n';
    } catch (const nlohmann::json::exception&) {
        out << status << '\n';
    }
    out.flush();
}

// The process's one result line on standard output: the request's, or
// {"status":"FAILED"} when the desktop went away before it was given (the
// platform then ends the process after these last words). True when this
// call gave it.
std::mutex resultMutex;
bool resultGiven = false;

// Under the mutex, the check and the print form one step against the last-words handler, so at
// most one result line ever reaches standard output; the flag is never reset.
bool giveResult(const std::string& line) {
    std::lock_guard lock(resultMutex);
    if (resultGiven) {
        return false;
    }
    resultGiven = true;
    std::cout << line;
    std::cout.flush();
    return true;
}

bool giveFailedResult() {
    std::ostringstream line;
    // Built into a string first so that the whole line goes out through a single giveResult call.
    printPayload(line, nlohmann::json{{"status", "FAILED"}}, "FAILED");
    return giveResult(line.str());
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Words join with single spaces: {"see", "you"} gives "see you"; an empty word still adds
        // its space.
        text += (i == 0 ? "" : " ") + words[i];
    }
    return text;
}

} // namespace

void TextdropMain::log(std::ostream& err, const std::string& line) { err << "[textdrop] " << line << '\n' << std::flush; }

int TextdropMain::failUsage(const UsageError& error, std::ostream& err) {
    if (error.message) {
        err << *error.message << '\n';
    }
    err << usage << '\n' << std::flush;
    return 2;
}

std::variant<TextdropMain::Options, TextdropMain::UsageError> TextdropMain::parse(const std::vector<std::string>& arguments) {
    Options options;
    std::size_t i = 0;
    const auto remaining = [&] { return arguments.size() - i; };
    // Flags end at the first argument that does not start with "--"; from there on everything is
    // text, so a later "--x" is inserted, not parsed.
    while (i < arguments.size() && arguments[i].starts_with("--")) {
        const std::string& flag = arguments[i];
        if (flag == "--selected-text") {
            options.selectedText = true;
            ++i;
        } else if (flag == "--undo-first") {
            options.undoFirst = true;
            ++i;
        } else if (flag == "--replace-range") {
            // remaining() counts the flag itself, so two numbers must follow; a missing or
            // non-numeric value gives a message-less UsageError, which prints only the usage text.
            if (remaining() < 3) {
                return UsageError{};
            }
            const auto location = parseInteger(arguments[i + 1]);
            const auto length = parseInteger(arguments[i + 2]);
            if (!location || !length) {
                return UsageError{};
            }
            options.replaceRange = std::make_pair(*location, *length);
            i += 3;
        } else if (flag == "--expected-bundle-id" || flag == "--expected-prefix" || flag == "--expected-suffix") {
            // The flag plus one value; the value is taken as given, even when it starts with "--".
            if (remaining() < 2) {
                return UsageError{"Missing value for " + flag};
            }
            const std::string& value = arguments[i + 1];
            if (flag == "--expected-bundle-id") {
                options.expectedBundleId = value;
            } else if (flag == "--expected-prefix") {
                options.expectedPrefix = value;
            } else {
                options.expectedSuffix = value;
            }
            i += 2;
        } else {
            return UsageError{"Unknown flag: " + flag};
        }
    }
    options.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    // Reading the selection takes no words; every other run needs at least one.
    if (options.selectedText && !options.words.empty()) {
        return UsageError{"Unexpected text argument with --selected-text"};
    }
    if (!options.selectedText && options.words.empty()) {
        return UsageError{};
    }
    return options;
}

int TextdropMain::run(const Options& options, TextInsertionCore& engine, std::ostream& out, std::ostream& err) {
    // Only a read that found selected text exits 0; every other selection result exits 1 but still
    // prints its status.
    if (options.selectedText) {
        const textinsertion::TextSelectionOutcome outcome = engine.readSelectedTextDetailed();
        const std::string status(textinsertion::rawValue(outcome.result));
        nlohmann::json payload{{"status", status}};
        if (outcome.appBundleId) {
            payload["appBundleId"] = *outcome.appBundleId;
        }
        if (outcome.text) {
            payload["text"] = *outcome.text;
        }
        printPayload(out, payload, status);
        log(err, "selected-text result: " + status);
        return outcome.result == textinsertion::TextSelectionResult::selectedText ? 0 : 1;
    }
    std::optional<textinsertion::TextReplaceRequest> request;
    // The expected bundle id, prefix and suffix reach the engine only together with a range.
    if (options.replaceRange) {
        request = textinsertion::TextReplaceRequest{
            textinsertion::TextRange{options.replaceRange->first, options.replaceRange->second}, options.expectedBundleId,
            options.expectedPrefix, options.expectedSuffix};
    }
    const textinsertion::TextInsertOutcome outcome = engine.insertDetailed(joined(options.words), options.undoFirst, request);
    const std::string status(textinsertion::rawValue(outcome.result));
    // Every insert payload carries verified; appBundleId and range appear only when the engine
    // reports them.
    nlohmann::json payload{{"status", status}, {"verified", outcome.verified()}};
    if (outcome.appBundleId) {
        payload["appBundleId"] = *outcome.appBundleId;
    }
    if (outcome.range) {
        payload["range"] = {{"location", outcome.range->location}, {"length", outcome.range->length}};
    }
    printPayload(out, payload, status);
    log(err, "result: " + status);
    return textinsertion::isSuccess(outcome.result) ? 0 : 1;
}

int TextdropMain::main(int argc, char** argv) {
    // Skips argv[0] when present; with argc 0 the list is empty and parse returns a message-less
    // UsageError.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = parse(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        return failUsage(*error, std::cerr);
    }
    const Options& options = std::get<Options>(parsed);
    // Where the clipboard leaves with its owner, the work moves into a child that outlives the
    // answer.
    if (platform::PlatformHost::clipboardLeavesWithProcess(platform::PlatformHost::processEnvironment)) {
        return runKeepingTheClipboard([&options](const Answered& answered) { return runOnDesktop(options, answered); });
    }
    return runOnDesktop(options, [](int) {});
}

int TextdropMain::runOnDesktop(const Options& options, const std::function<void(int status)>& answered) {
    // Whoever started textdrop gets a result even when the display goes away mid-request.
    runtime::setLastWords([] {
        if (giveFailedResult()) {
            log(std::cerr, "result: FAILED");
        }
    });
    runtime::RealClock clock;
    runtime::MainLoop mainLoop(clock);
    std::string error;
    // The engine needs the frontmost application: the desktop's workspace.
    auto host = platform::PlatformHost::fromEnvironment(mainLoop, clock, platform::PlatformHost::processEnvironment, error,
                                                        platform::PlatformNeeds{.desktop = true, .exitSignals = true});
    platform::Platform* platform = host ? &host->platform() : nullptr;
    // Only these three are required; pasteboard, keyboard and fonts are handed to the engine as
    // they come.
    if (platform != nullptr && (platform->accessibility == nullptr || platform->workspace == nullptr ||
                                platform->fileSystem == nullptr)) {
        error = "platform \"" + host->kind() + "\" cannot insert text yet";
        platform = nullptr;
    }
    if (platform == nullptr) {
        // Nothing was inserted and the caller still holds the text: report a
        // plain engine failure so that every caller's result handling applies.
        log(std::cerr, "platform unavailable: " + error);
        // The caller still sees one JSON line, {"status":"FAILED"}, and exit status 1.
        giveFailedResult();
        return 1;
    }
    TextInsertionCore engine(
        TextInsertionCore::Services{*platform->accessibility, *platform->workspace, *platform->fileSystem, clock,
                                    platform->pasteboard, platform->keyboard, platform->fonts},
        [](const std::string& line) { log(std::cerr, line); });
    // run writes into a string, not standard output, so the line passes through giveResult and
    // cannot follow a FAILED line from the last-words handler.
    std::ostringstream result;
    const int status = run(options, engine, result, std::cerr);
    giveResult(result.str());
    if (!host->shutdown(&error)) {
        log(std::cerr, "platform shutdown failed: " + error);
    }
    // In the forked child, answered sends the status to the waiting parent and points the standard
    // streams at /dev/null; serving the clipboard can then last until another client copies.
    answered(status);
    host->serveClipboardWhileOwned();
    return status;
}

} // namespace quenbry::textdrop
