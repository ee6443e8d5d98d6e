// The default Markdown mode: records from blocks, prose buffering and short-prose merging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/spare_metadata.h"
#include "modes/markdown/structural.h"
#include "text/blocks/markdown/block_parser.h"
#include "text/blocks/markdown/headings.h"

namespace s = brevora::modes::markdown::structural;
using brevora::Json;
using brevora::RecordKind;
using brevora::text::markdown::BlockSpan;
using brevora::text::markdown::SpannedRecord;
using brevora::text::markdown::SpannedRecordList;

namespace {

SpannedRecordList build(const std::string& text) {
    auto r = s::build_chunks_from_md_bytes(text);
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(r).value() : SpannedRecordList{};
}

SpannedRecord prose_record(std::string content, uint64_t index) {
    auto kind = brevora::prose_class(content.size());
    return {BlockSpan{index, index}, {std::move(content), s::md_metadata(std::nullopt, 0), kind}};
}

// n bytes of prose ending in a full stop, without inline syntax.
std::string para(size_t n, char fill = 'a') {
    std::string p(n - 1, fill);
    for (size_t i = 7; i < p.size(); i += 8) p[i] = ' ';
    return p + ".";
}

}  // namespace

TEST(MdStructural, HeadingsSectionsAndShortParagraphs) {
    auto recs = build("# A\n\nx\n\n## B\n\ny");
    ASSERT_EQ(recs.size(), 4u);
    const char* kinds[] = {"heading", "short_disconnected_paragraph", "heading", "short_disconnected_paragraph"};
    const char* contents[] = {"A", "x", "B", "y"};
    const char* sections[] = {"A", "A", "B", "B"};
    const uint64_t levels[] = {1, 1, 2, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(brevora::record_kind_name(recs[i].record.kind), kinds[i]);
        EXPECT_EQ(recs[i].record.content, contents[i]);
        EXPECT_EQ(recs[i].record.metadata["section_heading"], sections[i]);
        EXPECT_EQ(recs[i].record.metadata["section_level"], levels[i]);
        EXPECT_EQ(recs[i].span, (BlockSpan{i, i}));
    }
    EXPECT_EQ(brevora::resolved_metadata(recs[0].record).dump(),
              R"({"section_heading":"A","section_level":1,"document_metadata":{"source_type":"md"}})");
}

TEST(MdStructural, ProseBufferAndSpans) {
    // Ten 200-byte paragraphs: two records of five, 1004 bytes each, not merged (both >= 350).
    std::string doc;
    for (int i = 0; i < 10; ++i) doc += para(200, char('a' + i)) + "\n\n";
    auto recs = build(doc);
    ASSERT_EQ(recs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(recs[i].record.content.size(), 1004u);
        EXPECT_EQ(recs[i].record.kind, RecordKind::LongSingleParagraph);
        EXPECT_EQ(recs[i].span, (BlockSpan{5 * i, 5 * i + 4}));
    }
    EXPECT_EQ(recs[0].record.metadata["section_heading"], nullptr);
    EXPECT_EQ(recs[0].record.metadata["section_level"], 0);
}

TEST(MdStructural, BlockKindsAndStripping) {
    auto recs = build("Intro with **bold** and [a link](x).\n\n- one\n  - *two*\n\n- [^1]\n\n"
                      "| a | b |\n|---|---|\n| 1 | 2 |\n\n```py\nx = *1*\n```\n\n### **Title**");
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(recs[0].record.content, "Intro with bold and a link.");
    EXPECT_EQ(recs[1].record.kind, RecordKind::BulletList);
    EXPECT_EQ(recs[1].record.content, "one\n  two");
    // The list that strips to nothing gives no record but keeps its block number.
    EXPECT_EQ(recs[2].record.kind, RecordKind::Table);
    EXPECT_EQ(recs[2].span, (BlockSpan{3, 3}));
    EXPECT_EQ(recs[3].record.content, "```py\nx = *1*\n```");
    EXPECT_EQ(recs[4].record.content, "**Title**");  // heading titles keep inline syntax
    EXPECT_EQ(recs[4].record.metadata["section_level"], 3);
}

