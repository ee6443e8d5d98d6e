// The "page_aware" mode's dialect differences: the same blocks through the plain-text, Markdown and
// HTML rules, differing exactly where the dialects differ.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dialect_blocks.h"
#include "modes/page_aware.h"

namespace modes = brevora::modes;
using modes::BlockRole;
using modes::SourceBlock;
using namespace dialect_test;

namespace {

// Gives "error" for a failed result, so the comparison fails with a readable text and the size of
// a missing list is not read.
std::string record_count(const Records& r) { return r.ok() ? std::to_string(r->size()) : "error"; }

}  // namespace

TEST(PageAwareDialects, DifferExactlyWhereDocumented) {
    // The order must match the expected array of a Difference, because one index is used for both.
    const std::array<const modes::PageRules*, 3> dialects = {&modes::TXT_PAGE_RULES, &modes::MD_PAGE_RULES,
                                                             &modes::HTML_PAGE_RULES};
    std::vector<SourceBlock> long_page;
    // Six blocks of 500 bytes with five blank lines between them make 6 * 500 + 5 * 2 = 3,010
    // bytes. By count they fit on one page of 15, so a second record can only come from a cut by
    // size.
    for (int i = 0; i < 6; ++i) long_page.push_back(block(BlockRole::Prose, std::string(500, 'a' + i)));
    struct Difference {
        const char* what;
        std::vector<SourceBlock> blocks;
        // The page size in blocks. With 2, the blocks ">", "a" and "b" fill one page and start
        // another where ">" counts; in Markdown ">" strips to nothing, so "a" and "b" share a
        // page.
        uint64_t per_page;
        std::function<std::string(const Records&)> observe;
        std::array<std::string, 3> expected;  // plain text, Markdown, HTML
    };
    const std::vector<Difference> differences = {
        {"source_type",
         {block(BlockRole::Prose, "a")},
         15,
         value_of(0, "document_metadata"),
         {R"({"source_type":"txt","total_input_blocks":1})", R"({"source_type":"md","total_input_blocks":1})",
          R"({"source_type":"html","total_input_blocks":1})"}},
        {"section_level on page records",
         {block(BlockRole::Heading, "H", 3), block(BlockRole::Prose, "a")},
         15,
         value_of(1, "section_level"),
         {"absent", "3", "absent"}},
        {"Markdown strips paragraphs and lists; code stays as written",
         {block(BlockRole::Prose, "**a**"), block(BlockRole::List, "- b"), block(BlockRole::Code, "`c`")},
         15,
         shapes,
         {"page_aware:**a**\n\n- b\n\n`c`", "page_aware:a\n\nb\n\n`c`", "page_aware:**a**\n\n- b\n\n`c`"}},
        {"a block that strips to nothing is not counted in Markdown",
         {block(BlockRole::Prose, ">"), block(BlockRole::Prose, "a"), block(BlockRole::Prose, "b")},
         2,
         shapes,
         {"page_aware:>\n\na / page_aware:b", "page_aware:a\n\nb", "page_aware:>\n\na / page_aware:b"}},
        {"long pages are cut in Markdown only", long_page, 15, record_count, {"1", "2", "1"}},
    };
    for (const auto& d : differences) {
        for (size_t f = 0; f < dialects.size(); ++f) {
            // The blocks are numbered afresh for each dialect, and the rules are the one thing
            // that changes between the three calls.
            Records r = modes::build_page_records_from_blocks(numbered(d.blocks), d.per_page, *dialects[f]);
            EXPECT_EQ(d.observe(r), d.expected[f]) << d.what << " (dialect " << f << ")";
        }
    }
}

TEST(PageAwareDialects, AgreeOnTheSharedScheme) {
    // Block numbers run from 0 to 6. With two blocks per page, "a" stands alone because the
    // heading H closes its page early, "b" and the table fill the next, and "c" is left for a
    // third.
    const auto blocks = numbered({block(BlockRole::Prose, "a"), block(BlockRole::Heading, "H", 1),
                                  block(BlockRole::Prose, "b"), block(BlockRole::Table, "| t |"),
                                  block(BlockRole::Prose, "c"), block(BlockRole::Heading, "I", 1),
                                  block(BlockRole::Heading, "J", 2)});
    for (const auto* rules : {&modes::TXT_PAGE_RULES, &modes::MD_PAGE_RULES, &modes::HTML_PAGE_RULES}) {
        auto r = modes::build_page_records_from_blocks(blocks, 2, *rules);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(shapes(r), "page_aware:a / heading:H / page_aware:b\n\n| t | / page_aware:c / heading:I / heading:J");
        // The break type tells how a page began: this one opens right after a heading, while the
        // next opens because the count was reached.
        EXPECT_EQ((*r)[2].record.metadata["page_break_type"], "heading_boundary");
        EXPECT_EQ((*r)[3].record.metadata["page_break_type"], "estimated");
        EXPECT_EQ((*r)[5].record.metadata["heading_path"], brevora::Json::array({"I", "J"}));
        // Both ends are included: "b" is block 2 and the table is block 3.
        EXPECT_EQ((*r)[2].span, (brevora::text::markdown::BlockSpan{2, 3}));
    }
}
