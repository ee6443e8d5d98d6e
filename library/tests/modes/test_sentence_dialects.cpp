// The "sentence" mode's dialect differences: the same blocks through the plain-text, Markdown and
// HTML rules, differing exactly where the dialects differ.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dialect_blocks.h"
#include "modes/sentence.h"

namespace modes = brevora::modes;
using modes::BlockRole;
using modes::SourceBlock;
using namespace dialect_test;

namespace {

SourceBlock heading(uint8_t level, std::string title) {
    SourceBlock b;
    b.role = BlockRole::Heading;
    b.level = level;
    // This must come before the move on the next line, which takes the contents out of title. The
    // marker is a single # whatever the level, so the level is given by b.level alone.
    b.text = "# " + title;
    b.title = std::move(title);
    return b;
}

}  // namespace

TEST(SentenceDialects, DifferExactlyWhereDocumented) {
    // The order must match the columns of the expected array, since one index is used for both.
    const std::array<const modes::SentenceRules*, 3> dialects = {&modes::TXT_SENTENCE_RULES, &modes::MD_SENTENCE_RULES,
                                                                 &modes::HTML_SENTENCE_RULES};
    struct Difference {
        const char* what;
        std::vector<SourceBlock> blocks;
        uint64_t per_chunk;
        // Turns the records into one string, so a case can check a single metadata value or the
        // whole sequence of records through the same comparison.
        std::function<std::string(const Records&)> observe;
        std::array<std::string, 3> expected;  // plain text, Markdown, HTML
    };
    // A key missing from the metadata reads as "absent". In the first list case five sentences are
    // allowed, so plain text and HTML put "Before." and both lines in one record, while Markdown
    // ends the run at the list. In the splitter case the limit of one sentence puts each cut in
    // view: Markdown finds two sentences where the others find four. Where source_paragraph_index
    // is 1, the blank block before "After." has used up number 0.
    const std::vector<Difference> differences = {
        {"source_type",
         {block(BlockRole::Prose, "A.")},
         3,
         value_of(0, "document_metadata"),
         {R"({"source_type":"txt","total_input_blocks":1})", R"({"source_type":"md","total_input_blocks":1})",
          R"({"source_type":"html","total_input_blocks":1})"}},
        {"lists: lines as sentences, or one stripped record closing the run",
         {block(BlockRole::Prose, "Before."), block(BlockRole::List, "- a\n- *b*")},
         5,
         shapes,
         {"sentence:Before. - a - *b*", "sentence:Before. / bullet_list:a\nb", "sentence:Before. - a - *b*"}},
        {"list record carries sentence keys with a count of 0",
         {block(BlockRole::List, "- a\n- b")},
         5,
         value_of(0, "actual_sentence_count"),
         {"2", "0", "2"}},
        {"a blank prose block takes a number in plain text only",
         {block(BlockRole::Prose, " \t "), block(BlockRole::Prose, "After.")},
         5,
         value_of(0, "source_paragraph_index"),
         {"1", "0", "0"}},
        {"a list that strips to nothing is passed over in Markdown only",
         {block(BlockRole::List, "  \n  "), block(BlockRole::Prose, "After.")},
         5,
         value_of(0, "source_paragraph_index"),
         {"1", "0", "1"}},
        {"Markdown strips inline syntax from prose",
         {block(BlockRole::Prose, "A **bold** move.")},
         5,
         shapes,
         {"sentence:A **bold** move.", "sentence:A bold move.", "sentence:A **bold** move."}},
        {"Markdown's splitter knows abbreviations and wants an uppercase letter",
         {block(BlockRole::Prose, "Dr. Smith left. then back. Done.")},
         1,
         shapes,
         {"sentence:Dr. / sentence:Smith left. / sentence:then back. / sentence:Done.",
          "sentence:Dr. Smith left. then back. / sentence:Done.",
          "sentence:Dr. / sentence:Smith left. / sentence:then back. / sentence:Done."}},
        {"section_level on sentence records",
         {heading(2, "H"), block(BlockRole::Prose, "A.")},
         3,
         value_of(1, "section_level"),
         {"absent", "2", "absent"}},
        {"section_level on code and table records",
         {heading(2, "H"), block(BlockRole::Code, "x")},
         3,
         value_of(1, "section_level"),
         {"absent", "2", "absent"}},
    };
    for (const auto& d : differences) {
        for (size_t f = 0; f < dialects.size(); ++f) {
            Records r = modes::build_sentence_records_from_blocks(numbered(d.blocks), d.per_chunk, *dialects[f]);
            EXPECT_EQ(d.observe(r), d.expected[f]) << d.what << " (dialect " << f << ")";
        }
    }
}

TEST(SentenceDialects, AgreeOnTheSharedScheme) {
    // Headings, code and tables close runs and carry the same heading keys in every dialect.
    const auto blocks = numbered({block(BlockRole::Prose, "A."), heading(1, "T"), block(BlockRole::Prose, "B."),
                                  block(BlockRole::Table, "| a |"), block(BlockRole::Prose, "C.")});
    for (const auto* rules : {&modes::TXT_SENTENCE_RULES, &modes::MD_SENTENCE_RULES, &modes::HTML_SENTENCE_RULES}) {
        auto r = modes::build_sentence_records_from_blocks(blocks, 5, *rules);
        ASSERT_TRUE(r.ok());
        // Five sentences would fit in one record, so A., B. and C. are kept apart only by the
        // heading and the table.
        EXPECT_EQ(shapes(r), "sentence:A. / heading:T / sentence:B. / table:| a | / sentence:C.");
        const auto& h = (*r)[1].record.metadata;
        EXPECT_EQ(h["section_level"], 1u);
        EXPECT_EQ(h["heading_path"], brevora::Json::array({"T"}));
        // Four blocks come before C., yet its paragraph number is 3: paragraph numbers are not
        // block positions. The span on the next line holds the position, 4.
        EXPECT_EQ((*r)[4].record.metadata["source_paragraph_index"], 3u);
        EXPECT_EQ((*r)[4].span, (brevora::text::markdown::BlockSpan{4, 4}));
    }
}