TEST(MdStructural, LongParagraphCutAtSentences) {
    std::string sentence = "Sentence number one is here. ";
    std::string big;
    while (big.size() < 3000) big += sentence;
    auto recs = build(big);
    ASSERT_GE(recs.size(), 3u);
    for (const auto& r : recs) {
        EXPECT_LE(r.record.content.size(), 1200u);
        EXPECT_TRUE(brevora::is_prose_kind(r.record.kind));
    }
}

TEST(MdStructural, BlankDocument) {
    EXPECT_TRUE(build("").empty());
    EXPECT_TRUE(build(" \n\t\n ").empty());
    EXPECT_TRUE(build("---\ntitle: x\n---\n").empty());
}

TEST(MdProseMerger, Table) {
    struct Case {
        const char* name;
        size_t pending_len;
        RecordKind incoming_kind;
        size_t incoming_len;
        bool merged;
    };
    const Case cases[] = {
        {"1400 + 100 stays under 1550", 1400, RecordKind::ShortDisconnectedParagraph, 100, true},
        {"1460 + 100 does not", 1460, RecordKind::ShortDisconnectedParagraph, 100, false},
        {"1449 + 100 is 1549", 1449, RecordKind::ShortDisconnectedParagraph, 100, true},
        {"1450 + 100 is 1550", 1450, RecordKind::ShortDisconnectedParagraph, 100, false},
        {"349 bytes merges", 500, RecordKind::PlainParagraph, 349, true},
        {"350 bytes does not", 500, RecordKind::PlainParagraph, 350, false},
        {"a list is never merged", 100, RecordKind::BulletList, 10, false},
    };
    for (const auto& k : cases) {
        s::ProseMerger m;
        EXPECT_FALSE(m.push(prose_record(std::string(k.pending_len, 'p'), 0), 350).has_value());
        SpannedRecord incoming = prose_record(std::string(k.incoming_len, 'i'), 1);
        incoming.record.kind = k.incoming_kind;
        auto out = m.push(std::move(incoming), 350);
        EXPECT_EQ(!out.has_value(), k.merged) << k.name;
        auto pending = m.take_pending();
        ASSERT_TRUE(pending.has_value());
        if (k.merged) {
            EXPECT_EQ(pending->record.content.size(), k.pending_len + 1 + k.incoming_len) << k.name;
            EXPECT_EQ(pending->record.kind, brevora::prose_class(pending->record.content.size())) << k.name;
            EXPECT_EQ(pending->span, (BlockSpan{0, 1})) << k.name;
        } else {
            EXPECT_EQ(out->record.content.size(), k.pending_len) << k.name;
        }
        EXPECT_FALSE(m.take_pending().has_value());
    }
}

TEST(MdProseMerger, KeepsPendingMetadataAndJoinsSpans) {
    s::ProseMerger m;
    SpannedRecord first = prose_record(std::string(400, 'a'), 4);
    first.record.metadata = s::md_metadata(std::string("First"), 2);
    SpannedRecord second = prose_record("tail", 9);
    second.record.metadata = s::md_metadata(std::string("Other"), 3);
    SpannedRecord spanless = prose_record("more", 0);
    spanless.span.reset();
    (void)m.push(std::move(first), 350);
    (void)m.push(std::move(second), 350);
    (void)m.push(std::move(spanless), 350);
    auto p = m.take_pending();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->record.content, std::string(400, 'a') + "\ntail\nmore");
    EXPECT_EQ(p->record.metadata["section_heading"], "First");
    EXPECT_EQ(p->span, (BlockSpan{4, 9}));
}

