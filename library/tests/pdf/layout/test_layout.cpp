// Lines, blocks and page Markdown over hand-placed glyphs.
#include <gtest/gtest.h>

#include <tuple>

#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/page/content.h"
#include "formats/pdf/layout/lines.h"
#include "formats/pdf/output/markdown.h"
#include "formats/pdf/layout/regions.h"
#include "formats/pdf/layout/ruled.h"
#include "codecs/unicode.h"
#include "pdf_lines.h"

namespace brevora::pdf {
namespace {

Glyph g(std::string t, float x, float y, float size = 10, float adv = 5, bool bold = false) {
    Glyph r;
    r.text = std::move(t);
    r.x = x;
    r.y = y;
    r.size = size;
    r.advance = adv;
    r.bold = bold;
    return r;
}

// A line of text at (x, y), one glyph per character.
std::vector<Glyph> word(const std::string& s, float x, float y, float size = 10, bool bold = false) {
    std::vector<Glyph> out;
    for (char c : s) {
        out.push_back(g(std::string(1, c), x, y, size, size * 0.5f, bold));
        x += size * 0.5f;
    }
    return out;
}

TEST(PdfLines, GroupingSpacesAndSegments) {
    auto one = lines::build({g("A", 0, 100), g("B", 10, 105)});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].y, 105);
    EXPECT_EQ(lines::build({g("A", 0, 100), g("B", 10, 105.01f)}).size(), 2u);
    auto mixed = lines::build({g("a", 0, 104, 6), g("b", 10, 100, 10)});
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_FLOAT_EQ(mixed[0].y, 104);
    // Gap of exactly 0.2 x size: no space; a little more: a space.
    EXPECT_EQ(lines::build({g("a", 0, 0, 10, 100), g("b", 102, 0, 10)})[0].text, "ab");
    EXPECT_EQ(lines::build({g("a", 0, 0, 10, 100), g("b", 102.5f, 0, 10)})[0].text, "a b");
    // A glyph's own word gap, when narrower, parts words the general rule would join; a wider
    // one or none leaves the general rule.
    auto gapped = [](float word_gap) {
        Glyph b = g("b", 101.5f, 0, 10);
        b.word_gap = word_gap;
        return lines::build({g("a", 0, 0, 10, 100), b})[0].text;
    };
    EXPECT_EQ(gapped(1.25f), "a b");
    EXPECT_EQ(gapped(1.5f), "ab");
    EXPECT_EQ(gapped(3.0f), "ab");
    EXPECT_EQ(gapped(NAN), "ab");
    // Leader dots that far apart stay together; a word after them is parted.
    std::vector<Glyph> leader;
    for (int i = 0; i < 4; ++i) {
        leader.push_back(g(".", 10.0f * i, 0, 10, 8.5f));
        leader.back().word_gap = 1.25f;
    }
    leader.push_back(g("7", 40, 0, 10));
    leader.back().word_gap = 1.25f;
    EXPECT_EQ(lines::build(leader)[0].text, ".... 7");
    // Gap 13 at size 10 keeps one segment; 13.5 starts a new one, its space not in the segment.
    EXPECT_EQ(lines::build({g("a", 0, 0, 10, 5), g("b", 18, 0, 10)})[0].segments.size(), 1u);
    auto split = lines::build({g("a", 0, 0, 10, 5), g("b", 18.5f, 0, 10)});
    ASSERT_EQ(split[0].segments.size(), 2u);
    EXPECT_EQ(split[0].segments[1].text, "b");
    EXPECT_EQ(split[0].text, "a b");
    // Spaces only: size 0, no segments.
    auto spaces = lines::build({g(" ", 0, 0), g(" ", 5, 0)});
    EXPECT_EQ(spaces[0].size, 0);
    EXPECT_TRUE(spaces[0].segments.empty());
    // Bold then regular: the inserted space belongs to the regular span.
    auto styled = lines::build({g("B", 0, 0, 10, 5, true), g("r", 20, 0, 10, 5, false)});
    ASSERT_EQ(styled[0].spans.size(), 2u);
    EXPECT_EQ(styled[0].spans[1].text, " r");
}

// A line's spans and segments are cut from its text: the styled runs and the gap-separated
// pieces each read exactly what the line reads over them.
TEST(PdfLines, SpansAndSegmentsFollowTheText) {
    auto link = std::make_shared<const std::string>("http://x");
    auto same = std::make_shared<const std::string>("http://x");
    auto linked = [](Glyph gl, const std::shared_ptr<const std::string>& l) {
        gl.link = l;
        return gl;
    };
    struct Case {
        const char* what;
        std::vector<Glyph> glyphs;
        std::string text;
        std::vector<std::string> spans, segments;
    } cases[] = {
        {"leading space, then a far word", {g(" ", 0, 0), g("a", 5, 0), g("b", 40, 0)}, " a b", {" a b"}, {" a", "b"}},
        {"empty glyph text first", {g("", 0, 0), g("a", 5, 0)}, "a", {"a"}, {"a"}},
        {"a piece of spaces only is dropped", {g("a", 0, 0), g(" ", 40, 0), g("b", 80, 0)}, "a b", {"a b"}, {"a", "b"}},
        {"bold, regular, a link (equal targets join), plain",
         {g("B", 0, 0, 10, 5, true), g("C", 5, 0, 10, 5, true), g("r", 20, 0), linked(g("s", 25, 0), link),
          linked(g("t", 30, 0), same), g("u", 35, 0)},
         "BC rstu", {"BC", " r", "st", "u"}, {"BC rstu"}},
    };
    for (const Case& c : cases) {
        auto ls = lines::build(c.glyphs);
        ASSERT_EQ(ls.size(), 1u) << c.what;
        EXPECT_EQ(ls[0].text, c.text) << c.what;
        std::vector<std::string> spans, segments;
        for (const Span& sp : ls[0].spans) spans.push_back(sp.text);
        for (const Segment& sg : ls[0].segments) segments.push_back(sg.text);
        EXPECT_EQ(spans, c.spans) << c.what;
        EXPECT_EQ(segments, c.segments) << c.what;
    }
    auto last = lines::build(cases[3].glyphs)[0].spans;
    ASSERT_EQ(last.size(), 4u);
    EXPECT_TRUE(last[0].bold);
    EXPECT_FALSE(last[1].bold);
    EXPECT_EQ(last[2].link, link);
    EXPECT_EQ(last[3].link, nullptr);
}

