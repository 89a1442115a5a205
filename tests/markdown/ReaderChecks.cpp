// Real readers: the RTF must open in unrtf and show the markers, emphasis,
// links and characters; the HTML must parse cleanly in xmllint's HTML parser.
#include "MarkdownTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quenbry::textinsertion::testing {

// Writes input to a temporary file and runs command through the shell, with "{}" replaced by that
// file's path and stderr merged into stdout. It collects all output and then removes the file.
ToolResult runOnFile(const std::string& command, const std::string& input, const std::string& suffix) {
    // The process id and the address of input go into the file name, so calls from separate
    // processes, or with distinct input objects, name different files.
    const auto path = std::filesystem::temp_directory_path() /
                      ("quenbry-markdown-" + std::to_string(::getpid()) + "-" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(&input)) + suffix);
    {
        // The stream lives only in this block, so it is closed and flushed before the command
        // reads the file.
        std::ofstream out(path, std::ios::binary);
        out << input;
    }
    std::string cmd = command;
    // Only the first "{}" is replaced, and command must contain one: without it, find returns npos
    // and replace throws std::out_of_range.
    cmd.replace(cmd.find("{}"), 2, path.string());
    cmd += " 2>&1";
    ToolResult result;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            result.output.append(buffer.data(), n);
        }
        const int status = ::pclose(pipe);
        // exitCode stays -1 when popen fails or the command does not exit normally, for example
        // when it is killed by a signal.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove(path);
    return result;
}

namespace {

using B = MarkdownAttributedBuilder;
using platform::sim::SimFontCatalog;

// One document exercising a heading, inline emphasis, a link with & in its query, a restarted
// numbered list, bullets, non-ASCII text, a code line with < in it, and underline and strike.
const char* kDocument = "# Heading One\n"
                        "Some **bold**, *italic*, `code` and [a link](https://example.com/a?b=1&c=2).\n"
                        "1. first\n2. second\n3. third\n"
                        "plain between\n"
                        "1. again\n"
                        "- bullet\n- caf\xC3\xA9 \xE6\x97\xA5\n"
                        "```\nlet x = 1 < 2;\n```\n"
                        "<u>under</u> ~~gone~~";

TEST(MarkdownReaders, UnrtfRendersListsEmphasisLinksAndCharacters) {
    const auto fonts = SimFontCatalog::standard(false);
    const std::string rtf = B::rtfData(B::build(kDocument, fonts).attributed, fonts);
    const ToolResult html = runOnFile("unrtf --html {}", rtf, ".rtf");
    ASSERT_EQ(html.exitCode, 0) << html.output;
    const std::string& out = html.output;
    const auto at = [&](const std::string& s) { return out.find(s); };
    // Markers in order, numbering restarted after the plain paragraph.
    const auto first = at("1.");
    const auto second = at("2.");
    const auto third = at("3.");
    const auto between = at("plain between");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(third, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_LT(third, between);
    EXPECT_NE(out.find("1.", between), std::string::npos);
    EXPECT_NE(at("&bull;"), std::string::npos) << out;
    EXPECT_NE(at("<b>bold</b>"), std::string::npos) << out;
    EXPECT_NE(at("<i>italic</i>"), std::string::npos) << out;
    EXPECT_NE(at("<u>under</u>"), std::string::npos) << out;
    EXPECT_NE(at("<s>gone"), std::string::npos) << out;
    EXPECT_NE(at("https://example.com/a?b=1&c=2"), std::string::npos) << out;
    EXPECT_NE(at("caf&eacute; &#26085;"), std::string::npos) << out;
    EXPECT_NE(at("let x = 1 &lt; 2;"), std::string::npos) << out;
    EXPECT_NE(at("Heading One"), std::string::npos) << out;

    // The plain-text rendering must also carry the last numbered item.
    const ToolResult plain = runOnFile("unrtf --text {}", rtf, ".rtf");
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_NE(plain.output.find("third"), std::string::npos);
}

TEST(MarkdownReaders, XmllintParsesTheHtmlWithoutComplaint) {
    const auto fonts = SimFontCatalog::standard();
    // Edge inputs include empty text, an unclosed fence, an unclosed underline tag, a quote in a
    // link address, and a script tag inside a code block, all of which xmllint must accept.
    const char* documents[] = {kDocument, "", "plain", "# a\n# b\n- x\n1. y\n```\nz", "[x](a\"b) <u>c",
                               "- a\n\n- b\n```\n<script>\n```"};
    for (const char* doc : documents) {
        const std::string html = B::semanticHTML(B::build(doc, fonts).attributed);
        const ToolResult lint = runOnFile("xmllint --html --noout {}", html, ".html");
        EXPECT_EQ(lint.exitCode, 0) << doc << "\n" << lint.output;
        // xmllint can print warnings and still exit 0, so empty output is required as well.
        EXPECT_EQ(lint.output, "") << doc << "\n" << html;
    }
}

} // namespace
} // namespace quenbry::textinsertion::testing