// merge_short_prose starts at the first pair that merges and compacts the list in place; what it
// returns must be what one merger run over every record gives, each record with its own metadata
// (a record moved down over merged ones keeps its own, a merged run keeps its first record's).
TEST(MdProseMerger, MergeShortProseMatchesAMergerOverEveryRecord) {
    using K = RecordKind;
    const std::vector<std::vector<std::pair<K, size_t>>> cases = {
        {},
        {{K::PlainParagraph, 20}},
        {{K::Heading, 5}, {K::CodeBlock, 30}, {K::PlainParagraph, 40}, {K::Heading, 3}, {K::PlainParagraph, 10}},
        {{K::Heading, 5}, {K::PlainParagraph, 500}, {K::PlainParagraph, 20}},
        {{K::PlainParagraph, 40}, {K::PlainParagraph, 30}, {K::CodeBlock, 5}, {K::PlainParagraph, 1460},
         {K::PlainParagraph, 100}, {K::PlainParagraph, 10}, {K::PlainParagraph, 10}},
        {{K::BulletList, 10}, {K::PlainParagraph, 1460}, {K::PlainParagraph, 100}, {K::Heading, 2}, {K::PlainParagraph, 9},
         {K::PlainParagraph, 9}},
        // Runs that merge, then records that do not, so that later records move down over the
        // merged ones; a run at the very end; a long record between two runs.
        {{K::PlainParagraph, 20}, {K::PlainParagraph, 20}, {K::PlainParagraph, 20}, {K::CodeBlock, 7}, {K::Heading, 3},
         {K::PlainParagraph, 500}, {K::PlainParagraph, 30}, {K::Table, 12}, {K::PlainParagraph, 1300},
         {K::PlainParagraph, 40}, {K::PlainParagraph, 40}, {K::BulletList, 8}, {K::PlainParagraph, 60}, {K::PlainParagraph, 60}},
        {{K::PlainParagraph, 349}, {K::PlainParagraph, 349}, {K::PlainParagraph, 349}, {K::PlainParagraph, 349},
         {K::PlainParagraph, 349}, {K::PlainParagraph, 349}, {K::PlainParagraph, 10}},
    };
    auto records_of = [](const std::vector<std::pair<K, size_t>>& shape) {
        SpannedRecordList out;
        uint64_t i = 0;
        for (auto [kind, len] : shape) {
            SpannedRecord r = prose_record(para(len, static_cast<char>('a' + i % 26)), i);
            r.record.kind = brevora::is_prose_kind(kind) ? r.record.kind : kind;
            r.record.metadata = s::md_metadata("h" + std::to_string(i), static_cast<uint8_t>(i % 6));
            out.push_back(std::move(r));
            ++i;
        }
        return out;
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SpannedRecordList expected;
        s::ProseMerger merger;
        for (auto& r : records_of(cases[c]))
            if (auto done = merger.push(std::move(r), s::PROSE_MERGE_THRESHOLD)) expected.push_back(std::move(*done));
        if (auto last = merger.take_pending()) expected.push_back(std::move(*last));
        SpannedRecordList got = s::merge_short_prose(records_of(cases[c]));
        ASSERT_EQ(got.size(), expected.size()) << "case " << c;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].record.content, expected[i].record.content) << "case " << c << " record " << i;
            EXPECT_EQ(got[i].record.kind, expected[i].record.kind) << "case " << c << " record " << i;
            EXPECT_EQ(got[i].span, expected[i].span) << "case " << c << " record " << i;
            EXPECT_EQ(got[i].record.metadata, expected[i].record.metadata) << "case " << c << " record " << i;
        }
    }
}

