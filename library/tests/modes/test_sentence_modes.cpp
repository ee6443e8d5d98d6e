// The "sentence" mode of plain text, Markdown and HTML, end to end from bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/html/html.h"
#include "formats/md/md.h"
#include "text/blocks/markdown/sentence_split.h"
#include "formats/txt/txt.h"
#include "modes/dialects.h"
#include "../support/checked_format.h"

namespace modes = brevora::modes;
using brevora::modes::Mode;

using brevora::ChunkError;
using brevora::RecordList;

namespace {

// "kind|content|source_paragraph_index" per record (the index is "-" where the key is absent).
std::string summary(const brevora::ChunkRecordInput& r) {
    // The index is read only once contains has confirmed the key, so a record without it gives "-"
    // rather than a made-up number. An index of 0 is dumped as "0", which keeps "first paragraph"
    // distinct from "no paragraph".
    std::string s = std::string(brevora::record_kind_name(r.kind)) + "|" + r.content;
    s += "|" + (r.metadata.contains("source_paragraph_index") ? r.metadata["source_paragraph_index"].dump() : "-");
    return s;
}

// A failed call is reported by the EXPECT below with the input text, then returned as an empty
// list. That check matters for the cases that expect no records: without it, an error would look
// just like a correct empty result.
std::vector<std::string> txt_summary(const std::string& text, uint64_t per_chunk) {
    auto r = modes::txt_records(text, {.mode = Mode::Sentence, .sentences_per_chunk = per_chunk});
    EXPECT_TRUE(r.ok()) << text;
    std::vector<std::string> out;
    if (r.ok())
        for (const auto& rec : *r) out.push_back(summary(rec));
    return out;
}

// Returns whole records instead of summaries, because the callers also check block spans and exact
// metadata. After a failure the list is empty, so a caller must assert the size before it indexes.
brevora::text::markdown::SpannedRecordList md_records(const std::string& text, uint64_t per_chunk) {
    auto r = modes::md_records(text, {.mode = Mode::Sentence, .sentences_per_chunk = per_chunk});
    EXPECT_TRUE(r.ok()) << text;
    // The result is cast to an rvalue so that value() can hand over its list; r must not be read
    // after this.
    return r.ok() ? std::move(r).value() : brevora::text::markdown::SpannedRecordList{};
}

}  // namespace