// The median size, read off per-size counts for a few sizes and by selection for many, is the
// middle element (upper of two) of the positive sizes in order.
TEST(PdfBlocks, MedianSize) {
    struct Sized {
        float size;
    };
    auto reference = [](std::vector<float> v, float none) {
        std::erase_if(v, [](float x) { return !(x > 0); });
        if (v.empty()) return none;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const std::vector<std::vector<float>> cases = {
        {},
        {0, -3, NAN},
        {10, 10, 10},
        {12, 10, 10, 8},
        {10, 12},
        {9, 9, 9, 9, 14, 14, 14, 14, 14, 7},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {9, 1, 8, 2, 7, 3, 6, 4, 5, 10, 10},
        {3, 3, 3, 3, 3, 3, 3, 3, 1, 2, 4, 5, 6, 7, 8, 9, 0, NAN},
    };
    for (const auto& sizes : cases) {
        std::vector<Sized> items;
        for (float f : sizes) items.push_back({f});
        std::vector<const Sized*> ptrs;
        for (const Sized& it : items) ptrs.push_back(&it);
        std::vector<float> room;
        EXPECT_EQ(blocks::median_size(ptrs, -1, room), reference(sizes, -1)) << ::testing::PrintToString(sizes);
        EXPECT_EQ(blocks::median_size(ptrs, -1), reference(sizes, -1)) << ::testing::PrintToString(sizes);
    }
}

// Runs of glyphs (one text-showing operation each) drawn over one another on a line.
TEST(PdfLines, CrossingRunsStayWhole) {
    // `s` drawn as run `id` from x, each glyph half an em wide at size 10.
    auto run = [](const std::string& s, float x, uint32_t id) {
        std::vector<Glyph> out = word(s, x, 0);
        for (Glyph& p : out) p.run = id;
        return out;
    };
    auto text = [](std::vector<std::vector<Glyph>> runs) {
        std::vector<Glyph> all;
        for (auto& r : runs) all.insert(all.end(), r.begin(), r.end());
        return lines::build(all).at(0).text;
    };
    auto accent = [](const std::string& t, float x, uint32_t id) {
        Glyph a = g(t, x, 0, 10, 3);
        a.run = id;
        return std::vector<Glyph>{a};
    };
    struct Case {
        std::vector<std::vector<Glyph>> runs;
        std::string text;
    } cases[] = {
        // A cell running into the next one: each keeps its letters, the first drawn first.
        {{run("package", 0, 1), run("automate", 20, 2)}, "package automate"},
        // Drawn in the other order, still ordered by where each starts.
        {{run("automate", 20, 1), run("package", 0, 2)}, "package automate"},
        // A run continuing the one drawn before it where that one ends goes with it.
        {{run("package", 0, 1), run("(1)", 35, 2), run("automate", 20, 3)}, "package(1) automate"},
        // Touching or crossing by under half an em: ordered by position, no space added.
        {{run("word", 0, 1), run("next", 20, 2)}, "wordnext"},
        {{run("word", 0, 1), run("next", 16, 2)}, "wordnext"},
        // The same text drawn again a little aside (overprinted bold) is read once.
        {{run("Bold", 0, 1), run("Bold", 0.4f, 2)}, "Bold"},
        // An accent set over a letter, the text after it continuing from the accent.
        {{run("value f", 0, 1), accent("\xcb\x86", 30.5f, 2), run("(x)", 33.5f, 3)}, "value f\xcb\x86(x)"},
        // A single glyph drawn over a run is no run of its own.
        {{run("crossed", 0, 1), accent("/", 10, 2)}, "cro/ssed"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.runs), c.text);
}

// Glyphs that add nothing of their own: the same glyph drawn again at nearly its place (bold made
// by overprinting) is read once and counts as bold; a blank drawn by another operation between two
// glyphs that touch parts nothing.
TEST(PdfLines, RepeatedGlyphsAndStrayBlanks) {
    auto run = [](const std::string& s, float x, uint32_t id, float y = 0) {
        std::vector<Glyph> out = word(s, x, y);
        for (Glyph& p : out) p.run = id;
        return out;
    };
    auto blank = [](float x, uint32_t id) {
        Glyph b = g(" ", x, 0, 8, 2);
        b.run = id;
        return std::vector<Glyph>{b};
    };
    auto narrow = [](const std::string& s, float x, uint32_t id) {
        std::vector<Glyph> out;
        for (char c : s) {
            out.push_back(g(std::string(1, c), x, 0, 10, 2.2f));
            out.back().run = id;
            x += 2.2f;
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<Glyph>> runs;
        std::string text;
        bool bold;
    } cases[] = {
        {"drawn twice 0.3 aside", {run("Bold", 0, 1), run("Bold", 0.3f, 2)}, "Bold", true},
        {"drawn three times, once a little lower",
         {run("Bold", 0, 1), run("Bold", 0.3f, 2, -0.2f), run("Bold", 0.6f, 3)}, "Bold", true},
        {"one word of two drawn twice", {run("Bold", 0, 1), run("Bold", 0.3f, 2), run("text", 30, 3)}, "Bold text",
         false},
        {"letters written twice stay", {run("all", 0, 1), narrow("iii", 20, 2)}, "all iii", false},
        {"a blank of another run inside a word", {run("address", 0, 1), blank(17, 2)}, "address", false},
        {"a blank of the word's own run", {run("add ress", 0, 1)}, "add ress", false},
        {"a blank of another run in a gap", {run("ab", 0, 1), run("cd", 30, 1), blank(14, 2)}, "ab cd", false},
    };
    for (const Case& c : cases) {
        std::vector<Glyph> all;
        for (auto& r : c.runs) all.insert(all.end(), r.begin(), r.end());
        auto ls = lines::build(all);
        ASSERT_EQ(ls.size(), 1u) << c.what;
        EXPECT_EQ(ls[0].text, c.text) << c.what;
        EXPECT_EQ(ls[0].spans.size() == 1 && ls[0].spans[0].bold, c.bold) << c.what;
    }
    // Only the doubled word is bold.
    std::vector<Glyph> mixed = run("Bold", 0, 1);
    for (auto r : {run("Bold", 0.3f, 2), run("text", 30, 3)}) mixed.insert(mixed.end(), r.begin(), r.end());
    auto spans = lines::build(mixed).at(0).spans;
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_TRUE(spans[0].bold);
    EXPECT_EQ(spans[1].text, " text");
    EXPECT_FALSE(spans[1].bold);
}

// Right-to-left letters stand on the page in the reverse of reading order: a line holding them is
// read in order, numbers and left-to-right words inside it left to right.
TEST(PdfLines, RightToLeftReadsInOrder) {
    // One glyph per character of `visual` as it stands on the page, left to right; a space is a
    // gap. A character of `bold_chars` is bold.
    auto laid = [](const std::string& visual, const std::string& bold_chars = "") {
        std::vector<Glyph> out;
        float x = 0;
        size_t i = 0;
        while (i < visual.size()) {
            size_t start = i;
            char32_t c = unicode::next_cp(visual, i);
            std::string ch = visual.substr(start, i - start);
            if (c != U' ') out.push_back(g(ch, x, 0, 10, 5, !bold_chars.empty() && bold_chars.find(ch) != std::string::npos));
            x += 5;
        }
        return out;
    };
    struct Case {
        const char* what;
        std::string visual, text;
    } cases[] = {
        {"Hebrew words", "\u05dd\u05dc\u05d5\u05e2 \u05dd\u05d5\u05dc\u05e9", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
        {"a number and a full stop", ".2024 \u05d9\u05ea\u05e0\u05e9", "\u05e9\u05e0\u05ea\u05d9 2024."},
        {"a Latin name with a number inside", "ISO 5667 \u05df\u05e7\u05ea \u05d9\u05e4\u05dc",
         "\u05dc\u05e4\u05d9 \u05ea\u05e7\u05df ISO 5667"},
        {"mostly Latin, one Hebrew word", "the word \u05dd\u05d5\u05dc\u05e9 means peace", "the word \u05e9\u05dc\u05d5\u05dd means peace"},
        {"Arabic", "\u0645\u0644\u0627\u0639\u0644\u0627\u0628 \u0627\u0628\u062d\u0631\u0645", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
    };
    for (const Case& c : cases) EXPECT_EQ(lines::build(laid(c.visual)).at(0).text, c.text) << c.what;

    // A glyph showing two letters (a ligature) keeps their order.
    std::vector<Glyph> lig = {g("\u05d1", 0, 0), g("\u05d0\u05d1", 5, 0), g("\u05d2", 10, 0)};
    EXPECT_EQ(lines::build(lig).at(0).text, "\u05d2\u05d0\u05d1\u05d1");

    // Segments keep their places (left to right) and each reads in order; spans follow the text.
    auto far = laid("\u05dd\u05d5\u05dc\u05e9", "\u05dd\u05d5\u05dc\u05e9");
    for (Glyph p : laid("\u05dd\u05dc\u05d5\u05e2")) {
        p.x += 100;
        far.push_back(p);
    }
    auto line = lines::build(far).at(0);
    EXPECT_EQ(line.text, "\u05e2\u05d5\u05dc\u05dd \u05e9\u05dc\u05d5\u05dd");
    ASSERT_EQ(line.segments.size(), 2u);
    EXPECT_EQ(line.segments[0].text, "\u05e9\u05dc\u05d5\u05dd");
    EXPECT_EQ(line.segments[1].text, "\u05e2\u05d5\u05dc\u05dd");
    EXPECT_FLOAT_EQ(line.segments[1].x0, 100);
    ASSERT_EQ(line.spans.size(), 2u);
    EXPECT_EQ(line.spans[0].text, "\u05e2\u05d5\u05dc\u05dd ");
    EXPECT_FALSE(line.spans[0].bold);
    EXPECT_EQ(line.spans[1].text, "\u05e9\u05dc\u05d5\u05dd");
    EXPECT_TRUE(line.spans[1].bold);
}

// A word takes the style most of its letters have, so that no style changes between two letters:
// bold is shown here in brackets, italic in braces.
TEST(PdfLines, WholeWordStyles) {
    auto shown = [](const std::vector<Span>& spans) {
        std::string out;
        for (const Span& s : spans) out += (s.bold ? "[" : "") + std::string(s.italic ? "{" : "") + s.text +
                                           (s.italic ? "}" : "") + (s.bold ? "]" : "");
        return out;
    };
    struct Case {
        const char* what;
        std::vector<Span> spans;
        const char* expected;  // nullptr: unchanged
    } cases[] = {
        {"one regular letter of a bold word", {{"\u010d", nullptr, false, false}, {"e\u0161tinou", nullptr, true, false}},
         "[\u010de\u0161tinou]"},
        {"one bold letter of a regular word", {{"C", nullptr, true, false}, {"ARLOS", nullptr, false, false}}, "CARLOS"},
        {"a tie stays regular", {{"a", nullptr, true, false}, {"b", nullptr, false, false}}, "ab"},
        {"whole words keep their own", {{"Bold", nullptr, true, false}, {", then plain", nullptr, false, false}}, nullptr},
        {"a hyphen between letters goes with them",
         {{"e", nullptr, true, false}, {"-", nullptr, false, false}, {"mail", nullptr, true, false}}, "[e-mail]"},
        {"a combining mark goes with its letter",
         {{"cafe", nullptr, false, true}, {"\u0301", nullptr, false, false}}, "{cafe\u0301}"},
        {"words on both sides of a blank each decide",
         {{"iTe", nullptr, true, false}, {"xt and a c", nullptr, false, false}, {"o", nullptr, true, false},
          {"mmon", nullptr, false, false}},
         "[iText] and a common"},
        {"a style changing at the blank ending a span", {{"Bold ", nullptr, true, false}, {"plain", nullptr, false, false}},
         nullptr},
        {"a style changing at the blank opening a span", {{"Bold", nullptr, true, false}, {" plain", nullptr, false, true}},
         nullptr},
        {"an apostrophe between italic letters goes with them",
         {{"don", nullptr, false, true}, {"'", nullptr, false, false}, {"t", nullptr, false, true}}, "{don't}"},
        {"marks before a word's first letter and after its last keep theirs",
         {{"(", nullptr, true, false}, {"word", nullptr, false, false}, {"),", nullptr, true, false}}, nullptr},
        {"an empty span hides no change within a word",
         {{"Bo", nullptr, true, false}, {"", nullptr, false, false}, {"ld", nullptr, false, false}}, "Bold"},
        {"a blank a malformed sequence takes in parts no words",
         {{"a\xC3 ", nullptr, true, false}, {"bc", nullptr, false, false}}, "a\xC3 bc"},
    };
    for (const Case& c : cases) {
        auto got = lines::whole_word_styles(c.spans);
        if (!c.expected) {
            EXPECT_FALSE(got) << c.what;
            continue;
        }
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(shown(*got), c.expected) << c.what;
    }
    // Links are kept apart: a word across two links is cut where they meet.
    auto a = std::make_shared<const std::string>("https://a.example/");
    auto got = lines::whole_word_styles({{"Ab", a, true, false}, {"c", nullptr, false, false}});
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 2u);
    EXPECT_TRUE((*got)[0].link && (*got)[1].bold && !(*got)[1].link);
}

TEST(PdfLines, DominantSize) {
    std::vector<Glyph> gs;
    for (int i = 0; i < 10; ++i) gs.push_back(g("a", i * 5.0f, 0, 10));
    for (int i = 0; i < 10; ++i) gs.push_back(g("b", 50 + i * 6.0f, 0, 12));
    EXPECT_FLOAT_EQ(lines::build(gs)[0].size, 12);
    gs.push_back(g("c", -5, 0, 10));
    EXPECT_FLOAT_EQ(lines::build(gs)[0].size, 10);
    EXPECT_FLOAT_EQ(lines::build({g("a", 0, 0, 10), g("b", 5, 0, 10.05f)})[0].size, 10);
    // Sizes a hair apart count in the class made first, whatever comes between them: 10.08 is
    // within reach of 10 and of 10.16, and goes with whichever came first; blanks carry nothing.
    auto sized = [](std::vector<float> sizes) {
        std::vector<Glyph> out;
        for (size_t i = 0; i < sizes.size(); ++i) out.push_back(g(i % 4 == 3 ? " " : "x", i * 5.0f, 0, sizes[i]));
        return lines::build(out).at(0).size;
    };
    struct Case {
        std::vector<float> sizes;
        float size;
    } cases[] = {
        {{10, 10, 10.16f, 10.16f, 10.16f, 10.08f, 10.08f, 10.08f}, 10},
        {{10.16f, 10, 10.08f, 10.08f, 10.08f, 10.16f}, 10.16f},
        {{12, 12, 10, 10, 10, 10.05f, 10.05f, 12}, 10},
        {{12, 12, 12, NAN, NAN, NAN, NAN, 12}, 12},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(sized(c.sizes), c.size);
}

// Text of each direction makes lines of its own, upright text first, however the glyphs come.
TEST(PdfLines, EachDirectionMakesItsOwnLines) {
    auto turned = [](std::vector<Glyph> gs, uint8_t dir) {
        for (Glyph& p : gs) p.direction = dir;
        return gs;
    };
    auto texts = [](const std::vector<std::vector<Glyph>>& parts) {
        std::vector<Glyph> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        std::vector<std::pair<std::string, uint8_t>> out;
        for (const Line& l : lines::build(all)) out.emplace_back(l.text, l.direction);
        return out;
    };
    using Got = std::vector<std::pair<std::string, uint8_t>>;
    EXPECT_EQ(texts({turned(word("Label", 0, 0), 1)}), (Got{{"Label", 1}}));
    EXPECT_EQ(texts({turned(word("Label", 0, 0), 1), word("body", 0, 0)}), (Got{{"body", 0}, {"Label", 1}}));
    EXPECT_EQ(texts({word("up", 0, 50), turned(word("side", 0, 0), 3), turned(word("down", 0, 0), 2), word("top", 0, 90)}),
              (Got{{"top", 0}, {"up", 0}, {"down", 2}, {"side", 3}}));
}

TEST(PdfBlocks, MarkersTable) {
    struct Case {
        const char* text;
        std::optional<std::string> marker;
    } cases[] = {
        {"1. First", "1."}, {"3) x", "3."}, {"(3) x", "3."}, {"(a) item", "-"}, {"iv. item", std::nullopt},
        {"1234. item", std::nullopt}, {"\u2022item", std::nullopt}, {"\u2022 item", "-"}, {"12.", std::nullopt},
        {"A. Smith wrote", "-"}, {"- dash", "-"}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(blocks::marker_of(c.text), c.marker) << c.text;
    struct Lone {
        const char* text;
        bool marker;
    } lone[] = {
        {"\u2022", true}, {" \u25e6 ", true}, {"-", true},     {"12.", true},      {"(a)", true},
        {"3)", true},      {"\u2022\u2022", false}, {"1234.", false}, {"\u2022 item", false}, {"", false},
        {"iv.", false},    {"Total", false},
    };
    for (const Lone& c : lone) EXPECT_EQ(blocks::lone_marker(c.text), c.marker) << c.text;
}

TEST(PdfBlocks, JoinHyphens) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"exam-", "ple", "example"},     {"well-", "known", "wellknown"},     {"self-con-", "tained", "self-con-tained"},
        {"Jean-", "Paul", "Jean- Paul"}, {"word -", "next", "word - next"},
    };
    for (const Case& c : cases) {
        Line a, b;
        a.text = c.a;
        a.spans = {{c.a, nullptr, false, false}};
        b.text = c.b;
        b.spans = {{c.b, nullptr, false, false}};
        auto spans = blocks::join({&a, &b});
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].text, c.joined);
    }
}