// A kept object of the same keys whose values have other types (a number for the heading, a text
// for the level, a text for the document) is refilled to what a fresh record holds.
TEST(MdStructural, RecordsOnKeptObjectsOfOtherValueTypesMatchFreshOnes) {
    const std::string text = "before\n\n# Title\n\nunder it\n\n## Sub\n\n- a\n- b";
    std::vector<Json> fresh;
    for (const auto& r : build(text)) fresh.push_back(r.record.metadata);
    const Json odd[] = {
        Json{{"section_heading", 5}, {"section_level", "x"}, {"document_metadata", "d"}},
        Json{{"section_heading", nullptr}, {"section_level", -3}, {"document_metadata", true}},
        Json{{"section_heading", "old"}, {"section_level", 2.5}, {"document_metadata", nullptr}},
    };
    for (const Json& kept : odd) {
        for (size_t i = 0; i < fresh.size(); ++i) {
            brevora::Meta copy(kept);
            brevora::spare_metadata::keep(copy);
        }
        std::vector<Json> got;
        for (const auto& r : build(text)) got.push_back(r.record.metadata);
        EXPECT_EQ(got, fresh) << kept.dump();
    }
}

// Records built after the metadata of earlier ones was handed back for reuse carry their own
// headings and levels, whatever the reused objects held (a long heading, none, another level).
TEST(MdStructural, RecordsOnReusedMetadataMatchFreshOnes) {
    const std::string first = "# " + std::string(80, 'L') + "\n\nx\n\n### Short\n\ny\n\nz";
    const std::string second = "plain before any heading\n\n## Next\n\nw\n\n# " + std::string(40, 'M') + "\n\nv";
    auto metadata_of = [](const SpannedRecordList& records) {
        std::vector<Json> out;
        for (const auto& r : records) out.push_back(r.record.metadata);
        return out;
    };
    const std::vector<Json> fresh = metadata_of(build(second));
    for (auto& r : build(first)) brevora::spare_metadata::keep(r.record.metadata);
    EXPECT_EQ(metadata_of(build(second)), fresh);
    for (auto& r : build(second)) brevora::spare_metadata::keep(r.record.metadata);
    for (auto& r : build(second)) brevora::spare_metadata::keep(r.record.metadata);
    EXPECT_EQ(metadata_of(build(second)), fresh);
}

// Records built for a caller's document refer to that document, and are otherwise the records
// the mode's own document gets, whole or in batches.
TEST(MdStructural, RecordsBuiltForAGivenDocumentReferToIt) {
    const std::string text = "# A\n\nx\n\n- one\n- two\n\n" + para(400) + "\n\n```\ncode\n```\n\n## B\n\ny";
    const brevora::SharedDocument document = brevora::share_document(Json::object({{"source_type", "ipynb"}}));
    auto own_blocks = brevora::text::markdown::parse_blocks_from(text, 0);
    const SpannedRecordList own = s::build_chunks_from_blocks(own_blocks);
    ASSERT_GT(own.size(), 3u);

    auto whole_blocks = brevora::text::markdown::parse_blocks_from(text, 0);
    SpannedRecordList batched;
    auto batch_blocks = brevora::text::markdown::parse_blocks_from(text, 0);
    s::produce_records_from_blocks(batch_blocks, 2, [&](SpannedRecordList&& batch) {
        for (auto& r : batch) batched.push_back(std::move(r));
        return true;
    }, document);
    for (const SpannedRecordList& built : {s::build_chunks_from_blocks(whole_blocks, document), batched}) {
        ASSERT_EQ(built.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(built[i].record.content, own[i].record.content);
            EXPECT_EQ(built[i].record.kind, own[i].record.kind);
            EXPECT_EQ(built[i].record.metadata, own[i].record.metadata);
            EXPECT_EQ(built[i].span, own[i].span);
            EXPECT_EQ(built[i].record.document, document);
            EXPECT_EQ(own[i].record.document->dump(), R"({"source_type":"md"})");
        }
    }
}

