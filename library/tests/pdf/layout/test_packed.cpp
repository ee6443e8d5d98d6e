// A page's regions packed while the rest of its document is read come back field for field.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formats/pdf/layout/regions.h"

namespace brevora::pdf {
namespace {

// The same float, NaN and signed zero included.
bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// ASSERT_EQ returns from this helper alone when the counts differ, so the loop never indexes past
// the end of b and the caller goes on to its next check.
void expect_same_segments(const std::vector<Segment>& a, const std::vector<Segment>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].text, b[k].text) << what << " " << k;
        EXPECT_TRUE(same(a[k].x0, b[k].x0) && same(a[k].x1, b[k].x1)) << what << " " << k;
    }
}

// Places and sizes are compared by their bits through same, so a NaN matches the same NaN and a
// lost minus sign on zero fails.
void expect_same_line(const Line& a, const Line& b, const std::string& what) {
    EXPECT_EQ(a.text, b.text) << what;
    EXPECT_TRUE(same(a.y, b.y) && same(a.x0, b.x0) && same(a.x1, b.x1) && same(a.size, b.size)) << what;
    EXPECT_EQ(a.direction, b.direction) << what;
    EXPECT_EQ(a.mono, b.mono) << what;
    EXPECT_TRUE(same(a.char_width, b.char_width) && same(a.ink_x0, b.ink_x0)) << what;
    ASSERT_EQ(a.spans.size(), b.spans.size()) << what;
    for (size_t k = 0; k < a.spans.size(); ++k) {
        EXPECT_EQ(a.spans[k].text, b.spans[k].text) << what << " span " << k;
        EXPECT_EQ(a.spans[k].bold, b.spans[k].bold) << what << " span " << k;
        EXPECT_EQ(a.spans[k].italic, b.spans[k].italic) << what << " span " << k;
        // An equal string in another allocation would fail: unpacking has to hand back the shared
        // link itself.
        EXPECT_EQ(a.spans[k].link, b.spans[k].link) << what << " span " << k;  // the same pointer
    }
    expect_same_segments(a.segments, b.segments, what + " segments");
    expect_same_segments(a.pieces, b.pieces, what + " pieces");
}

// Gives one span and one segment that repeat the line's own text and edges; the cases below then
// change the one part they are about.
Line plain(std::string text, float y, float x0, float x1, float size) {
    Line l;
    l.text = std::move(text);
    // Copies from l.text, since text has been moved from by now.
    l.spans = {{l.text, nullptr, false, false}};
    l.segments = {{l.text, x0, x1}};
    l.y = y, l.x0 = x0, l.x1 = x1, l.size = size;
    return l;
}

