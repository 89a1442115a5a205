// Real readers of the builder's RTF, asserting on what they show:
// - LibreOffice (headless Writer) lays each document out as PDF; poppler's
//   pdftotext gives every word's position and pdftohtml every fragment's font,
//   weight, slant, colour and link. Markers must be plain, at 12 pt, with
//   every line of a list's items (first and wrapped) at one text column:
//   24 pt where the markers fit before it, further in for wider numbers;
//   numbers count and restart; links are blue and live; every code line is
//   in the code font.
// - pandoc reads the RTF into its document model: lists and their starts,
//   underlined links, code on every code line, emphasis only where it is.
#include "MarkdownAttributedBuilder.h"
#include "MarkdownTestSupport.h"
#include "ReaderFonts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace quenbry::textinsertion::testing {
namespace {

namespace fs = std::filesystem;
using B = MarkdownAttributedBuilder;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs command with stderr merged and returns its output. A non-zero or abnormal exit records a
// test failure, but the output is still returned, so callers go on parsing it.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << command << " failed:\n" << out;
        }
    }
    return out;
}

const std::map<std::string, std::string>& documents() {
    // Built once, on first call, and shared by both fixtures; each entry maps a document name to
    // its Markdown.
    static const std::map<std::string, std::string> docs = [] {
        std::map<std::string, std::string> d;
        // QUENBRY_SOURCE_DIR must be defined at build time; the email example is read from the
        // source tree.
        d["email"] = readFile(fs::path(QUENBRY_SOURCE_DIR) / "examples/richtext/email.md");
        // Items that end in emphasis, code and links; a restart; ten-plus items.
        d["steps"] = "Steps:\n1. Step *one*\n2. Step **two**\n3. See [the docs](https://example.com/d)\n"
                     "4. Run `make`\nThen:\n1. again *x*\n- bullet **bold**\n- bullet [link](https://e.com)\n"
                     "- plain\nTen:\n1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n10. j\n11. k\n12. l";
        // CRLF text with entities, escapes and a heading followed by an empty line.
        d["crlf"] = "# Notes &amp; plans\r\n\r\nTom &amp; Jerry \\*not emphasis\\* &copy;\r\n- first\r\n- second\r\n"
                    "```\r\none\r\ntwo\r\n```\r\nend";
        // Ten-plus items that wrap, then a one-digit list that wraps.
        const std::string wraps = " keeps going so that it has to wrap onto a second line in any reasonable page width";
        // wide holds nine short steps, a wrapping tenth step and a short eleventh, then a
        // one-digit list whose first item wraps.
        std::string wide = "Eleven steps:\n";
        for (int i = 1; i <= 9; ++i) wide += std::to_string(i) + ". step " + std::to_string(i) + "\n";
        wide += "10. A long step that" + wraps + ", to show where its wrapped lines start\n11. short\nAfter:\n";
        wide += "1. A long item that" + wraps + " as well, wrapped where its first line starts\n2. b";
        d["wide"] = wide;
        // A link address with quotes in it.
        d["quote"] = "Links:\n- See [the quote](https://example.com/say\"hi\") here\n- and more";
        return d;
    }();
    return docs;
}

// One word from pdftotext -bbox: x and y are its top-left corner in points, and xMax is its right
// edge.
struct Word {
    double x = 0;
    double y = 0;
    std::string text;
    double xMax = 0;
};

// One text element from pdftohtml -xml. Family and colour come from its fontspec; bold, italic and
// link come from its inline tags.
struct Fragment {
    std::string text; // without markup
    std::string family;
    std::string color;
    bool bold = false;
    bool italic = false;
    std::string href;
};

std::string unescapeXml(std::string s) {
    // &amp; comes last, so "&amp;lt;" decodes to "&lt;" and not on to "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#160;", "\xC2\xA0"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        // The next search starts after the inserted text, so a replacement is never scanned again.
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + std::strlen(to))) {
            s.replace(at, std::strlen(from), to);
        }
    }
    return s;
}

// What LibreOffice shows for one document.
struct Rendered {
    std::vector<std::vector<Word>> lines; // words by line, top to bottom
    std::vector<Fragment> fragments;
};