// A group takes the index of the paragraph its first sentence came from. With three per chunk,
// "A1. A2." and "B1. B2." give one group numbered 0, which borrows B1, and a second numbered 1,
// which starts at B2.
TEST(TxtSentenceMode, GroupsSentencesBetweenHeadingsTablesAndCode) {
    struct Case {
        const char* what;
        std::string text;
        uint64_t per_chunk;
        std::vector<std::string> expected;
    };
    // Gaps in the expected indexes show what is counted. In the table case the first paragraph is
    // 0, the table uses up 1 although its own record shows "-", and B1 is 2. In the heading case
    // nothing is used up, so B1 is 1. The doubled bars around the table are the summary's
    // separators next to the table's own edge bars.
    const std::vector<Case> cases = {
        {"blank", "", 3, {}},
        {"white space only", " \n\n\t\r\n", 3, {}},
        {"seven sentences",
         "s1. s2. s3. s4. s5. s6. s7.",
         3,
         {"sentence|s1. s2. s3.|0", "sentence|s4. s5. s6.|0", "sentence|s7.|0"}},
        {"a group joins two paragraphs", "A1. A2.\n\nB1. B2.", 3, {"sentence|A1. A2. B1.|0", "sentence|B2.|1"}},
        {"a heading closes the run and takes no number",
         "A1. A2.\n\n# Title\n\nB1. B2.",
         3,
         {"sentence|A1. A2.|0", "heading|Title|-", "sentence|B1. B2.|1"}},
        {"a table closes the run, stays whole and takes a number",
         "A1. A2.\n\n| a | b |\n| c | d |\n\nB1.",
         3,
         {"sentence|A1. A2.|0", "table|| a | b |\n| c | d ||-", "sentence|B1.|2"}},
        {"a code block closes the run", "A1.\n\n```\nx. y.\n```\n\nB1.", 5,
         {"sentence|A1.|0", "code_block|```\nx. y.\n```|-", "sentence|B1.|2"}},
        {"list lines are sentences, markers kept",
         "- one\n- two\n- three",
         2,
         {"sentence|- one - two|0", "sentence|- three|0"}},
        {"more per chunk than sentences: one record per run",
         "A1. A2.\n\nB1.\n\n# H\n\nC1.",
         100,
         {"sentence|A1. A2. B1.|0", "heading|H|-", "sentence|C1.|2"}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the case's label tells which one
    // failed.
    for (const auto& c : cases) EXPECT_EQ(txt_summary(c.text, c.per_chunk), c.expected) << c.what;
}

// The dumps are compared as text, so the order of the keys is fixed as well as their values.
// Adding, renaming or moving a metadata key breaks these expectations even if the content is
// unchanged.
TEST(TxtSentenceMode, MetadataKeysAndHeadingData) {
    auto r = modes::txt_records("Intro.\n\n# Top\n\nA1. A2.\n\n## First\n\n| a | b |\n| 1 | 2 |\n\n## Second\n\nB1.",
                                {.mode = Mode::Sentence, .sentences_per_chunk = 3});
    ASSERT_TRUE(r.ok());
    // Seven blocks give seven records: each run of sentences is closed by a heading or by the end
    // of the text, and the table stands alone.
    ASSERT_EQ(r->size(), 7u);
    // This is the tail shared by the dumps below; each expectation appends the closing brace of
    // the outer object itself.
    const std::string doc = R"("document_metadata":{"source_type":"txt","total_input_blocks":7})";
    // Before the first heading the section is an explicit null with an empty path; the keys are
    // not left out.
    EXPECT_EQ((*r)[0].metadata.dump(),
              R"({"sentences_per_chunk":3,"actual_sentence_count":1,"chunk_index":0,"source_paragraph_index":0,)"
              R"("section_heading":null,"heading_path":[],)" + doc + "}");
    // A heading record has a section_level and counts itself as part of its path. It has no
    // sentence keys and no source_paragraph_index.
    EXPECT_EQ((*r)[1].metadata.dump(),
              R"({"section_heading":"Top","section_level":1,"heading_path":["Top"],"chunk_index":1,)" + doc + "}");
    EXPECT_EQ((*r)[2].metadata.dump(),
              R"({"sentences_per_chunk":3,"actual_sentence_count":2,"chunk_index":2,"source_paragraph_index":1,)"
              R"("section_heading":"Top","heading_path":["Top"],)" + doc + "}");
    // The table sits under "First" and inherits its path, but has neither sentence counts nor a
    // paragraph index.
    EXPECT_EQ((*r)[4].metadata.dump(),
              R"({"section_heading":"First","heading_path":["Top","First"],"chunk_index":4,)" + doc + "}");
    // A second level-2 heading replaces the first in the path.
    EXPECT_EQ((*r)[5].metadata["heading_path"], brevora::Json::array({"Top", "Second"}));
    // Intro is 0, the "A1. A2." paragraph 1, the table 2 and this one 3; the three headings are
    // passed over.
    EXPECT_EQ((*r)[6].metadata["source_paragraph_index"], 3u);
}

// Covers both ends of the range: zero must be refused with an exact message, and the largest
// 64-bit value must work as "no limit".
TEST(TxtSentenceMode, SizesAtTheEdges) {
    // The argument check answers before the document is read.
    auto via_dispatch = brevora::test::checked_format("txt").bytes.chunk("A. B.", "", brevora::modes::parse("sentence", 3, 1, 0, 15));
    ASSERT_FALSE(via_dispatch.ok());
    EXPECT_EQ(via_dispatch.error(), ChunkError::invalid_argument("sentences_per_chunk must be greater than 0"));

    // With this limit, adding it to a position would wrap round, so grouping has to cope without
    // such a sum. The three sentences of both paragraphs must land in one record.
    const uint64_t huge = UINT64_MAX;
    auto r = modes::txt_records("one. two.\n\nthree.", {.mode = Mode::Sentence, .sentences_per_chunk = huge});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].content, "one. two. three.");
    // The requested size is echoed unchanged, so the JSON value has to hold the full unsigned
    // 64-bit range; the actual count is reported separately.
    EXPECT_EQ((*r)[0].metadata["sentences_per_chunk"], huge);
    EXPECT_EQ((*r)[0].metadata["actual_sentence_count"], 3u);
}

// Exercises grouping on one long paragraph at the smallest size, a size that does not divide the
// total, and the largest size.
TEST(TxtSentenceMode, OneGiantParagraph) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "Word number " + std::to_string(i) + " ends here. ";
    for (uint64_t per_chunk : {uint64_t{1}, uint64_t{7}, UINT64_MAX}) {
        auto r = modes::txt_records(text, {.mode = Mode::Sentence, .sentences_per_chunk = per_chunk});
        ASSERT_TRUE(r.ok());
        // The counts are summed over the records because the number of records varies with the
        // size. At seven per chunk, 2,857 full groups hold 19,999 sentences and a last group holds
        // one, and the sum must still be 20,000.
        uint64_t sentences = 0;
        for (const auto& rec : *r) sentences += rec.metadata["actual_sentence_count"].get<uint64_t>();
        EXPECT_EQ(sentences, 20000u) << per_chunk;
    }
}