// A heading record's title is cut out of the block's own text: the same title, section heading and
// level as read from the text, short titles and long ones, with white space and marks around them.
TEST(MdStructural, HeadingRecordsCarryTheTitleReadFromTheirText) {
    const std::string texts[] = {
        "# A",
        "  ## Spaced, and long enough to need a buffer of its own  ",
        "###",
        "#",
        "### Three ###",
        "Title\n-----",
        "\xC2\xA0# Non-breaking\xC2\xA0",
        "#" + std::string(40, 'M'),
        "",
    };
    for (const std::string& text : texts) {
        s::StructuralBuilder builder;
        builder.advance(brevora::text::markdown::MdBlock{text, 7, brevora::text::markdown::MdBlockKind::Heading});
        const SpannedRecordList recs = builder.take_records();
        ASSERT_EQ(recs.size(), 1u) << text;
        const std::string title = brevora::text::markdown::extract_heading_text(text);
        EXPECT_EQ(recs[0].record.content, title) << text;
        EXPECT_EQ(recs[0].record.metadata["section_heading"], title) << text;
        EXPECT_EQ(recs[0].record.metadata["section_level"], brevora::text::markdown::heading_level(text)) << text;
        EXPECT_EQ(recs[0].span, (BlockSpan{7, 7})) << text;
    }
}

// Prose records take their text from the gathered pieces, a lone paragraph's from the storage of
// its own block: whatever the block's room (more than the stripped text needs, less, or the
// small inline buffer), records alone or gathered, and one builder over case after case.
TEST(MdStructural, ProseRecordsWhateverTheRoomOfTheirBlocks) {
    using brevora::text::markdown::MdBlock;
    using BK = brevora::text::markdown::MdBlockKind;
    struct Case {
        std::vector<std::pair<BK, std::string>> blocks;
        std::vector<std::string> records;
    };
    const std::string images = "<img><img><img><img><img>";  // strips to more bytes than it has
    const std::string link = "[a](" + std::string(300, 'u') + ")";  // to far fewer
    const Case cases[] = {
        {{{BK::CodeBlock, "```\nx\n```"}, {BK::Paragraph, "text between code"}, {BK::CodeBlock, "```\ny\n```"}},
         {"```\nx\n```", "text between code", "```\ny\n```"}},
        {{{BK::Paragraph, images}}, {"[Image][Image][Image][Image][Image]"}},
        {{{BK::Paragraph, link}, {BK::Heading, "# H"}}, {"a", "H"}},
        {{{BK::Paragraph, "first one."}, {BK::Paragraph, "second one."}, {BK::Paragraph, "third."}},
         {"first one.\nsecond one.\nthird."}},
        {{{BK::Paragraph, "short."}, {BK::Paragraph, para(300)}}, {"short.\n" + para(300)}},
        {{{BK::Paragraph, para(900)}, {BK::Paragraph, para(400, 'b')}}, {para(900), para(400, 'b')}},
        {{{BK::Paragraph, para(400)}, {BK::Paragraph, images}, {BK::Paragraph, link}},
         {para(400) + "\n[Image][Image][Image][Image][Image]\na"}},
        {{{BK::Paragraph, "<b></b>"}, {BK::Paragraph, "line one\nline *two*"}}, {"line one\nline two"}},
        {{{BK::Paragraph, "a"}, {BK::Heading, "# H"}, {BK::Paragraph, "b"}}, {"a", "H", "b"}},
    };
    auto contents = [](s::StructuralBuilder& builder, const Case& k) {
        uint64_t index = 0;
        for (const auto& [kind, text] : k.blocks) {
            MdBlock block{text, index++, kind};
            builder.advance_from(block);
        }
        builder.flush_prose();
        std::vector<std::string> out;
        for (const auto& r : builder.take_records()) out.push_back(r.record.content);
        return out;
    };
    s::StructuralBuilder shared;
    for (const auto& k : cases) {
        s::StructuralBuilder fresh;
        EXPECT_EQ(contents(fresh, k), k.records) << k.blocks.front().second.substr(0, 40);
        EXPECT_EQ(contents(shared, k), k.records) << k.blocks.front().second.substr(0, 40);
    }
}
