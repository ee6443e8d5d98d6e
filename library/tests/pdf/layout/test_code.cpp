// Code set in a fixed-pitch face: lines that know their pitch, code blocks and their fences.
#include <gtest/gtest.h>

#include "base/core_limits.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/layout/lines.h"
#include "formats/pdf/output/markdown.h"

namespace brevora::pdf {
namespace {

// A line of text at (x, y), one glyph per character of `width`, in a fixed-pitch face or not.
std::vector<Glyph> typed(const std::string& s, float x, float y, bool mono, float size = 10, float width = 6) {
    std::vector<Glyph> out;
    for (char c : s) {
        Glyph g;
        g.text = std::string(1, c);
        g.x = x, g.y = y, g.size = size, g.advance = width, g.mono = mono;
        out.push_back(std::move(g));
        x += width;
    }
    return out;
}

// A fixed-pitch line as the line assembly makes it: its indent drawn as `blanks` spaces from x.
Line code_line(float x, float y, const std::string& text, size_t blanks = 0, float size = 9, float width = 5.4f) {
    Line l;
    l.text = std::string(blanks, ' ') + text;
    l.spans = {{l.text, nullptr, false, false}};
    l.segments = {{l.text, x, x + width * static_cast<float>(l.text.size())}};
    l.x0 = x, l.x1 = x + width * static_cast<float>(l.text.size()), l.y = y, l.size = size;
    l.mono = true, l.char_width = width, l.ink_x0 = x + width * static_cast<float>(blanks);
    return l;
}

Line prose_line(float x0, float x1, float y, const std::string& text, float size = 10) {
    Line l;
    l.text = text;
    l.spans = {{text, nullptr, false, false}};
    l.segments = {{text, x0, x1}};
    l.x0 = x0, l.x1 = x1, l.y = y, l.size = size;
    return l;
}

std::string page_of(const std::vector<Line>& ls, const Style& st) {
    std::vector<Item> items;
    for (auto& b : blocks::build(ls, st)) items.push_back(Item{std::move(b)});
    return markdown::page(items);
}

TEST(PdfCode, LinesKnowTheirPitch) {
    // Blanks drawn before the code are its indent, not where it stands.
    auto all = lines::build(typed("  x = 1", 72, 700, true));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].mono);
    EXPECT_FLOAT_EQ(all[0].char_width, 6);
    EXPECT_FLOAT_EQ(all[0].x0, 72);
    EXPECT_FLOAT_EQ(all[0].ink_x0, 84);
    // One fixed-pitch word in running text leaves the line prose.
    auto mixed = typed("Call ", 72, 680, false);
    for (Glyph& g : typed("area", 102, 680, true)) mixed.push_back(g);
    for (Glyph& g : typed(" with r.", 126, 680, false)) mixed.push_back(g);
    auto prose = lines::build(mixed);
    ASSERT_EQ(prose.size(), 1u);
    EXPECT_FALSE(prose[0].mono);
    EXPECT_EQ(prose[0].char_width, 0);
}

TEST(PdfCode, IndentsBlankLinesAndTheProseAround) {
    Style st;
    st.body_size = 10;
    // The indent is drawn as spaces on one line and as an offset on the next; the code is smaller
    // than the prose, and the prose after it starts at its left edge.
    std::vector<Line> ls = {
        prose_line(72, 520, 720, "The function below computes an area."),
        code_line(72, 700, "def area(r):"),
        code_line(72, 689.5f, "if r < 0:", 4),
        code_line(72 + 8 * 5.4f, 679, "raise ValueError()"),
        code_line(72, 658, "FENCE = \"```\""),
        prose_line(72, 400, 640, "It refuses a negative radius."),
    };
    EXPECT_EQ(page_of(ls, st),
              "The function below computes an area.\n\n"
              "````\ndef area(r):\n    if r < 0:\n        raise ValueError()\n\nFENCE = \"```\"\n````\n\n"
              "It refuses a negative radius.");
}

TEST(PdfCode, WhatIsNoCodeBlock) {
    Style st;
    st.body_size = 10;
    st.heading_sizes = {9};
    // A fixed-pitch line in a heading's size is a heading.
    auto head = blocks::build({code_line(72, 700, "Reference")}, st);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].kind, Block::Kind::Heading);
    // A table set in a fixed-pitch face keeps its cells.
    auto row = [](float y, const char* a, const char* b) {
        Line l = code_line(72, y, a);
        l.segments = {{a, 72, 100}, {b, 300, 330}};
        l.text = std::string(a) + " " + b;
        return l;
    };
    auto table = blocks::build({row(700, "name", "kind"), row(688, "x", "int"), row(676, "y", "str")}, Style{});
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].kind, Block::Kind::Table);
}

TEST(PdfCode, TextSetInAFixedPitchFaceThroughout) {
    Style st;
    st.body_size = 9;
    st.mono_body = true;
    // Running text wraps near the right edge, its first line indented: prose. Below it, after a
    // blank line, lines indented and ragged: code.
    std::vector<Line> ls = {code_line(72, 700, "Section one begins with a line that", 3),
                            code_line(72, 689, "runs on to the right edge of the pa"), code_line(72, 678, "ge."),
                            code_line(72, 656, "main() {"), code_line(72, 645, "return 0;", 4),
                            code_line(72, 634, "}")};
    auto bs = blocks::build(ls, st);
    ASSERT_GE(bs.size(), 2u);
    for (size_t k = 0; k + 1 < bs.size(); ++k) EXPECT_NE(bs[k].kind, Block::Kind::Code);
    EXPECT_EQ(bs.back().kind, Block::Kind::Code);
    EXPECT_EQ(bs.back().spans[0].text, "main() {\n    return 0;\n}");
}

TEST(PdfCode, HostileGeometryStaysBounded) {
    // A character width near nothing and an offset far out: the indent is capped.
    std::vector<Line> ls = {code_line(0, 700, "a", 0, 9, 1e-30f), code_line(1e30f, 690, "b", 0, 9, 1e-30f),
                            code_line(NAN, 680, "c", 0, 9, NAN), code_line(0, 670, "d", 0, 9, INFINITY)};
    auto bs = blocks::build(ls, Style{});
    ASSERT_EQ(bs.size(), 1u);
    ASSERT_EQ(bs[0].kind, Block::Kind::Code);
    const std::string& text = bs[0].spans[0].text;
    EXPECT_LE(text.size(), 4 * (limits::PDF_CODE_INDENT_MAX + 2));
    EXPECT_NE(text.find('a'), std::string::npos);
    EXPECT_NE(text.find('d'), std::string::npos);
}

}  // namespace
}  // namespace brevora::pdf