// Calls the Markdown splitter directly, so a wrong boundary shows up here without grouping or
// block parsing in between.
TEST(MdSentenceSplitter, AbbreviationsNumbersAndInitials) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        V expected;
    };
    // In these cases a split needs an end mark, exactly one space and then an upper-case letter,
    // accented ones included: "Wait.Then", a double space, a newline and a small letter all
    // prevent it. A number standing as its own word also blocks the split, so "1999." holds on
    // while "a1999." does not. The literal before "fin." is written in two parts because f is a
    // hex digit and would otherwise be read as part of the \xA0 escape.
    const std::vector<Case> cases = {
        {"Dr. Smith arrived. He sat down.", {"Dr. Smith arrived.", "He sat down."}},
        {"It rose in 1999. Then it fell.", {"It rose in 1999. Then it fell."}},
        {"Do Step 3. Then stop.", {"Do Step 3. Then stop."}},
        {"Model a1999. Then it fell.", {"Model a1999.", "Then it fell."}},
        {"The U.S. Army moved. Then it stopped.", {"The U.S. Army moved.", "Then it stopped."}},
        {"He has a Ph.D. Then he left.", {"He has a Ph.D. Then he left."}},
        {"Take Plan B. Then run.", {"Take Plan B.", "Then run."}},
        {"This is the best. Then we left.", {"This is the best. Then we left."}},
        {"We met Drs. Dr. Who came.", {"We met Drs.", "Dr. Who came."}},  // "Drs." is no abbreviation
        {"Really? Yes! Fine.", {"Really?", "Yes!", "Fine."}},
        {"Wait.Then go.", {"Wait.Then go."}},
        {"Wait.  Then go.", {"Wait. Then go."}},  // two spaces: no boundary; the run is collapsed
        {"Wait. then go.", {"Wait. then go."}},
        {"End.\nNext line.", {"End. Next line."}},
        {"Fin. \xC3\x89t\xC3\xA9 vint.", {"Fin.", "\xC3\x89t\xC3\xA9 vint."}},
        {"Fin. \xC3\xA9t\xC3\xA9 vint.", {"Fin. \xC3\xA9t\xC3\xA9 vint."}},
        {"  lead  and\ttrail  ", {"lead and trail"}},
        // Multi-byte characters in a piece whose white space is folded stay whole.
        {"Fin\xE2\x80\x9A de\tpartie. \xC3\x83 la\xC2\xA0" "fin.", {"Fin\xE2\x80\x9A de partie.", "\xC3\x83 la fin."}},
        {"Ends with a mark. ", {"Ends with a mark."}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(brevora::text::markdown::sentence::split_md_sentences(c.text), c.expected) << c.text;
    }
}

// Follows the block numbers in the comments below through to the records, where three numberings
// differ: the span counts blocks, source_paragraph_index skips headings and emptied paragraphs,
// and chunk_index counts records.
TEST(MdSentenceMode, ListsCodeAndSpans) {
    const std::string doc =
        "```\ncode\n```\n\n"        // block 0
        "# T\n\n"                   // 1
        "First one. Second one.\n\n"  // 2
        ">>>\n\n"                   // 3: strips to nothing
        "Third one.\n\n"            // 4
        "- a\n- **b**\n\n"          // 5
        "Last.";                    // 6
    // The limit of 100 is far above the number of sentences, so only block boundaries can end a
    // group here.
    auto records = md_records(doc, 100);
    // Seven blocks become five records because blocks 2 and 4 share a group and block 3 yields
    // nothing.
    ASSERT_EQ(records.size(), 5u);
    const auto& code = records[0];
    EXPECT_EQ(code.record.content, "```\ncode\n```");
    // The Markdown code record carries section_level, with 0 meaning that no heading has been seen
    // yet.
    EXPECT_EQ(code.record.metadata.dump(),
              R"({"section_heading":null,"heading_path":[],"section_level":0,"chunk_index":0,)"
              R"("document_metadata":{"source_type":"md","total_input_blocks":7}})");
    EXPECT_EQ(records[1].record.content, "T");
    // Two paragraphs and a skipped one in one group; the span runs over the blocks it drew from.
    const auto& group = records[2];
    EXPECT_EQ(group.record.content, "First one. Second one. Third one.");
    // Both ends are inclusive, and block 3 lies inside the span although it gave no text.
    EXPECT_EQ(group.span, (brevora::text::markdown::BlockSpan{2, 4}));
    // The code block took number 0 and the heading none, so the group starts at 1.
    EXPECT_EQ(group.record.metadata["source_paragraph_index"], 1u);
    EXPECT_EQ(group.record.metadata["section_level"], 1u);
    // The list is one record with the sentence keys, closing the run before it.
    const auto& list = records[3];
    EXPECT_EQ(brevora::record_kind_name(list.record.kind), "bullet_list");
    // List markers and bold marks are removed and the items stay on separate lines, unlike plain
    // text, where list lines become sentences with their markers.
    EXPECT_EQ(list.record.content, "a\nb");
    EXPECT_EQ(list.span, (brevora::text::markdown::BlockSpan{5, 5}));
    // The count is 0 because the list is kept whole and not split into sentences; the requested
    // size is reported all the same.
    EXPECT_EQ(list.record.metadata.dump(),
              R"({"sentences_per_chunk":100,"actual_sentence_count":0,"chunk_index":3,"source_paragraph_index":3,)"
              R"("section_heading":"T","heading_path":["T"],"section_level":1,)"
              R"("document_metadata":{"source_type":"md","total_input_blocks":7}})");
    // The skipped paragraph took no number: code 0, paragraphs 1 and 2, list 3, last 4.
    EXPECT_EQ(records[4].record.metadata["source_paragraph_index"], 4u);
    // chunk_index runs over the records of every kind without gaps, so it has to equal the
    // position in the list.
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].record.metadata["chunk_index"], i);
}

