// The "sliding_window" mode of plain text, Markdown and HTML, end to end from bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/html/html.h"
#include "formats/md/md.h"
#include "formats/txt/txt.h"
#include "modes/dialects.h"
#include "../support/checked_format.h"

namespace modes = brevora::modes;
using brevora::modes::Mode;

using brevora::ChunkError;
namespace md = brevora::md;

namespace {

// Each paragraph becomes one unit, and a count of 0 gives an empty document.
std::string paragraphs(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "p" + std::to_string(i) + "\n\n";
    return s;
}

// "[first,last]" per window, from paragraph_range.
std::vector<std::string> ranges(const brevora::RecordList& records) {
    // The dump has no spaces, so a range reads "[0,2]"; both ends are inclusive.
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.metadata["paragraph_range"].dump());
    return out;
}

}  // namespace

// The start moves by window minus overlap, and the walk ends with the first window that reaches
// the last unit. For 5 units at 3/1 the starts are 0 and 2, and [2,4] already holds unit 4, so no
// window starts there. With 6 units a third, shorter window [4,5] is needed.
TEST(TxtWindowMode, WindowStepping) {
    struct Case {
        int units;
        uint64_t window, overlap;
        std::vector<std::string> expected;
    };
    // An overlap of max - 1 makes the step 1, yet only one window comes out, because the first one
    // already covers all four units.
    const uint64_t max = UINT64_MAX;
    const std::vector<Case> cases = {
        {0, 3, 1, {}},
        {5, 3, 1, {"[0,2]", "[2,4]"}},
        {6, 3, 1, {"[0,2]", "[2,4]", "[4,5]"}},
        {4, 3, 2, {"[0,2]", "[1,3]"}},
        {3, 5, 0, {"[0,2]"}},
        {5, 2, 0, {"[0,1]", "[2,3]", "[4,4]"}},
        {3, 1, 0, {"[0,0]", "[1,1]", "[2,2]"}},
        {1, 1, 0, {"[0,0]"}},
        // Sizes near 2^64: no overflow, no more windows than units.
        {4, max, max - 1, {"[0,3]"}},
        {4, max, 0, {"[0,3]"}},
        {4, 2, 1, {"[0,1]", "[1,2]", "[2,3]"}},
    };
    for (const auto& c : cases) {
        auto r = modes::txt_records(paragraphs(c.units),
                                    {.mode = Mode::SlidingWindow, .window_size = c.window, .overlap = c.overlap});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(ranges(*r), c.expected) << c.units << " units, " << c.window << "/" << c.overlap;
        // With a single mode producing the records, both indexes equal the position. The count
        // must agree with the inclusive range, hence the + 1: [2,4] is 3 paragraphs.
        for (size_t i = 0; i < r->size(); ++i) {
            const auto& m = (*r)[i].metadata;
            EXPECT_EQ(m["window_index"], i);
            EXPECT_EQ(m["chunk_index"], i);
            EXPECT_EQ(m["paragraph_count"].get<uint64_t>(),
                      m["paragraph_range"][1].get<uint64_t>() - m["paragraph_range"][0].get<uint64_t>() + 1);
        }
    }
}

// Five units with a step of 2 give the ranges [0,2] and [2,4], so the title's unit closes the
// first window and opens the second.
TEST(TxtWindowMode, UnitsContentAndHeadingData) {
    auto r = modes::txt_records("one\n\ntwo\n\n# Title\n\nthree\n\nfour",
                                {.mode = Mode::SlidingWindow, .window_size = 3, .overlap = 1});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 2u);
    // The first window starts before any heading, so it has none, though it holds one.
    EXPECT_EQ((*r)[0].content, "one\n\ntwo\n\nTitle");
    // The heading data describes the window's first unit, not its whole content. The total of 5
    // input blocks includes the heading.
    EXPECT_EQ((*r)[0].metadata.dump(),
              R"({"window_size":3,"overlap":1,"window_index":0,"paragraph_range":[0,2],"paragraph_count":3,)"
              R"("section_heading":null,"heading_path":[],"chunk_index":0,)"
              R"("document_metadata":{"source_type":"txt","total_input_blocks":5}})");
    // The second starts at the heading's unit.
    EXPECT_EQ((*r)[1].content, "Title\n\nthree\n\nfour");
    EXPECT_EQ((*r)[1].metadata["section_heading"], "Title");
    EXPECT_EQ((*r)[1].metadata["heading_path"], brevora::Json::array({"Title"}));
}