TEST(PdfBlocks, StyleRanking) {
    auto line = [](float size, size_t chars) {
        Line l;
        l.size = size;
        l.text = std::string(chars, 'x');
        return l;
    };
    Style st = Style::of({line(10, 600), line(20, 12)});
    ASSERT_EQ(st.heading_sizes.size(), 1u);
    EXPECT_EQ(st.level_of(20), 1);
    EXPECT_TRUE(Style::of({line(10, 600), line(20, 7)}).heading_sizes.empty());
    EXPECT_TRUE(Style::of({line(10, 10000), line(20, 15)}).heading_sizes.empty());
    EXPECT_TRUE(Style::of({line(10, 600), line(11.2f, 50)}).heading_sizes.empty());  // exactly 1.12x
    EXPECT_FLOAT_EQ(Style::of({line(10, 50), line(10.5f, 50)}).body_size, 10);      // one entry
    EXPECT_FLOAT_EQ(Style::of({line(10, 50), line(12, 50)}).body_size, 12);         // tie: later wins
    std::vector<Line> many = {line(10, 1000)};
    for (int k = 0; k < 7; ++k) many.push_back(line(30.0f - 2.0f * k, 20));
    Style seven = Style::of(many);
    EXPECT_EQ(seven.level_of(30 - 2 * 5), 6);
    EXPECT_EQ(seven.level_of(30 - 2 * 6), 6);
}