class LibreOffice : public ::testing::Test {
protected:
    // Writes every document as RTF with the reader fonts, converts all of them in one soffice
    // call, and parses each resulting PDF into rendered_. Tests only read rendered_, through doc.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("quenbry-readers-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const auto fonts = readerFonts();
        std::string files;
        for (const auto& [name, markdown] : documents()) {
            std::ofstream(dir_ / (name + ".rtf"), std::ios::binary)
                << B::rtfData(B::build(markdown, fonts).attributed, fonts);
            files += " '" + (dir_ / (name + ".rtf")).string() + "'";
        }
        // A private profile, so that the check neither needs nor disturbs a running LibreOffice.
        run("soffice -env:UserInstallation=file://" + (dir_ / "profile").string() +
            " --headless --convert-to pdf --outdir '" + dir_.string() + "'" + files);
        for (const auto& [name, markdown] : documents()) {
            rendered_[name] = parse((dir_ / (name + ".pdf")).string());
        }
    }
    // Removes the temporary directory with its RTF files, PDF files and profile.
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static Rendered parse(const std::string& pdf) {
        Rendered r;
        const std::string words = run("pdftotext -bbox '" + pdf + "' -");
        const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)"[^>]*>([^<]*)</word>)re");
        double lastY = -1;
        for (std::sregex_iterator it(words.begin(), words.end(), word), end; it != end; ++it) {
            const Word w{std::stod((*it)[1]), std::stod((*it)[2]), unescapeXml((*it)[4]), std::stod((*it)[3])};
            // A word joins the current line while its top is within 2 points of the previous
            // word's top; a larger jump starts a new line, so no line is ever empty.
            if (r.lines.empty() || std::abs(w.y - lastY) > 2) {
                r.lines.emplace_back();
            }
            r.lines.back().push_back(w);
            lastY = w.y;
        }
        const std::string xml = run("pdftohtml -xml -i -stdout '" + pdf + "'");
        std::map<std::string, std::pair<std::string, std::string>> specs;
        // Maps each fontspec id to its family and colour; the size attribute is ignored.
        const std::regex spec(R"re(<fontspec id="(\d+)" size="\d+" family="([^"]+)" color="([^"]+)"/>)re");
        for (std::sregex_iterator it(xml.begin(), xml.end(), spec), end; it != end; ++it) {
            specs[(*it)[1]] = {(*it)[2], (*it)[3]};
        }
        // In std::regex's ECMAScript grammar, . does not match a newline, so each match is one
        // <text> element on one output line, and the greedy group runs to that line's last
        // </text>.
        const std::regex text(R"re(<text [^>]*font="(\d+)">(.*)</text>)re");
        const std::regex tag(R"re(<[^>]*>)re");
        const std::regex href(R"re(<a href="([^"]*)">)re");
        for (std::sregex_iterator it(xml.begin(), xml.end(), text), end; it != end; ++it) {
            Fragment f;
            const std::string inner = (*it)[2];
            // An id missing from specs inserts an empty entry, leaving family and colour empty.
            f.family = specs[(*it)[1]].first;
            f.color = specs[(*it)[1]].second;
            f.bold = inner.find("<b>") != std::string::npos;
            f.italic = inner.find("<i>") != std::string::npos;
            std::smatch m;
            if (std::regex_search(inner, m, href)) {
                f.href = unescapeXml(m[1]);
            }
            // Tags are stripped before entities are decoded, so a decoded < or > in the text is
            // kept.
            f.text = unescapeXml(std::regex_replace(inner, tag, ""));
            r.fragments.push_back(f);
        }
        return r;
    }

    // at throws for a name that documents() does not hold.
    static const Rendered& doc(const std::string& name) { return rendered_.at(name); }

    static std::string lineText(const std::vector<Word>& line) {
        std::string s;
        for (const auto& w : line) {
            s += (s.empty() ? "" : " ") + w.text;
        }
        return s;
    }
    static bool isMarker(const std::string& word) {
        return word == "\xE2\x80\xA2" || std::regex_match(word, std::regex(R"(\d+\.)"));
    }
    // The left margin: where a body paragraph starts.
    static double margin(const Rendered& r) {
        double m = 1e9;
        for (const auto& line : r.lines) {
            // Lines are never empty, so front() is valid. List lines are indented past the body's
            // start, so the minimum over all lines is that start.
            m = std::min(m, line.front().x);
        }
        return m;
    }
    // The fragment in which `text` starts.
    static const Fragment* fragmentWith(const Rendered& r, const std::string& text) {
        for (const auto& f : r.fragments) {
            // The first fragment, in document order, whose text contains text anywhere; nullptr
            // when none does.
            if (f.text.find(text) != std::string::npos) return &f;
        }
        return nullptr;
    }

    static inline fs::path dir_;
    static inline std::map<std::string, Rendered> rendered_;
};

