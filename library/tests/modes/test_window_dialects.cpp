// The "sliding_window" mode's dialect differences: the same blocks through the plain-text,
// Markdown and HTML rules, differing exactly where the dialects differ.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dialect_blocks.h"
#include "modes/sliding_window.h"

namespace modes = brevora::modes;
using modes::BlockRole;
using modes::SourceBlock;
using namespace dialect_test;

namespace {

// Turns a failure into text, so an unexpected error appears as an ordinary mismatch in the table
// of expectations instead of ending the test.
std::string contents(const Records& r) {
    if (!r.ok()) return "error: " + r.error().message;
    std::string out;
    for (const auto& rec : *r) {
        // The separator shows where one record ends, so two windows cannot be mistaken for one
        // whose units are joined by a blank line.
        if (!out.empty()) out += " / ";
        out += rec.record.content;
    }
    return out;
}

}  // namespace

TEST(WindowDialects, DifferExactlyWhereDocumented) {
    // The order here must match the expected array, since the same index picks the rules and the
    // answer.
    const std::array<const modes::WindowRules*, 3> dialects = {&modes::TXT_WINDOW_RULES, &modes::MD_WINDOW_RULES,
                                                               &modes::HTML_WINDOW_RULES};
    struct Difference {
        const char* what;
        std::vector<SourceBlock> blocks;
        uint64_t window, overlap;
        // Each case brings its own reader, so one table can compare a metadata value in one row
        // and the joined contents in another.
        std::function<std::string(const Records&)> observe;
        std::array<std::string, 3> expected;  // plain text, Markdown, HTML
    };
    // The windows are wide enough to hold every unit, so each case gives one record and only the
    // dialect can change it. For the empty heading, Markdown joins "H", an empty unit and "a" with
    // blank lines, which gives four newlines in a row; the other two join just "H" and "a".
    const std::vector<Difference> differences = {
        {"count key: block_count in Markdown",
         {block(BlockRole::Prose, "a")},
         3,
         1,
         value_of(0, "paragraph_count"),
         {"1", "absent", "1"}},
        {"count key: block_count in Markdown (the other side)",
         {block(BlockRole::Prose, "a")},
         3,
         1,
         value_of(0, "block_count"),
         {"absent", "1", "absent"}},
        {"source_type",
         {block(BlockRole::Prose, "a")},
         3,
         1,
         value_of(0, "document_metadata"),
         {R"({"source_type":"txt","total_input_blocks":1})", R"({"source_type":"md","total_input_blocks":1})",
          R"({"source_type":"html","total_input_blocks":1})"}},
        {"a heading with an empty title is a unit in Markdown only, and changes the stack everywhere",
         {block(BlockRole::Heading, "H", 1), block(BlockRole::Heading, "  ", 2), block(BlockRole::Prose, "a")},
         5,
         0,
         contents,
         {"H\n\na", "H\n\n\n\na", "H\n\na"}},
        {"blank tables and code give no unit in plain text and HTML; Markdown keeps them as written",
         {block(BlockRole::Table, " "), block(BlockRole::Prose, "a")},
         5,
         0,
         contents,
         {"a", " \n\na", "a"}},
        {"plain text and HTML trim units; Markdown strips inline syntax",
         {block(BlockRole::Prose, "  **a**  "), block(BlockRole::List, "- b")},
         5,
         0,
         contents,
         {"**a**\n\n- b", "a\n\nb", "**a**\n\n- b"}},
    };
    // Every case runs through all three dialects with the same blocks, window and overlap, and the
    // message names the dialect by its index.
    for (const auto& d : differences) {
        for (size_t f = 0; f < dialects.size(); ++f) {
            Records r = modes::build_window_records_from_blocks(numbered(d.blocks), d.window, d.overlap, *dialects[f]);
            EXPECT_EQ(d.observe(r), d.expected[f]) << d.what << " (dialect " << f << ")";
        }
    }
}

// A window of one without overlap puts each unit in its own record, so the heading state at "a"
// can be read apart from that of "H".
TEST(WindowDialects, EmptyHeadingStillChangesTheStack) {
    // Plain text: the blank level-2 heading gives no unit, yet the next unit sits under it.
    auto r = modes::build_window_records_from_blocks(
        numbered({block(BlockRole::Heading, "H", 1), block(BlockRole::Heading, " ", 2), block(BlockRole::Prose, "a")}),
        1, 0, modes::TXT_WINDOW_RULES);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 2u);
    // The title is kept as its single space, not trimmed or turned into null, and is added to the
    // path under "H".
    EXPECT_EQ((*r)[1].record.metadata["section_heading"], " ");
    EXPECT_EQ((*r)[1].record.metadata["heading_path"], brevora::Json::array({"H", " "}));
    // The span names block 2, although "a" is only the second unit, because the blank heading
    // still occupies block 1.
    EXPECT_EQ((*r)[1].span, (brevora::text::markdown::BlockSpan{2, 2}));
}