// The size is checked before the overlap: 0/5 breaks both rules and must report the size. An
// overlap equal to the window is refused too, since the step would be zero and the start would
// never move.
TEST(TxtWindowMode, ErrorTexts) {
    struct Case {
        uint64_t window, overlap;
        const char* message;
    };
    for (const Case& c : {Case{0, 0, "window_size must be greater than 0"}, Case{0, 5, "window_size must be greater than 0"},
                          Case{3, 3, "overlap must be less than window_size"},
                          Case{3, UINT64_MAX, "overlap must be less than window_size"}}) {
        // Refused before decoding: even an empty document gets the error.
        auto empty = brevora::test::checked_format("txt").bytes.chunk("", "", brevora::modes::parse("sliding_window", c.window,
                                                                                        c.overlap, 3, 15));
        ASSERT_FALSE(empty.ok());
        EXPECT_EQ(empty.error(), ChunkError::invalid_argument(c.message));
        // The same sizes with real text must give the same error, so the answer does not depend on
        // the document.
        auto via_dispatch = brevora::test::checked_format("txt").bytes.chunk(
            "x", "", brevora::modes::parse("sliding_window", c.window, c.overlap, 3, 15));
        ASSERT_FALSE(via_dispatch.ok());
        EXPECT_EQ(via_dispatch.error(), ChunkError::invalid_argument(c.message));
    }
}

// Four blocks at 2/1 give three windows, each sharing one unit with the next. Inline marks and the
// list marker are removed from the text, while the code keeps its fences.
TEST(MdWindowMode, UnitsFromMarkdownBlocksWithSpans) {
    const std::string doc = "# Head\n\nSome *text*.\n\n```\nx\n```\n\n- item";
    auto r = modes::md_records(doc, {.mode = Mode::SlidingWindow, .window_size = 2, .overlap = 1});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].record.content, "Head\n\nSome text.");
    EXPECT_EQ((*r)[1].record.content, "Some text.\n\n```\nx\n```");
    EXPECT_EQ((*r)[2].record.content, "```\nx\n```\n\nitem");
    // No block is dropped here, so unit numbers and block numbers agree and window i covers blocks
    // i to i + 1.
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ((*r)[i].span, (brevora::text::markdown::BlockSpan{i, i + 1}));
    // Markdown reports its count under block_count, although the range is still called
    // paragraph_range.
    EXPECT_EQ((*r)[0].record.metadata.dump(),
              R"({"window_size":2,"overlap":1,"window_index":0,"paragraph_range":[0,1],"block_count":2,)"
              R"("section_heading":"Head","heading_path":["Head"],"chunk_index":0,)"
              R"("document_metadata":{"source_type":"md","total_input_blocks":4}})");
}

// The quote marks are block 1 but give no unit, so "second" is unit 1 and block 2, and "third" is
// unit 2 and block 3. The range must follow the units and the span the blocks; mixing them up
// would point at the wrong source.
TEST(MdWindowMode, StrippedAwayParagraphCountsNoUnitButSpansStillNameBlocks) {
    auto r = modes::md_records("first\n\n>>>\n\nsecond\n\nthird",
                               {.mode = Mode::SlidingWindow, .window_size = 2, .overlap = 0});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].record.content, "first\n\nsecond");
    EXPECT_EQ((*r)[0].record.metadata["paragraph_range"], brevora::Json::array({0u, 1u}));
    EXPECT_EQ((*r)[0].span, (brevora::text::markdown::BlockSpan{0, 2}));
    EXPECT_EQ((*r)[1].span, (brevora::text::markdown::BlockSpan{3, 3}));
}