// The lines of one list as LibreOffice shows them.
struct ShownList {
    std::vector<Word> markers;
    std::vector<double> textAt;    // where each item's first line's text starts
    std::vector<double> wrappedAt; // where its wrapped lines start
    bool wraps() const { return !wrappedAt.empty(); }
};

// Scans each document's lines. A line opening with a marker is an item, an indented line after one
// is a wrapped line, and anything else ends the list. Positions are measured from margin.
TEST_F(LibreOffice, MarkersSitAt12PointsAndEveryLineOfAListsItemsAtOneTextColumn) {
    const std::string bullet = "\xE2\x80\xA2";
    bool wrappedAfterWideMarkers = false;
    for (const auto& [name, markdown] : documents()) {
        const Rendered& r = doc(name);
        const double left = margin(r);
        std::vector<ShownList> lists;
        bool inList = false;
        for (const auto& line : r.lines) {
            const Word& first = line.front();
            if (isMarker(first.text)) {
                // A list starts anew at "1." and where bullets and numbers meet.
                if (!inList || first.text == "1." ||
                    (first.text == bullet) != (lists.back().markers.back().text == bullet)) {
                    lists.emplace_back();
                }
                inList = true;
                // An item needs a marker and at least one more word; that second word gives the
                // item's text column.
                ASSERT_GE(line.size(), 2u) << lineText(line);
                lists.back().markers.push_back(first);
                lists.back().textAt.push_back(line[1].x - left);
            } else if (inList && first.x - left > 1) {
                lists.back().wrappedAt.push_back(first.x - left);
            } else {
                inList = false;
            }
        }
        ASSERT_FALSE(lists.empty()) << name;
        for (const ShownList& list : lists) {
            const std::string where = name + ", list from " + list.markers.front().text + " to " + list.markers.back().text;
            // The Part's 12-point marker column holds a bullet or one digit and a period.
            const bool narrow = std::all_of(list.markers.begin(), list.markers.end(),
                                            [&](const Word& m) { return m.text.size() <= 2 || m.text == bullet; });
            // The first item's text position is the column that every line of the list must match
            // within 0.6 points.
            const double column = list.textAt.front();
            if (narrow) {
                EXPECT_NEAR(column, 24, 0.6) << where;
            } else {
                // A list with a marker of two or more digits must place its text past 24 pt,
                // beyond the same 0.6 tolerance.
                EXPECT_GT(column, 24.6) << where;
                wrappedAfterWideMarkers = wrappedAfterWideMarkers || list.wraps();
            }
            for (const Word& marker : list.markers) {
                EXPECT_NEAR(marker.x - left, 12, 0.6) << where << ": " << marker.text;
                EXPECT_LT(marker.xMax - left, column) << where << ": " << marker.text;
            }
            for (const double at : list.textAt) EXPECT_NEAR(at, column, 0.6) << where;
            for (const double at : list.wrappedAt) EXPECT_NEAR(at, column, 0.6) << where << " (wrapped)";
        }
    }
    // The wide document supplies such a list; this assertion makes sure the wrapped-line check
    // really ran after wide markers.
    EXPECT_TRUE(wrappedAfterWideMarkers);
}

TEST_F(LibreOffice, NumbersCountAndRestartAndBulletsShow) {
    std::vector<std::string> markers;
    for (const auto& line : doc("steps").lines) {
        if (isMarker(line.front().text)) markers.push_back(line.front().text);
    }
    // steps has four numbered items, the restart after "Then:", three bullets, and twelve items
    // after "Ten:" counting up without gaps.
    const std::vector<std::string> expected = {"1.", "2.", "3.", "4.", "1.", "\xE2\x80\xA2", "\xE2\x80\xA2",
                                               "\xE2\x80\xA2", "1.", "2.", "3.", "4.", "5.", "6.", "7.",
                                               "8.", "9.", "10.", "11.", "12."};
    EXPECT_EQ(markers, expected);
}

TEST_F(LibreOffice, MarkersArePlainWhateverTheirItemEndsWith) {
    for (const auto& [name, markdown] : documents()) {
        for (const auto& f : doc(name).fragments) {
            std::smatch m;
            // A fragment counts as a marker's when its first word, up to the first space, is a
            // bullet or a number with a period; with no space, the whole text is tested.
            const std::string start = f.text.substr(0, f.text.find(' '));
            if (!isMarker(start)) continue;
            EXPECT_FALSE(f.bold) << name << ": " << f.text;
            EXPECT_FALSE(f.italic) << name << ": " << f.text;
            // Black colour and no "Mono" family mean the marker takes neither the link colour nor
            // the code font from its item.
            EXPECT_EQ(f.color, "#000000") << name << ": " << f.text;
            EXPECT_EQ(f.family.find("Mono"), std::string::npos) << name << ": " << f.text;
        }
    }
}

