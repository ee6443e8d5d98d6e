// Table cells from hand-placed glyphs and lines: pieces cut where runs part, columns read from the
// extents the cells cover.
#include <gtest/gtest.h>

#include <tuple>

#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/layout/lines.h"
#include "formats/pdf/page/content.h"
#include "codecs/unicode.h"
#include "pdf_lines.h"

namespace brevora::pdf {
namespace {

// The glyphs of `s` from x on, one run, 5 units a character at size 10 (a drawn space included).
void draw(std::vector<Glyph>& out, const std::string& s, float x, uint32_t run) {
    for (char c : s) {
        Glyph g;
        g.text = std::string(1, c);
        g.x = x;
        g.size = 10;
        g.advance = 5;
        g.run = run;
        out.push_back(g);
        x += 5;
    }
}

std::vector<std::string> texts(const std::vector<Segment>& ss) {
    std::vector<std::string> out;
    for (const Segment& s : ss) out.emplace_back(unicode::trim(s.text));
    return out;
}

TEST(PdfTables, PiecesPartWhereRunsDo) {
    struct Case {
        const char* what;
        float second_at;  // where the third run starts; the second ends at 225
        uint32_t third_run;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        // A cell drawn on its own three units after a right-aligned figure: closer than a word space.
        {"run after a gap", 228, 3, {"North", "13.50", "Delivered on time"}},
        {"same run", 228, 2, {}},
        {"run touching", 225, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<Glyph> gs;
        draw(gs, "North", 0, 1);
        draw(gs, "13.50", 200, 2);
        draw(gs, "Delivered on time", c.second_at, c.third_run);
        auto ls = lines::build(gs);
        ASSERT_EQ(ls.size(), 1u) << c.what;
        EXPECT_EQ(ls[0].segments.size(), 2u) << c.what;
        EXPECT_EQ(texts(ls[0].pieces), c.pieces) << c.what;
    }
    // A line of one segment keeps no pieces: it is no table's row.
    std::vector<Glyph> one;
    draw(one, "13.50", 0, 1);
    draw(one, "Delivered", 27, 2);
    EXPECT_TRUE(lines::build(one)[0].pieces.empty());
}

Line row(const std::vector<std::tuple<float, float, std::string>>& cells) { return testing::line_of(cells); }

TEST(PdfTables, ColumnsFollowTheCellsExtents) {
    // Figures right-aligned at 140 under a header set flush left at 100, their starts further apart
    // than a start's tolerance; a note column after them.
    std::vector<Line> ls = {
        row({{0, 30, "Item"}, {100, 118, "Qty"}, {150, 170, "Note"}}),
        row({{0, 20, "Pen"}, {135, 140, "3"}, {150, 180, "blue ink"}}),
        row({{0, 25, "Lamp"}, {110, 140, "12,500"}, {150, 175, "desk"}}),
        row({{0, 30, "Chair"}, {125, 140, "240"}, {150, 190, "oak, two"}}),
    };
    auto bs = blocks::build(ls, Style{});
    ASSERT_EQ(bs.size(), 1u);
    ASSERT_EQ(bs[0].kind, Block::Kind::Table);
    EXPECT_EQ(bs[0].rows, (std::vector<std::vector<std::string>>{{"Item", "Qty", "Note"},
                                                                 {"Pen", "3", "blue ink"},
                                                                 {"Lamp", "12,500", "desk"},
                                                                 {"Chair", "240", "oak, two"}}));
    // A heading over two columns crosses the gap between them in a table of four rows or more; the
    // columns stay apart and it is read in the first.
    std::vector<Line> spanned = ls;
    spanned.insert(spanned.begin(), row({{0, 30, "Stock"}, {90, 180, "Counted in May"}}));
    bs = blocks::build(spanned, Style{});
    ASSERT_EQ(bs.size(), 1u);
    ASSERT_EQ(bs[0].rows.size(), 5u);
    EXPECT_EQ(bs[0].rows[0].size(), 3u);
    EXPECT_EQ(bs[0].rows[3], (std::vector<std::string>{"Lamp", "12,500", "desk"}));
    // Two lines of prose, each parted by a wide gap at another place, cover one stretch: no table.
    auto prose = blocks::build({row({{0, 200, "a line of running text"}, {215, 400, "after a wide gap"}}),
                                row({{0, 100, "the next line"}, {115, 380, "is parted elsewhere"}})},
                               Style{});
    ASSERT_EQ(prose.size(), 1u);
    EXPECT_EQ(prose[0].kind, Block::Kind::Paragraph);
}

}  // namespace
}  // namespace brevora::pdf