// The units T, a, b, c and d at 3/1 give two windows that share "b".
TEST(HtmlWindowMode, UnitsOfAPage) {
    auto r = modes::html_records("<h2>T</h2><p>a</p><p>b</p><p>c</p><p>d</p>",
                                 {.mode = Mode::SlidingWindow, .window_size = 3, .overlap = 1});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].content, "T\n\na\n\nb");
    EXPECT_EQ((*r)[1].content, "b\n\nc\n\nd");
    // The heading lies outside the second window, yet its first unit "b" is still under "T".
    EXPECT_EQ((*r)[1].metadata["section_heading"], "T");
    EXPECT_EQ((*r)[1].metadata["paragraph_range"], brevora::Json::array({2u, 4u}));
    EXPECT_EQ((*r)[1].metadata["document_metadata"]["source_type"], "html");

    // The window is larger than the page and the step is 1, but the first window holds both units,
    // so no second one follows.
    auto all = modes::html_records("<p>a</p><p>b</p>", {.mode = Mode::SlidingWindow, .window_size = 10, .overlap = 9});
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].metadata["paragraph_count"], 2u);
}

// Both size errors are checked through the HTML entry as well, the first on empty input and the
// second on a real paragraph.
TEST(HtmlWindowMode, ErrorTexts) {
    auto zero = brevora::test::checked_format("html").bytes.chunk("", "", brevora::modes::parse("sliding_window", 0, 0, 3, 15));
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error(), ChunkError::invalid_argument("window_size must be greater than 0"));
    auto via_dispatch = brevora::test::checked_format("html").bytes.chunk("<p>x</p>", "",
                                                                  brevora::modes::parse("sliding_window", 2, 2, 3, 15));
    ASSERT_FALSE(via_dispatch.ok());
    EXPECT_EQ(via_dispatch.error(), ChunkError::invalid_argument("overlap must be less than window_size"));
}

// Sends one long paragraph through all three formats at ordinary and extreme sizes, checking
// limits that hold for any window count rather than exact ranges.
TEST(WindowModes, OneGiantParagraphAndHugeSizes) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "word" + std::to_string(i) + " and more. ";
    const std::string page = "<p>" + text + "</p>";
    struct Sizes {
        uint64_t window, overlap;
    };
    for (Sizes s : {Sizes{1, 0}, Sizes{3, 2}, Sizes{UINT64_MAX, UINT64_MAX - 1}, Sizes{UINT64_MAX, 0}}) {
        auto t = brevora::txt::FORMAT.bytes.chunk(text, "", brevora::modes::parse("sliding_window", s.window,
                                                                                  s.overlap, 3, 15));
        auto m = md::FORMAT.bytes.chunk(text, "", brevora::modes::parse("sliding_window", s.window, s.overlap, 3, 15));
        auto h = brevora::html::chunk_from_bytes(page, brevora::modes::parse("sliding_window", s.window, s.overlap, 3,
                                                                             15));
        ASSERT_TRUE(t.ok() && m.ok() && h.ok());
        // Pointers let one loop check the three results without copying the chunks.
        for (const auto* chunks : {&*t, &*m, &*h}) {
            ASSERT_FALSE(chunks->empty());
            // The windows reach the last unit, and never more windows than units.
            const auto& last = chunks->back().metadata;
            // The last range ends at the last unit's index, so adding 1 gives the number of units,
            // the upper bound on windows.
            EXPECT_LE(chunks->size(), last["paragraph_range"][1].get<uint64_t>() + 1) << s.window;
            // The last numbered words must be present in the final chunk, which would fail if the
            // end of the text were dropped.
            EXPECT_NE(chunks->back().content.find("word19999 and more."), std::string::npos) << s.window;
        }
    }
}