TEST_F(LibreOffice, LinksAreBlueAndLive) {
    // Link texts and targets that examples/richtext/email.md is expected to contain.
    const std::pair<const char*, const char*> links[] = {{"the handbook", "https://example.com/handbook"},
                                                         {"the team", "mailto:team@example.com"}};
    for (const auto& [text, url] : links) {
        const Fragment* f = fragmentWith(doc("email"), text);
        ASSERT_TRUE(f) << text;
        // #0000ee is the colour-table entry red 0, green 0, blue 238 that rtfData writes for
        // links.
        EXPECT_EQ(f->color, "#0000ee") << text;
        EXPECT_EQ(f->href, url) << text;
    }
    const Fragment* docs = fragmentWith(doc("steps"), "the docs");
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->color, "#0000ee");
    // The words before a link are not.
    EXPECT_EQ(fragmentWith(doc("email"), "Docs live")->color, "#000000");
}

TEST_F(LibreOffice, ALinkAddressWithQuotesStaysWhole) {
    const Fragment* f = fragmentWith(doc("quote"), "the quote");
    ASSERT_TRUE(f);
    // The quotes in the address reach LibreOffice percent-encoded, so the whole address survives
    // as the link target.
    EXPECT_EQ(f->href, "https://example.com/say%22hi%22");
}

TEST_F(LibreOffice, EveryCodeLineIsInTheCodeFontAndNothingElseCarriesOver) {
    for (const char* line : {"git pull", "make build", "make test"}) {
        const Fragment* f = fragmentWith(doc("email"), line);
        ASSERT_TRUE(f) << line;
        EXPECT_NE(f->family.find("LiberationMono"), std::string::npos) << line << " in " << f->family;
    }
    // The crlf document's code lines, whose CRLF endings must not break the code font from one
    // line to the next.
    for (const char* line : {"one", "two"}) {
        const Fragment* f = fragmentWith(doc("crlf"), line);
        ASSERT_TRUE(f) << line;
        EXPECT_NE(f->family.find("LiberationMono"), std::string::npos) << line << " in " << f->family;
    }
    // After a heading: plain body text; after an item ending in bold: a plain paragraph.
    const Fragment* dana = fragmentWith(doc("email"), "Dana, Lee");
    ASSERT_TRUE(dana);
    EXPECT_FALSE(dana->bold);
    EXPECT_EQ(dana->family.find("Mono"), std::string::npos);
    const Fragment* attendees = fragmentWith(doc("email"), "Attendees");
    ASSERT_TRUE(attendees);
    EXPECT_TRUE(attendees->bold);
    const Fragment* next = fragmentWith(doc("email"), "Next steps");
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->bold);
    const Fragment* best = fragmentWith(doc("email"), "Best,");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->family.find("Mono"), std::string::npos);
}

TEST_F(LibreOffice, EntitiesAndEscapesAreDecodedAndNoCarriageReturnShows) {
    const Rendered& r = doc("crlf");
    std::string all;
    // Joins each line's words with single spaces, one line per row, so phrases can be searched
    // across words.
    for (const auto& line : r.lines) all += lineText(line) + "\n";
    EXPECT_NE(all.find("Notes & plans"), std::string::npos) << all;
    // The escaped asterisks show literally and the entities decode. A carriage return left inside
    // a word would stop the phrase from matching.
    EXPECT_NE(all.find("Tom & Jerry *not emphasis* \xC2\xA9"), std::string::npos) << all;
    // The email's first rendered line holds its title.
    EXPECT_NE(lineText(doc("email").lines.at(0)).find("Project update"), std::string::npos);
}