TEST(PdfBlocks, PageToMarkdown) {
    std::vector<Glyph> gs;
    auto add = [&](std::vector<Glyph> w) { gs.insert(gs.end(), w.begin(), w.end()); };
    add(word("Introduction to things", 72, 700, 20));
    std::string body = "Body text that goes on and on to fill the column width nicely.";
    for (int i = 0; i < 11; ++i) add(word(body, 72, 660 - 12.0f * i));
    add(word("End.", 72, 660 - 12.0f * 11));  // a short last line ends the paragraph
    add(word("Bold heading", 72, 660 - 12.0f * 12, 10, true));  // inside the body's band
    add(word(body, 72, 660 - 12.0f * 13));
    add(word("1. one item", 72, 460));
    // Ragged cells: the cell columns do not read as text columns, so the rows stay one table.
    add(word("alpha", 72, 400));
    add(word("b1", 200, 400));
    add(word("a2", 72, 388));
    add(word("b2", 200, 388));
    add(word("a3", 72, 376));
    add(word("b3", 200, 376));
    auto regions = regions::split(gs);
    std::vector<Line> all;
    for (auto& r : regions) all.insert(all.end(), r.begin(), r.end());
    Style st = Style::of(all);
    std::vector<Item> items;
    for (auto& r : regions)
        for (auto& b : blocks::build(r, st)) items.push_back(Item{std::move(b)});
    std::string md = markdown::page(items);
    EXPECT_EQ(md.rfind("# Introduction to things\n\n", 0), 0u) << md;
    EXPECT_NE(md.find("1. one item"), std::string::npos) << md;
    EXPECT_NE(md.find("## Bold heading"), std::string::npos) << md;
    EXPECT_NE(md.find("| alpha | b1 |\n|---|---|\n| a2 | b2 |\n| a3 | b3 |"), std::string::npos) << md;
}

TEST(PdfMarkdown, Emphasis) {
    auto link = std::make_shared<const std::string>("http://x/(y)");
    struct Case {
        std::vector<Span> spans;
        std::string md;
    } cases[] = {
        {{{"a ", nullptr, false, false}, {"abc", nullptr, true, false}}, "a **abc**"},
        {{{"a ", nullptr, false, false}, {"ab", nullptr, true, false}}, "a ab"},
        {{{"x ", nullptr, false, true}, {"y", nullptr, false, false}}, "x y"},
        {{{"x", nullptr, false, true}, {"  ", nullptr, false, false}, {"y", nullptr, false, true}}, "*x y*"},
        {{{"text", link, true, false}}, "[**text**](http://x/\\(y\\))"},
        {{{"  ", link, false, false}}, ""},
        {{{"bi", nullptr, true, true}, {"x", nullptr, true, true}}, "*bix*"},
    };
    for (const Case& c : cases) EXPECT_EQ(markdown::emphasised(c.spans), c.md);
    EXPECT_EQ(markdown::table({{"a", "b"}, {"c", "d", "e"}}), "| a | b |  |\n|---|---|---|\n| c | d | e |");
    EXPECT_EQ(markdown::table({{"a"}}), "| a |\n|---|");
    // A cell's text is literal: what would read as markup there is escaped.
    EXPECT_EQ(markdown::table({{"Item", "Note"}, {"**Multiple", "a|b `c`"}}),
              "| Item | Note |\n|---|---|\n| \\*\\*Multiple | a\\|b \\`c\\` |");
    Block h;
    h.kind = Block::Kind::Heading;
    h.level = 6;
    h.spans = {{" T ", nullptr, false, false}};
    Block blank;
    blank.kind = Block::Kind::ListItem;
    blank.marker = "-";
    blank.spans = {{"  ", nullptr, false, false}};
    EXPECT_EQ(markdown::page({Item{h}, Item{blank}, Item{std::string("image_p1_1.png")}}),
              "###### T\n\n![](image_p1_1.png)");
}