// Lines whose packing leaves out what they share with the line before or with their own segment,
// and lines where it must not: each comes back as it went in.
TEST(PdfPacked, EveryKindOfLineComesBackAsItWas) {
    auto a = std::make_shared<const std::string>("https://a.example");
    auto b = std::make_shared<const std::string>("https://b.example");
    std::vector<std::pair<std::string, Line>> cases;
    cases.emplace_back("first line", plain("Body text", 700, 72, 300, 10));
    cases.emplace_back("same size and left edge", plain("more body text", 688, 72, 310, 10));
    // Near 72 neighbouring floats lie about 0.000008 apart, so 72.0001f is a different value from
    // 72, and a comparison with a tolerance would lose it.
    cases.emplace_back("size and edge a hair apart", plain("x", 676, 72.0001f, 80, 10.0001f));
    // -0.0f == 0.0f holds, so a plain comparison would not notice the sign being dropped; same
    // does.
    cases.emplace_back("negative zero edge after zero", plain("edge", 664, -0.0f, 20, 10));
    // NaN is unequal even to itself, so the segment's edges do not compare equal to the line's
    // with ==, though they were copied from the same arguments.
    cases.emplace_back("no place", plain("nowhere", NAN, NAN, NAN, 10));
    {
        Line l = plain("segment one wider", 650, 72, 300, 10);
        l.segments[0].x1 = 301;  // its only segment is not the line's own place
        cases.emplace_back("one segment apart from the line", l);
    }
    {
        Line l = plain("segment of other text", 640, 72, 300, 10);
        l.segments[0].text = "segment";
        cases.emplace_back("one segment of part of the text", l);
    }
    {
        Line l;
        // The offsets are 0 for Name, 5 for Price (0 + 4 + 1) and 11 for Total (5 + 5 + 1).
        l.text = "Name Price Total";  // each segment after the first one space on from the one before
        l.spans = {{"Name ", nullptr, true, false}, {"Price", a, false, true}, {" ", a, false, false},
                   {"Total", b, true, true}};
        l.segments = {{"Name", 72, 100}, {"Price", 150, 180}, {"Total", 250, 280}};
        // "al" follows "Tot" with no space between, so the one-space step that holds for the
        // segments fails here: it starts at offset 14, not 15.
        l.pieces = {{"Name", 72, 100}, {"Price", 150, 180}, {"Tot", 250, 265}, {"al", 266, 280}};
        l.y = 600, l.x0 = 72, l.x1 = 280, l.size = 9;
        cases.emplace_back("cells, spans with links and styles", l);
    }
    {
        Line l = plain("back to the first link", 590, 72, 200, 9);
        // In document order link b came after a, so remembering just the latest link would not be
        // enough to find a again.
        l.spans = {{"back to ", a, false, false}, {"the first link", a, false, false}};
        cases.emplace_back("a link met before", l);
    }
    {
        Line l = plain("    for (;;) {}", 580, 72, 160, 9);
        // The ink starts after four spaces of 5.4 units: 72 + 4 * 5.4 = 93.6.
        l.mono = true, l.char_width = 5.4f, l.ink_x0 = 93.6f;
        cases.emplace_back("fixed pitch", l);
    }
    {
        Line l = plain("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", 570, 100, 200, 9);
        l.direction = 2;
        // The first span holds the second word's letters in reverse, so it occurs nowhere in the
        // text. The segments below do occur there, but in the opposite order to the text.
        l.spans = {{"\u05dd\u05dc\u05d5\u05e2", nullptr, false, false}, {" ", nullptr, false, false}};
        l.segments = {{"\u05e2\u05d5\u05dc\u05dd", 100, 140}, {"\u05e9\u05dc\u05d5\u05dd", 160, 200}};
        cases.emplace_back("read right to left, pieces not in its text", l);
    }
    {
        Line l = plain(std::string(20000, 'w'), 560, 72, 500, 4);
        l.spans = {{std::string(150, 'w'), a, true, false}, {std::string(19850, 'w'), nullptr, false, true}};
        // The second segment starts at 9999 + 1 = 10000, and the character skipped between the two
        // is a 'w', not a space. A packer that assumes a space there still has to give back the
        // right text.
        l.segments = {{std::string(9999, 'w'), 72, 300}, {std::string(10000, 'w'), 301, 500}};
        cases.emplace_back("lengths past one and two bytes", l);
    }
    cases.emplace_back("empty", Line{});
    {
        Line l = plain("", 500, 72, 72, 10);
        l.spans = {{"", nullptr, false, false}};
        // One step on from the first empty segment would be offset 1, past the end of an empty
        // text.
        l.segments = {{"", 72, 72}, {"", 72, 72}};
        cases.emplace_back("empty pieces", l);
    }

    // Every line a region of its own, and all of them in one region.
    std::vector<regions::Region> apart, together(1);
    for (const auto& [what, l] : cases) {
        apart.push_back({l});
        together[0].push_back(l);
    }
    // The empty region holds no line, so the order of lines still matches cases, while the region
    // count and the regions after it must survive.
    apart.insert(apart.begin() + 3, regions::Region{});
    for (const auto* page : {&apart, &together}) {
        std::vector<regions::Region> back = regions::Packed(*page).unpack();
        ASSERT_EQ(back.size(), page->size());
        // Counts lines across regions, not within one, so it names the right case for both
        // layouts.
        size_t k = 0;
        for (size_t r = 0; r < page->size(); ++r) {
            ASSERT_EQ(back[r].size(), (*page)[r].size()) << r;
            for (size_t i = 0; i < back[r].size(); ++i) expect_same_line((*page)[r][i], back[r][i], cases[k++].first);
        }
    }
    EXPECT_TRUE(regions::Packed(std::vector<regions::Region>{}).unpack().empty());
}

}  // namespace
}  // namespace brevora::pdf