// pandoc's document model of the RTF.
class Pandoc : public ::testing::Test {
protected:
    // Renders one named document to RTF with the reader fonts, has pandoc read it into its JSON
    // model, and returns the top-level blocks. Output that is not JSON makes parse throw.
    static nlohmann::json read(const std::string& name) {
        const auto fonts = readerFonts();
        const std::string rtf = B::rtfData(B::build(documents().at(name), fonts).attributed, fonts);
        const ToolResult r = runOnFile("pandoc -f rtf -t json {}", rtf, ".rtf");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return nlohmann::json::parse(r.output)["blocks"];
    }
    // All nodes of type `t`, depth first.
    static void collect(const nlohmann::json& j, const std::string& t, std::vector<nlohmann::json>& out) {
        // Pandoc nodes are objects with their type in "t" and their contents in "c". A match is
        // collected before its children, and matches nested inside it are collected too.
        if (j.is_object()) {
            if (j.value("t", "") == t) out.push_back(j);
            if (j.contains("c")) collect(j["c"], t, out);
        } else if (j.is_array()) {
            for (const auto& e : j) collect(e, t, out);
        }
    }
    static std::vector<nlohmann::json> all(const nlohmann::json& j, const std::string& t) {
        std::vector<nlohmann::json> out;
        collect(j, t, out);
        return out;
    }
    // Flattens a node to its text: Str gives its string, Space a blank, and Code its text in c[1].
    // Other nodes recurse into their contents, and leaves without contents give nothing.
    static std::string plain(const nlohmann::json& j) {
        std::string s;
        if (j.is_object()) {
            const std::string t = j.value("t", "");
            if (t == "Str") return j["c"].get<std::string>();
            if (t == "Space") return " ";
            if (t == "Code") return j["c"][1].get<std::string>();
            if (j.contains("c")) return plain(j["c"]);
        } else if (j.is_array()) {
            for (const auto& e : j) s += plain(e);
        }
        return s;
    }
};

TEST_F(Pandoc, ListsCountFromOneAndRestart) {
    const auto blocks = read("steps");
    std::vector<int> starts;
    std::vector<std::size_t> sizes;
    for (const auto& list : all(blocks, "OrderedList")) {
        // In pandoc's model, an OrderedList's c[0] holds its attributes with the start number
        // first, and c[1] holds its items.
        starts.push_back(list["c"][0][0].get<int>());
        sizes.push_back(list["c"][1].size());
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 1, 1}));
    // The four steps, the single "1. again", and the twelve items after "Ten:", each list starting
    // from 1.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 1, 12}));
    const auto bullets = all(blocks, "BulletList");
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_EQ(bullets[0]["c"].size(), 3u);
}

TEST_F(Pandoc, LinksAreUnderlinedAndCodeIsOnEveryCodeLine) {
    const auto email = read("email");
    const auto underlined = all(email, "Underline");
    ASSERT_EQ(underlined.size(), 2u);
    for (const auto& u : underlined) {
        EXPECT_EQ(all(u, "Link").size(), 1u) << u.dump();
    }
    std::vector<std::string> code;
    // Code lines may come through as CodeBlock or as inline Code nodes; both kinds are gathered,
    // with their text at c[1].
    for (const auto& c : all(email, "CodeBlock")) code.push_back(c["c"][1].get<std::string>());
    for (const auto& c : all(email, "Code")) code.push_back(c["c"][1].get<std::string>());
    for (const char* line : {"git pull", "make build", "make test", "docs/setup.md"}) {
        EXPECT_NE(std::find(code.begin(), code.end(), line), code.end()) << line;
    }
}

TEST_F(Pandoc, ALinkAddressWithQuotesStaysWhole) {
    const auto links = all(read("quote"), "Link");
    ASSERT_EQ(links.size(), 1u);
    // A Link's c[2] is its target pair, address first.
    EXPECT_EQ(links[0]["c"][2][0], "https://example.com/say%22hi%22") << links[0].dump();
}

TEST_F(Pandoc, EmphasisStaysWhereItIs) {
    const auto email = read("email");
    std::vector<std::string> strong;
    for (const auto& s : all(email, "Strong")) strong.push_back(plain(s));
    // The two headings, "beta", "wrapped lines start" and "both machines"; nothing that follows them.
    EXPECT_EQ(strong, (std::vector<std::string>{"Project update", "beta", "wrapped lines start", "both machines",
                                                "Attendees"}));
    std::vector<std::string> emph;
    for (const auto& e : all(email, "Emph")) emph.push_back(plain(e));
    EXPECT_EQ(emph, (std::vector<std::string>{"Friday", "draft"}));
    const auto crlf = read("crlf");
    // The escaped asterisks in the crlf document must produce no emphasis, and their text must
    // stay literal with the entities decoded.
    EXPECT_TRUE(all(crlf, "Emph").empty());
    EXPECT_NE(plain(crlf).find("Tom & Jerry *not emphasis* \xC2\xA9"), std::string::npos) << plain(crlf);
}

} // namespace
} // namespace quenbry::textinsertion::testing