TEST(PdfAuthorBlock, Normalize) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"| Ann | Bob |\n|---|---|\n| a@x.org | b@y.org |\n", "Ann, a@x.org\nBob, b@y.org"},
        {"| Ann | Bob | Cy |\n|---|---|---|\n| a@x.org | b | c |", "| Ann | Bob | Cy |\n|---|---|---|\n| a@x.org | b | c |"},
        {"| Ann | Bob |\n|---|---|\n| a@x.org | b |", "Ann, a@x.org\nBob, b"},
        {"| a | b |\n|---|---|\n| @x.org | b@.org |", "| a | b |\n|---|---|\n| @x.org | b@.org |"},
        {"no table | here\r\n", "no table | here\r\n"},
        {"| only |\n|---|\n", "| only |\n|---|\n"},
        // Aligned delimiter cells; more than five rows are no contact block.
        {"| Ann | Bob |\n|:--|--:|\n| a@x.org | b@y.org |", "Ann, a@x.org\nBob, b@y.org"},
        {"| A | B |\n|---|---|\n| a@x.org | b@y.org |\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n| 7 | 8 |",
         "| A | B |\n|---|---|\n| a@x.org | b@y.org |\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n| 7 | 8 |"},
    };
    for (const Case& c : cases) EXPECT_EQ(author_block::normalize(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brevora::pdf

namespace brevora::pdf {
namespace {

Line seg_line(std::vector<std::pair<float, std::string>> segs) {
    std::vector<std::tuple<float, float, std::string>> pieces;
    for (auto& [x, t] : segs) pieces.emplace_back(x, x + 10, t);
    return testing::line_of(pieces);
}

TEST(PdfBlocks, TableCellsGoToTheNearestColumn) {
    std::vector<Line> ls = {seg_line({{0, "h1"}, {100, "h2"}}), seg_line({{0, "a"}, {100, "b"}}),
                            seg_line({{0, "c"}, {50, "tie"}, {130, "near"}})};
    auto bs = blocks::build(ls, Style{});
    ASSERT_EQ(bs.size(), 1u);
    ASSERT_EQ(bs[0].kind, Block::Kind::Table);
    EXPECT_EQ(bs[0].rows[2], (std::vector<std::string>{"c tie", "near"}));
    // A single such line is no table; starts that never repeat give no columns.
    EXPECT_EQ(blocks::build({seg_line({{0, "x"}, {100, "y"}})}, Style{})[0].kind, Block::Kind::Paragraph);
    auto lone = blocks::build({seg_line({{0, "x"}, {100, "y"}}), seg_line({{300, "z"}, {500, "w"}})}, Style{});
    EXPECT_NE(lone[0].kind, Block::Kind::Table);
}

TEST(PdfBlocks, AColumnOfListMarkersIsAList) {
    struct Case {
        std::vector<Line> lines;
        std::vector<std::string> items;  // the list items written, or empty for a table
    } cases[] = {
        {{seg_line({{0, "\u2022"}, {20, "Installed cmake"}}), seg_line({{0, "\u2022"}, {20, "Installed gcc"}}),
          seg_line({{30, "\u25e6"}, {50, "nested"}})},
         {"- Installed cmake", "- Installed gcc", "- nested"}},
        {{seg_line({{0, "1."}, {20, "Configure"}}), seg_line({{0, "2."}, {20, "Build"}})}, {"1. Configure", "2. Build"}},
        // A column of numbers without a period, or one line without a marker, keeps the table.
        {{seg_line({{0, "1"}, {20, "Configure"}}), seg_line({{0, "2"}, {20, "Build"}})}, {}},
        {{seg_line({{0, "\u2022"}, {20, "a"}}), seg_line({{0, "Total"}, {20, "b"}})}, {}},
    };
    for (const Case& c : cases) {
        auto bs = blocks::build(c.lines, Style{});
        if (c.items.empty()) {
            ASSERT_EQ(bs.size(), 1u);
            EXPECT_EQ(bs[0].kind, Block::Kind::Table);
            continue;
        }
        std::vector<Item> items;
        for (auto& b : bs) {
            EXPECT_EQ(b.kind, Block::Kind::ListItem);
            items.push_back(Item{std::move(b)});
        }
        std::string want;
        for (const auto& it : c.items) want += (want.empty() ? "" : "\n\n") + it;
        EXPECT_EQ(markdown::page(items), want);
    }
}

TEST(PdfRegions, AColumnOfListMarkersStaysWithItsText) {
    // Markers in small type with a wide gap before the text: the gap is no gutter between columns.
    std::vector<Glyph> gs;
    auto add = [&](std::vector<Glyph> w) { gs.insert(gs.end(), w.begin(), w.end()); };
    add(word("1.", 72, 700, 6));
    add(word("Keep the build directory", 86, 700, 6));
    add(word("2.", 72, 692, 6));
    add(word("Clear the cache weekly", 86, 692, 6));
    auto regions = regions::split(gs);
    ASSERT_EQ(regions.size(), 1u);
    ASSERT_EQ(regions[0].size(), 2u);
    EXPECT_EQ(regions[0][0].text, "1. Keep the build directory");
    // Two columns of running text still divide.
    std::vector<Glyph> cols;
    for (int i = 0; i < 3; ++i) {
        auto l = word("left column text", 72, 700 - 12.0f * i);
        auto r = word("right column txt", 200, 700 - 12.0f * i);
        cols.insert(cols.end(), l.begin(), l.end());
        cols.insert(cols.end(), r.begin(), r.end());
    }
    EXPECT_EQ(regions::split(cols).size(), 2u);
    auto two = regions::split(cols);
    ASSERT_EQ(two.size(), 2u);
    // Each column reads as its own glyphs built into lines.
    for (size_t k = 0; k < 2; ++k) {
        std::vector<Glyph> one;
        for (const Glyph& gl : cols)
            if ((gl.x < 150) == (k == 0)) one.push_back(gl);
        auto want = lines::build(one);
        ASSERT_EQ(two[k].size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(two[k][i].text, want[i].text);
            EXPECT_EQ(two[k][i].segments.size(), want[i].segments.size());
            EXPECT_FLOAT_EQ(two[k][i].x0, want[i].x0);
        }
    }
}

// A line of one piece from x0 to x1 on the baseline y.
Line at(float x0, float x1, float y, std::string text) {
    Line l = seg_line({{x0, text}});
    l.segments[0].x1 = l.x1 = x1;
    l.y = y;
    return l;
}

std::string page_of(const std::vector<Line>& ls) {
    std::vector<Item> items;
    for (auto& b : blocks::build(ls, Style{})) items.push_back(Item{std::move(b)});
    return markdown::page(items);
}

// A paragraph whose first line stands further out than the rest (a description list's entry, a
// list item's text under its marker, lines beside margin notes) stays one block and its broken
// words are mended; a deeper line after a short one, or two short deeper lines (an indented
// block), still start anew.
TEST(PdfBlocks, HangingIndentKeepsItsParagraph) {
    struct Case {
        std::vector<Line> lines;
        const char* md;
    } cases[] = {
        {{at(0, 300, 100, "--normalize Rewrite every line into its nor-"), at(60, 300, 88, "mal form before comparing,"),
          at(60, 200, 76, "then compare."), at(0, 300, 64, "--width=N Wrap the report at N col-"),
          at(60, 150, 52, "umns.")},
         "--normalize Rewrite every line into its normal form before comparing, then compare.\n\n"
         "--width=N Wrap the report at N columns."},
        {{at(0, 300, 100, "1. The first item runs the whole width of"), at(20, 150, 88, "the column and ends.")},
         "1. The first item runs the whole width of the column and ends."},
        {{at(0, 300, 100, "A full line of text that ends the paragraph:"), at(40, 120, 88, "code line one"),
          at(40, 110, 76, "code line two")},
         "A full line of text that ends the paragraph:\n\ncode line one\n\ncode line two"},
        {{at(0, 80, 100, "--quiet"), at(60, 300, 88, "Print nothing but the summary.")},
         "--quiet\n\nPrint nothing but the summary."},
        // Margin notes beside the first two lines, then the paragraph's body.
        {{at(-60, 300, 100, "firstlinenum By default every fifth line is"),
          at(-80, 300, 88, "linenumincrement numbered; both can be"),
          at(0, 300, 76, "changed with the two commands below, which"), at(0, 200, 64, "set them.")},
         "firstlinenum By default every fifth line is linenumincrement numbered; both can be changed with the two "
         "commands below, which set them."},
        // A broken word holds its lines together after a short line too.
        {{at(0, 300, 112, "A paragraph that runs the whole width and"), at(0, 200, 100, "a short line with a bro-"),
          at(0, 300, 88, "ken word")},
         "A paragraph that runs the whole width and a short line with a broken word"},
    };
    for (const Case& c : cases) EXPECT_EQ(page_of(c.lines), c.md);
}

Line bold_at(float x0, float x1, float y, std::string text) {
    Line l = at(x0, x1, y, std::move(text));
    l.spans[0].bold = true;
    return l;
}

// A paragraph ends where a new block starts: paragraph spacing beyond the line pitch, an indent, a
// marker, a change of weight, or a short line the next line's first word would have finished.
// A line that ends short only because the next word did not fit runs on.
TEST(PdfBlocks, ParagraphsEndWhereANewBlockStarts) {
    const std::string full = "A line of body text that runs to the right edge";
    struct Case {
        const char* what;
        std::vector<Line> lines;
        const char* md;
    } cases[] = {
        {"ragged lines end short before words too long for the room",
         {at(0, 300, 100, full), at(0, 240, 88, "and then this one stops well short before"),
          at(0, 290, 76, "extraordinarily long words push on to the"), at(0, 150, 64, "last line.")},
         "A line of body text that runs to the right edge and then this one stops well short before "
         "extraordinarily long words push on to the last line."},
        {"a short line the next first word would have finished",
         {at(0, 300, 100, full), at(0, 120, 88, "ends here."), at(0, 300, 76, "A new paragraph at the left edge")},
         "A line of body text that runs to the right edge ends here.\n\nA new paragraph at the left edge"},
        {"spacing beyond the line pitch after a full line",
         {at(0, 300, 100, full), at(0, 300, 88, full), at(0, 300, 76, full), at(0, 300, 56, full),
          at(0, 300, 44, full)},
         "A line of body text that runs to the right edge A line of body text that runs to the right edge A line of "
         "body text that runs to the right edge\n\nA line of body text that runs to the right edge A line of body "
         "text that runs to the right edge"},
        {"first lines indented, no spacing",
         {at(15, 300, 100, full), at(0, 300, 88, full), at(0, 296, 76, "the end of the first paragraph is full"),
          at(15, 300, 64, "Second"), at(0, 300, 52, "paragraph")},
         "A line of body text that runs to the right edge A line of body text that runs to the right edge the end "
         "of the first paragraph is full\n\nSecond paragraph"},
        {"a bold heading of two lines over its text",
         {bold_at(0, 300, 100, "How the blocks and the lines of one page are"), bold_at(0, 80, 88, "ordered"),
          at(0, 300, 76, full), at(0, 200, 64, "and stops.")},
         "# How the blocks and the lines of one page are ordered\n\n"
         "A line of body text that runs to the right edge and stops."},
        {"lines typed with a hyphen are a list, a page number between hyphens is not",
         {at(0, 300, 100, "Shopping list for the week:"), at(0, 200, 88, "- apples from the market"),
          at(0, 150, 76, "- fresh milk"), at(140, 160, 40, "- 2 -")},
         "Shopping list for the week:\n\n- apples from the market\n\n- fresh milk\n\n\\- 2 -"},
    };
    for (const Case& c : cases) EXPECT_EQ(page_of(c.lines), c.md) << c.what;
}

Line row_at(float y, std::vector<std::pair<float, std::string>> cells) {
    Line l = seg_line(std::move(cells));
    l.y = y;
    return l;
}

// A row whose cells wrap stays one row, each wrapped line joined in its cell (a broken word mended),
// the last row's too; a line under the table at its first column, or a row with empty cells set at
// the rows' own spacing, is not taken for a wrapped line.
TEST(PdfBlocks, WrappedCellsStayInTheirRow) {
    std::vector<Line> ls = {
        row_at(100, {{0, "Fruit"}, {80, "Crates"}, {160, "Note"}}),
        row_at(87, {{0, "Apples from the"}, {80, "12"}, {160, "Picked"}}),
        row_at(78, {{0, "orchard"}}),
        row_at(65, {{0, "Pears"}, {80, "7"}, {160, "Still firm, keep them cool un-"}}),
        row_at(56, {{160, "til Friday"}}),
        row_at(43, {{0, "Plums"}, {160, "Ripe"}}),
        row_at(30, {{0, "Figs"}, {80, "2"}, {160, "Dried"}}),
        row_at(21, {{160, "and sweet"}}),
        row_at(12, {{0, "Sold by the crate."}}),
    };
    auto bs = blocks::build(ls, Style{});
    ASSERT_EQ(bs.size(), 2u);
    ASSERT_EQ(bs[0].kind, Block::Kind::Table);
    using Row = std::vector<std::string>;
    EXPECT_EQ(bs[0].rows, (std::vector<Row>{{"Fruit", "Crates", "Note"},
                                            {"Apples from the orchard", "12", "Picked"},
                                            {"Pears", "7", "Still firm, keep them cool until Friday"},
                                            {"Plums", "", "Ripe"},
                                            {"Figs", "2", "Dried and sweet"}}));
    EXPECT_EQ(bs[1].kind, Block::Kind::Paragraph);
    // Evenly spaced lines give no spacing to tell a wrapped line by: each line is its own row.
    std::vector<Line> even = {row_at(100, {{0, "a"}, {80, "b"}}), row_at(88, {{0, "c"}, {80, "d"}}),
                              row_at(76, {{80, "e"}}), row_at(64, {{0, "f"}, {80, "g"}})};
    auto eb = blocks::build(even, Style{});
    ASSERT_EQ(eb[0].kind, Block::Kind::Table);
    EXPECT_EQ(eb[0].rows.size(), 2u);
}


// Ragged lines of one column: each line its words, ending where its own width puts it.
std::vector<Glyph> ragged_column(float x, const std::vector<std::string>& lines, float size = 9) {
    std::vector<Glyph> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto w = word(lines[i], x, 700 - 11.0f * static_cast<float>(i), size);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

const std::vector<std::string> RAGGED = {
    "You must file this return if you were engaged",  // full
    "in a trade or business during the year,",
    "when you had no income from that trade",
    "or when your income is exempt from tax",
    "under a treaty or any section of the code.",
    "file late, you may pay interest.",
};

// Columns of running text set ragged right share one baseline grid: each is a region of its own,
// read one after the other. Short pieces set on the lines of a column are cells beside it (names
// beside their descriptions) and keep the band whole, as do the narrow pieces of a code listing.
TEST(PdfRegions, RaggedColumnsOfProseDivide) {
    std::vector<Glyph> page = ragged_column(72, RAGGED);
    for (float x : {300.0f, 528.0f}) {
        auto c = ragged_column(x, RAGGED);
        page.insert(page.end(), c.begin(), c.end());
    }
    auto regions = regions::split(page);
    ASSERT_EQ(regions.size(), 3u);
    for (const auto& r : regions) {
        ASSERT_EQ(r.size(), RAGGED.size());
        EXPECT_EQ(r[0].text, RAGGED[0]);
        EXPECT_EQ(r[5].text, RAGGED[5]);
    }
    // Names beside their descriptions, on the first line of one and centred on two lines of the
    // other.
    std::vector<Glyph> listed = ragged_column(160, RAGGED);
    for (float i : {0.0f, 3.5f}) {
        auto n = word(i == 0 ? "who" : "when", 72, 700 - 11.0f * i, 9);
        listed.insert(listed.end(), n.begin(), n.end());
    }
    EXPECT_EQ(regions::split(listed).size(), 1u);
    // A figure's labels beside a column, on lines of their own, part from it (each a band).
    std::vector<Glyph> figure = ragged_column(72, RAGGED);
    for (int i = 0; i < 3; ++i) {
        auto n = word("label", 320, 693 - 17.0f * static_cast<float>(i), 9);
        figure.insert(figure.end(), n.begin(), n.end());
    }
    auto fr = regions::split(figure);
    ASSERT_EQ(fr.size(), 4u);
    EXPECT_EQ(fr[0].size(), RAGGED.size());
    EXPECT_EQ(fr[1][0].text, "label");
    // Narrow code beside its comments is no pair of columns.
    std::vector<Glyph> code;
    const char* calls[] = {"(d0 <- d[, FALSE])", "(d.0 <- d[FALSE, ])", "(d00 <- d0[FALSE, ])"};
    const char* notes[] = {"# data frame with 0 columns and 10 rows", "# <0 rows> data frame (3 named cols)",
                           "# data frame with 0 columns and 0 rows"};
    for (int i = 0; i < 3; ++i) {
        auto l = word(calls[i], 72, 700 - 11.0f * static_cast<float>(i), 9);
        auto r = word(notes[i], 200, 700 - 11.0f * static_cast<float>(i), 9);
        code.insert(code.end(), l.begin(), l.end());
        code.insert(code.end(), r.begin(), r.end());
    }
    EXPECT_EQ(regions::split(code).size(), 1u);
}

// Where two columns of running text part a page, the gutter parts the band above or below them too:
// a table in one column beside a figure in the other is no one table. The figure's labels set on
// the table's baselines would make it one.
TEST(PdfRegions, ThePageGutterPartsATableFromAFigure) {
    auto page = [](float label_y) {
        std::vector<Glyph> gs = ragged_column(72, RAGGED);
        auto right = ragged_column(300, RAGGED);
        gs.insert(gs.end(), right.begin(), right.end());
        const char* names[] = {"Katrina", "Longwang", "Gamma"};
        for (int i = 0; i < 3; ++i) {
            float y = 600 - 12.0f * static_cast<float>(i);
            for (auto [x, t] : {std::pair{72.0f, "2005-09-23"}, std::pair{140.0f, names[i]}}) {
                auto w = word(t, x, y, 9);
                gs.insert(gs.end(), w.begin(), w.end());
            }
            auto l = word("headed", 320, label_y - 12.0f * static_cast<float>(i), 9);
            gs.insert(gs.end(), l.begin(), l.end());
        }
        return regions::split(gs);
    };
    auto parted = page(598);
    ASSERT_EQ(parted.size(), 4u);
    EXPECT_EQ(parted[2].size(), 3u);
    EXPECT_EQ(parted[2][0].segments.size(), 2u);
    EXPECT_EQ(parted[3][0].text, "headed");
    auto table = page(600);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[2][0].segments.size(), 3u);
}

// A label of one line beside a table leaves the band no blocks that stand apart (a block holds two
// lines): only the gutter the columns above it find parts it, in a second look at the page. Without
// the columns the label is a line among the table's rows.
TEST(PdfRegions, ThePageGutterPartsALoneLabelFromATable) {
    auto page = [](bool columns) {
        std::vector<Glyph> gs;
        if (columns) {
            gs = ragged_column(72, RAGGED);
            auto right = ragged_column(300, RAGGED);
            gs.insert(gs.end(), right.begin(), right.end());
        }
        const char* names[] = {"Katrina", "Longwang", "Gamma"};
        for (int i = 0; i < 3; ++i) {
            float y = 600 - 12.0f * static_cast<float>(i);
            for (auto [x, t] : {std::pair{72.0f, "2005-09-23"}, std::pair{140.0f, names[i]}}) {
                auto w = word(t, x, y, 9);
                gs.insert(gs.end(), w.begin(), w.end());
            }
        }
        auto l = word("headed", 320, 594, 9);
        gs.insert(gs.end(), l.begin(), l.end());
        return regions::split(gs);
    };
    auto parted = page(true);
    ASSERT_EQ(parted.size(), 4u);
    EXPECT_EQ(parted[2].size(), 3u);
    EXPECT_EQ(parted[2][0].segments.size(), 2u);
    ASSERT_EQ(parted[3].size(), 1u);
    EXPECT_EQ(parted[3][0].text, "headed");
    auto alone = page(false);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].size(), 4u);  // the label a line among the rows
}

// A spreadsheet pads each cell with blanks that run on over the next cell: the blanks decide no
// cell's extent, so the cells stay pieces of their own with their text whole; blanks inside a
// piece of text still bridge its gaps.
TEST(PdfLines, BlanksPaddingACellDecideNoExtent) {
    std::vector<Glyph> row;
    uint32_t run = 0;
    for (auto [x, text] : {std::pair{72.0f, "06/22/2015"}, std::pair{160.0f, "03/25/2016"}}) {
        auto w = word(std::string(text) + std::string(20, ' '), x, 700);
        for (Glyph& gl : w) gl.run = run;
        ++run;
        row.insert(row.end(), w.begin(), w.end());
    }
    auto ls = lines::build(row);
    ASSERT_EQ(ls.size(), 1u);
    ASSERT_EQ(ls[0].segments.size(), 2u);
    EXPECT_EQ(unicode::trim(ls[0].segments[0].text), "06/22/2015");
    EXPECT_EQ(unicode::trim(ls[0].segments[1].text), "03/25/2016");
    EXPECT_FLOAT_EQ(ls[0].segments[0].x1, 122);
    EXPECT_FLOAT_EQ(ls[0].x1, 210);
    EXPECT_EQ(ls[0].text.find("0 3"), std::string::npos) << ls[0].text;
    // Blanks within one run keep a code line's spacing one piece.
    auto code = lines::build(word("int   x;     // n", 72, 700));
    EXPECT_EQ(code[0].segments.size(), 1u);
}

// Only text that can stand as a heading becomes one: not figures only, not over fourteen words,
// not a piece of a sentence; what fails is a paragraph.
TEST(PdfBlocks, HeadingsHoldNoFiguresOrPiecesOfSentences) {
    Style st;
    st.body_size = 8;
    st.heading_sizes = {10};
    struct Case {
        std::string text;
        bool heading;
    };
    for (const Case& c : std::vector<Case>{
             {"Filing instructions", true},
             {"2.1 Who must file", true},
             {"!", false},
             {"____", false},
             {"T", false},
             {"1,713 1,720 1,728 1,735", false},
             {"14,000", false},
             {"2023-03-06", false},
             {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen", false},
             {"Who must file, when it is due, what to attach and where to send", true},
             {"and the rest of the sentence", false},
             {"Income from a trade or business,", false},
         }) {
        auto bs = blocks::build({at(72, 300, 700, c.text)}, st);
        ASSERT_EQ(bs.size(), 1u) << c.text;
        EXPECT_EQ(bs[0].kind == Block::Kind::Heading, c.heading) << c.text;
    }
    // Two lines in the larger size that run on to a full stop are a paragraph; a title of two
    // lines is a heading.
    auto two = [&](const std::string& a, const std::string& b) {
        auto bs = blocks::build({at(72, 300, 700, a), at(72, 200, 688, b)}, st);
        return bs.size() == 1 && bs[0].kind == Block::Kind::Heading;
    };
    EXPECT_FALSE(two("Attach the statement to your return", "and keep a copy."));
    EXPECT_TRUE(two("Expatriation After June 3, 2004, and", "Before June 17, 2008"));
}

}  // namespace
}  // namespace brevora::pdf

namespace brevora::pdf {
namespace {

std::vector<Glyph> text_at(const std::string& s, float x, float y) {
    std::vector<Glyph> out;
    for (char c : s) {
        Glyph r;
        r.text = std::string(1, c);
        r.x = x;
        r.y = y;
        r.size = 10;
        r.advance = 5;
        out.push_back(r);
        x += 5;
    }
    return out;
}

// The interpreter keeps the lines a page strokes along an axis and the thin rectangles it fills,
// in page space; clipping paths, diagonals, curves and broad fills are no rules.
TEST(PdfRules, PaintedLinesAlongAnAxis) {
    PageContent pc;
    Extractor ex;
    ex.run_page("0.1 w 10 10 m 110 10 l S\n"          // stroked horizontal
                "20 5 0.5 50 re f\n"                   // thin filled rectangle: vertical
                "0 0 612 792 re f\n"                   // a page's background
                "10 10 m 50 50 l S\n"                  // a diagonal
                "5 5 100 100 re W n 0 0 m 100 0 l n\n"  // a clip, then a path never painted
                "0 0 m 10 10 20 10 30 0 c S\n"         // a curve
                "q 2 0 0 2 100 100 cm 0 0 m 10 0 l S 0 0 5 5 re S Q\n",
                Obj{}, Matrix{}, pc);
    std::vector<std::array<float, 4>> got;
    for (const Rule& r : pc.rules) got.push_back({r.x0, r.y0, r.x1, r.y1});
    std::vector<std::array<float, 4>> want = {
        {10, 10, 110, 10}, {20.25f, 5, 20.25f, 55}, {100, 100, 120, 100},
        // the stroked rectangle's four sides
        {100, 100, 110, 100}, {110, 100, 110, 110}, {100, 110, 110, 110}, {100, 100, 100, 110},
    };
    EXPECT_EQ(got, want);
}

// A framed grid of rules: each cell reads the lines inside it, in order, however many; a missing
// inner edge joins cells; a narrow column beside a wrapped cell keeps its own text.
TEST(PdfRuled, CellsAreWhereTheRulesPartThem) {
    auto grid = [](std::vector<float> xs, std::vector<float> ys) {
        std::vector<Rule> rules;
        for (float y : ys) rules.push_back({xs.front(), y, xs.back(), y});
        for (float x : xs) rules.push_back({x, ys.back(), x, ys.front()});
        return rules;
    };
    auto add = [](std::vector<Glyph>& gs, const std::string& s, float x, float y) {
        auto w = text_at(s, x, y);
        gs.insert(gs.end(), w.begin(), w.end());
    };
    auto placed = [&](std::vector<std::tuple<std::string, float, float>> items) {
        std::vector<Glyph> gs;
        for (const auto& [s, x, y] : items) add(gs, s, x, y);
        return gs;
    };
    // Three columns, two rows; the middle cell of the second row holds three lines, the cells on
    // each side two, set so the lines of neighbouring cells do not share baselines.
    std::vector<Glyph> gs = placed({
        {"Name", 105, 285}, {"Notes", 205, 285}, {"Size", 305, 285}, {"Oak", 105, 260}, {"chair", 105, 248},
        {"first", 205, 262}, {"second", 205, 250}, {"third", 205, 238}, {"12", 305, 255}, {"cm", 305, 243},
        {"Below", 100, 150}
    });
    auto tables = ruled::take(gs, grid({100, 200, 300, 400}, {300, 275, 230}));
    ASSERT_EQ(tables.size(), 1u);
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(tables[0].rows, (Rows{{"Name", "Notes", "Size"}, {"Oak chair", "first second third", "12 cm"}}));
    EXPECT_FLOAT_EQ(tables[0].top, 300);
    EXPECT_EQ(tables[0].line_counts.size(), 10u);
    ASSERT_EQ(gs.size(), 5u);  // the text outside the grid stays on the page
    EXPECT_EQ(gs[0].text, "B");

    // The second row's first inner edge is not drawn: its first two cells are one.
    std::vector<Glyph> joined = placed({
        {"A", 105, 285}, {"B", 205, 285}, {"C", 305, 285}, {"a wide cell", 105, 255}, {"c", 305, 255}
    });
    std::vector<Rule> rules = grid({100, 200, 300, 400}, {300, 275, 230});
    std::erase_if(rules, [](const Rule& r) { return !r.horizontal() && r.x0 == 200; });
    rules.push_back({200, 275, 200, 300});
    tables = ruled::take(joined, rules);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows, (Rows{{"A", "B", "C"}, {"a wide cell", "", "c"}}));

    // Where no rule parts the body's rows, its lines set beside each other are rows, and a line
    // alone goes on with the row above: two lines so set in a grid of a head and a body only, four
    // in a grid of more ruled rows. Three lines beside each other there are one cell's lines.
    struct Body {
        int lines;
        std::vector<float> ys;
        Rows want;
    };
    for (const Body& c : std::vector<Body>{
             {2, {300, 275, 150}, {{"Name", "Default"}, {"name0", "value0 more"}, {"name1", "value1"}}},
             {4, {300, 275, 150, 120}, {{"Name", "Default"}, {"name0", "value0 more"}, {"name1", "value1"},
                                        {"name2", "value2"}, {"name3", "value3"}, {"end", "x"}}},
             {3, {300, 275, 150, 120}, {{"Name", "Default"}, {"name0 name1 name2", "value0 more value1 value2"},
                                        {"end", "x"}}},
         }) {
        std::vector<Glyph> plain =
            placed({{"Name", 105, 285}, {"Default", 205, 285}, {"end", 105, 130}, {"x", 205, 130}});
        for (int r = 0; r < c.lines; ++r) {
            add(plain, "name" + std::to_string(r), 105, 260 - 24.0f * r);
            add(plain, "value" + std::to_string(r), 205, 260 - 24.0f * r);
        }
        add(plain, "more", 205, 248);
        tables = ruled::take(plain, grid({100, 200, 300}, c.ys));
        ASSERT_EQ(tables.size(), 1u) << c.lines;
        EXPECT_EQ(tables[0].rows, c.want) << c.lines;
    }

    // A description wrapped close to a narrow quantity column.
    std::vector<Glyph> items = placed({
        {"Description", 102, 285}, {"Qty", 172, 285}, {"Firewood by", 102, 262}, {"12", 172, 262},
        {"the farmhouse", 102, 250}
    });
    tables = ruled::take(items, grid({100, 170, 190}, {300, 275, 240}));
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows, (Rows{{"Description", "Qty"}, {"Firewood by the farmhouse", "12"}}));
}

// Rules that frame no table leave the glyphs to the page: a box round a paragraph (one column), a
// grid with text in one row only, rules that are not framed, and a chart's empty grid.
TEST(PdfRuled, NoTableWithoutFramedCellsOfText) {
    auto lines = [](std::vector<std::array<float, 4>> ls) {
        std::vector<Rule> rules;
        for (auto& l : ls) rules.push_back({l[0], l[1], l[2], l[3]});
        return rules;
    };
    std::vector<Glyph> text = text_at("Some words", 105, 285);
    auto more = text_at("More words", 105, 255);
    text.insert(text.end(), more.begin(), more.end());
    auto right = text_at("Beside", 205, 285);
    text.insert(text.end(), right.begin(), right.end());
    struct Case {
        const char* what;
        std::vector<Rule> rules;
    };
    for (const Case& c : std::vector<Case>{
             {"one column", lines({{100, 300, 300, 300}, {100, 275, 300, 275}, {100, 230, 300, 230},
                                   {100, 230, 100, 300}, {300, 230, 300, 300}})},
             {"text in one row", lines({{100, 300, 300, 300}, {100, 240, 300, 240}, {100, 200, 300, 200},
                                        {100, 200, 100, 300}, {200, 200, 200, 300}, {300, 200, 300, 300}})},
             {"no frame", lines({{100, 275, 300, 275}, {100, 250, 300, 250}, {100, 230, 300, 230},
                                 {150, 220, 150, 310}, {200, 220, 200, 310}, {250, 220, 250, 310}})},
             {"empty grid", lines({{500, 300, 600, 300}, {500, 250, 600, 250}, {500, 200, 600, 200},
                                   {500, 200, 500, 300}, {550, 200, 550, 300}, {600, 200, 600, 300}})},
         }) {
        std::vector<Glyph> gs = text;
        EXPECT_TRUE(ruled::take(gs, c.rules).empty()) << c.what;
        EXPECT_EQ(gs.size(), text.size()) << c.what;
    }
    // A chart's label set over its grid: the string runs on across a drawn edge, or a glyph sits
    // astride one.
    auto grid = lines({{100, 300, 300, 300}, {100, 275, 300, 275}, {100, 230, 300, 230},
                       {100, 230, 100, 300}, {200, 230, 200, 300}, {300, 230, 300, 300}});
    for (float x : {180.0f, 178.0f}) {
        std::vector<Glyph> gs = text;
        auto label = text_at("across the grid", x, 255);
        gs.insert(gs.end(), label.begin(), label.end());
        EXPECT_TRUE(ruled::take(gs, grid).empty()) << x;
    }
    std::vector<Glyph> gs = text;
    auto below = text_at("Below", 205, 255);
    gs.insert(gs.end(), below.begin(), below.end());
    // Text on the grid's lines just beside it: the rules frame part of a table only.
    std::vector<Glyph> names = gs;
    for (float y : {285.0f, 255.0f}) {
        auto name = text_at("Row", 80, y);
        names.insert(names.end(), name.begin(), name.end());
    }
    EXPECT_TRUE(ruled::take(names, grid).empty());
    EXPECT_EQ(ruled::take(gs, grid).size(), 1u);  // the same grid without label or names is a table
    // The same text in a larger grid of boxes, most of them empty (a figure).
    std::vector<Rule> boxes;
    for (float y : {300.0f, 270.0f, 240.0f, 210.0f, 180.0f}) boxes.push_back({100, y, 500, y});
    for (float x : {100.0f, 200.0f, 300.0f, 400.0f, 500.0f}) boxes.push_back({x, 180, x, 300});
    EXPECT_TRUE(ruled::take(gs, boxes).empty());
}

// Regions packed while a document's other pages are read come back as they were: texts, spans
// with their styles and links, segments and their places, lines that read right to left (whose
// pieces are no runs of the line's text), empty lines and regions.
TEST(PdfRegions, PackedRegionsComeBackWhole) {
    auto link = std::make_shared<const std::string>("http://x");
    std::vector<Glyph> styled = word("Bold", 0, 700, 10, true);
    for (Glyph p : word("and a link", 40, 700)) {
        p.link = link;
        styled.push_back(p);
    }
    for (const Glyph& p : word("apart", 200, 700)) styled.push_back(p);
    std::vector<Glyph> rtl;
    float x = 0;
    for (const char* ch : {"\u05dd", "\u05d5", "\u05dc", "\u05e9"}) {
        rtl.push_back(g(ch, x, 600));
        x += 5;
    }
    for (const char* ch : {"\u05dd", "\u05dc", "\u05d5", "\u05e2"}) {
        rtl.push_back(g(ch, x + 100, 600));
        x += 5;
    }
    std::vector<regions::Region> regions = {lines::build(styled), {}, lines::build(rtl), lines::build(word("x", 0, 500))};
    Line odd;  // a line whose pieces stand nowhere in its text
    odd.text = "whole";
    odd.spans = {{"other", nullptr, false, true}, {"", link, true, false}};
    odd.segments = {{"", 1, 2}, {"elsewhere", 3, 4}};
    odd.direction = 2;
    regions[1].push_back(odd);
    regions[1].push_back(Line{});

    auto back = regions::Packed(regions).unpack();
    ASSERT_EQ(back.size(), regions.size());
    for (size_t r = 0; r < regions.size(); ++r) {
        ASSERT_EQ(back[r].size(), regions[r].size()) << r;
        for (size_t k = 0; k < regions[r].size(); ++k) {
            const Line &a = regions[r][k], &b = back[r][k];
            EXPECT_EQ(std::tie(a.text, a.y, a.x0, a.x1, a.size, a.direction),
                      std::tie(b.text, b.y, b.x0, b.x1, b.size, b.direction));
            ASSERT_EQ(a.spans.size(), b.spans.size());
            for (size_t j = 0; j < a.spans.size(); ++j) {
                EXPECT_EQ(std::tie(a.spans[j].text, a.spans[j].bold, a.spans[j].italic),
                          std::tie(b.spans[j].text, b.spans[j].bold, b.spans[j].italic));
                EXPECT_EQ(a.spans[j].link, b.spans[j].link);
            }
            ASSERT_EQ(a.segments.size(), b.segments.size());
            for (size_t j = 0; j < a.segments.size(); ++j)
                EXPECT_EQ(std::tie(a.segments[j].text, a.segments[j].x0, a.segments[j].x1),
                          std::tie(b.segments[j].text, b.segments[j].x0, b.segments[j].x1));
        }
    }
    // The right-to-left line's first segment is read in order and is no run of the line's text.
    ASSERT_EQ(back[2].at(0).segments.size(), 2u);
    EXPECT_EQ(back[2][0].segments[0].text, "\u05e9\u05dc\u05d5\u05dd");
    EXPECT_TRUE(regions::Packed().unpack().empty());
}

}  // namespace
}  // namespace brevora::pdf