// With one sentence per chunk the records mirror the splitter's output. A split at "Dr." would
// give three records instead of two.
TEST(MdSentenceMode, SplitterDecidesTheGroups) {
    auto records = md_records("Dr. Smith arrived. He sat down.", 1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].record.content, "Dr. Smith arrived.");
    EXPECT_EQ(records[1].record.content, "He sat down.");
    auto zero = brevora::test::checked_format("md").bytes.chunk("x", "", brevora::modes::parse("sentence", 3, 1, 0, 15));
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error(), ChunkError::invalid_argument("sentences_per_chunk must be greater than 0"));
}

// Each counted block uses up an index even if its record hides it: the list is 2, the code 3 and
// the table 4, so the tail paragraph is 5. The three list items act as sentences, so a limit of
// two gives "one two" and "three", both numbered 2.
TEST(HtmlSentenceMode, BlocksOfAPage) {
    const std::string page =
        "<p>Intro one. Intro two.</p>"
        "<h3>Sub</h3>"
        "<p>A. B.</p>"
        "<ul><li>one</li><li>two</li><li>three</li></ul>"
        "<pre>x = 1</pre>"
        "<table><tr><td>a</td><td>b</td></tr></table>"
        "<p>Tail.</p>";
    auto r = modes::html_records(page, {.mode = Mode::Sentence, .sentences_per_chunk = 2});
    ASSERT_TRUE(r.ok());
    std::vector<std::string> got;
    for (const auto& rec : *r) got.push_back(summary(rec));
    const std::vector<std::string> expected = {
        "sentence|Intro one. Intro two.|0", "heading|Sub|-",     "sentence|A. B.|1", "sentence|one two|2",
        "sentence|three|2",                 "code_block|x = 1|-", "table|a | b|-",    "sentence|Tail.|5",
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ((*r)[1].metadata.dump(),
              R"({"section_heading":"Sub","section_level":3,"heading_path":["Sub"],"chunk_index":1,)"
              R"("document_metadata":{"source_type":"html","total_input_blocks":7}})");
    // Only the heading record has a level in this dialect; the sentence and code records checked
    // here must lack the key.
    EXPECT_FALSE((*r)[2].metadata.contains("section_level"));
    EXPECT_FALSE((*r)[5].metadata.contains("section_level"));

    // No bytes, white space alone and tags without text must each succeed with no records, not
    // fail.
    for (const char* empty : {"", "  \n", "<div></div><span> </span>"}) {
        auto none = modes::html_records(empty, {.mode = Mode::Sentence, .sentences_per_chunk = 3});
        ASSERT_TRUE(none.ok());
        EXPECT_TRUE(none->empty()) << empty;
    }
}

TEST(HtmlSentenceMode, ErrorTexts) {
    auto via_dispatch = brevora::test::checked_format("html").bytes.chunk("<p>x</p>", "", brevora::modes::parse("sentence", 3, 1, 0, 15));
    ASSERT_FALSE(via_dispatch.ok());
    EXPECT_EQ(via_dispatch.error(), ChunkError::invalid_argument("sentences_per_chunk must be greater than 0"));
    // With one sentence per chunk the single paragraph must give two chunks, and the record kind
    // arrives as the chunk's content_type.
    auto chunks = brevora::html::chunk_from_bytes("<p>One. Two.</p>", brevora::modes::parse("sentence", 3, 1, 1, 15));
    ASSERT_TRUE(chunks.ok());
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ((*chunks)[0].content_type, "sentence");
}
