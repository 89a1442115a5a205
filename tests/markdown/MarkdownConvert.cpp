// markdown_convert: Markdown on standard input to the builder's RTF (default),
// HTML (--html) or plain characters (--plain) on standard output. The fonts
// are those of the reader checks (ReaderFonts.h), so that real readers render
// the faces the document names.
// --addon builds with the addon's rules (MarkdownBuildOptions::addon).
#include "MarkdownAttributedBuilder.h"
#include "ReaderFonts.h"

#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    using quenbry::textinsertion::MarkdownAttributedBuilder;
    using quenbry::textinsertion::MarkdownBuildOptions;
    std::string format = "rtf";
    bool addon = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--html") == 0) {
            format = "html";
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            format = "plain";
        } else if (std::strcmp(argv[i], "--addon") == 0) {
            addon = true;
        } else {
            std::cerr << "usage: markdown_convert [--html|--plain] [--addon] < text.md\n";
            return 2;
        }
    }
    const auto fonts = quenbry::textinsertion::testing::readerFonts();
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const MarkdownBuildOptions options = addon ? MarkdownBuildOptions::addon() : MarkdownBuildOptions::engine();
    const auto payload = MarkdownAttributedBuilder::build(text, fonts, options);
    if (format == "html") {
        std::cout << MarkdownAttributedBuilder::semanticHTML(payload.attributed, options);
    } else if (format == "plain") {
        std::cout << payload.plainText;
    } else {
        std::cout << MarkdownAttributedBuilder::rtfData(payload.attributed, fonts, options);
    }
    return 0;
}
