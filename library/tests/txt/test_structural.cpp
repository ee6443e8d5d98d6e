// The default plain-text mode, end to end from bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/chunk.h"
#include "modes/txt/structural.h"
#include "formats/txt/txt.h"

using brevora::RecordKind;
using brevora::RecordList;
using brevora::modes::txt::structural::build_chunks_from_txt_bytes;

namespace {

// Lower-case prose of exactly `bytes` bytes, without sentence marks or list and heading cues.
std::string prose(size_t bytes, char fill = 'w') {
    std::string s;
    while (s.size() < bytes) s += std::string(7, fill) + " ";
    s.resize(bytes);
    s.back() = fill;
    return s;
}

RecordList build(const std::string& text) {
    auto r = build_chunks_from_txt_bytes(text);
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(r).value() : RecordList{};
}

struct Expected {
    RecordKind kind;
    size_t bytes;
};

void expect_shape(const RecordList& records, const std::vector<Expected>& expected, const std::string& label) {
    ASSERT_EQ(records.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(brevora::record_kind_name(records[i].kind), brevora::record_kind_name(expected[i].kind))
            << label << " #" << i;
        EXPECT_EQ(records[i].content.size(), expected[i].bytes) << label << " #" << i;
    }
}

}  // namespace

TEST(StructuralBuilder, BlankInputGivesNoRecords) {
    for (const char* text : {"", "   ", "\n\n\t\r\n", "\xC2\xA0\xE3\x80\x80"}) EXPECT_TRUE(build(text).empty()) << text;
}

TEST(StructuralBuilder, HeadingSetsTheSectionOfWhatFollows) {
    auto records = build("# Intro\n\nA first paragraph.\n\n- one\n- two\n\nSecond\n======\n\nMore text.");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].content, "Intro");
    EXPECT_EQ(records[0].kind, RecordKind::Heading);
    EXPECT_TRUE(records[0].metadata["section_heading"].is_null());
    EXPECT_EQ(records[1].content, "A first paragraph.");
    EXPECT_EQ(records[1].metadata["section_heading"], "Intro");
    EXPECT_EQ(records[2].kind, RecordKind::BulletList);
    EXPECT_EQ(records[2].content, "- one\n- two");
    EXPECT_EQ(records[2].metadata["section_heading"], "Intro");
    EXPECT_EQ(records[3].content, "Second");
    EXPECT_TRUE(records[3].metadata["section_heading"].is_null());
    EXPECT_EQ(records[4].metadata["section_heading"], "Second");
    EXPECT_EQ(brevora::resolved_metadata(records[4]).dump(),
              R"({"footnotes_captions":[],"page_number":null,"section_heading":"Second",)"
              R"("document_metadata":{"source_type":"txt"}})");
    // The document entry is held once for the whole call.
    for (const auto& r : records) EXPECT_EQ(r.document, records[0].document);
}

TEST(StructuralBuilder, ProseBufferAndFolding) {
    struct Case {
        std::string label;
        std::string text;
        std::vector<Expected> expected;
    };
    const std::string p100 = prose(100), p200 = prose(200), p700 = prose(700), p1000 = prose(1000),
                      p300 = prose(300);
    const Case cases[] = {
        {"100+200 join", p100 + "\n\n" + p200, {{RecordKind::PlainParagraph, 301}}},
        {"700+700 stay apart", p700 + "\n\n" + p700, {{RecordKind::PlainParagraph, 700}, {RecordKind::PlainParagraph, 700}}},
        {"1000+300 fold", p1000 + "\n\n" + p300, {{RecordKind::LongSingleParagraph, 1301}}},
        // 1000 + 350: too long to fold.
        {"1000+350", p1000 + "\n\n" + prose(350),
         {{RecordKind::LongSingleParagraph, 1000}, {RecordKind::PlainParagraph, 350}}},
        // 1200 + 349 = 1549 folds; 1201 + 349 would not.
        {"1200+349", prose(1200) + "\n\n" + prose(349), {{RecordKind::LongSingleParagraph, 1550}}},
        {"prose 89", prose(89), {{RecordKind::ShortDisconnectedParagraph, 89}}},
        {"prose 90", prose(90), {{RecordKind::PlainParagraph, 90}}},
        {"prose 900", prose(900), {{RecordKind::PlainParagraph, 900}}},
        {"prose 901", prose(901), {{RecordKind::LongSingleParagraph, 901}}},
        // A list between two short paragraphs keeps them apart.
        {"list between", prose(50) + "\n\n- a\n- b\n\n" + prose(60),
         {{RecordKind::ShortDisconnectedParagraph, 50}, {RecordKind::BulletList, 7}, {RecordKind::ShortDisconnectedParagraph, 60}}},
        {"heading between", prose(50) + "\n\n# Next\n\n" + prose(60),
         {{RecordKind::ShortDisconnectedParagraph, 50}, {RecordKind::Heading, 4}, {RecordKind::ShortDisconnectedParagraph, 60}}},
        {"code between", prose(50) + "\n\n```\nx\n```\n\n" + prose(60),
         {{RecordKind::ShortDisconnectedParagraph, 50}, {RecordKind::CodeBlock, 9}, {RecordKind::ShortDisconnectedParagraph, 60}}},
        {"table between", prose(50) + "\n\na | b\nc | d\n\n" + prose(60),
         {{RecordKind::ShortDisconnectedParagraph, 50}, {RecordKind::Table, 11}, {RecordKind::ShortDisconnectedParagraph, 60}}},
    };
    for (const auto& c : cases) expect_shape(build(c.text), c.expected, c.label);
}

TEST(StructuralBuilder, ProseBlockOver1200BytesIsCutAtSentences) {
    // Two 600-byte sentences with a few two-byte letters: within 1200 characters, so the block
    // model keeps the block whole, but over 1200 bytes the builder cuts it.
    auto sentence = [](char fill, size_t bytes) { return "\xC3\xA9\xC3\xA9" + prose(bytes - 5, fill) + "."; };
    const std::string fits = sentence('a', 600) + " " + sentence('b', 599);
    const std::string over = sentence('a', 600) + " " + sentence('b', 600);
    ASSERT_EQ(fits.size(), 1200u);
    ASSERT_EQ(over.size(), 1201u);
    expect_shape(build(fits), {{RecordKind::LongSingleParagraph, 1200}}, "1200");
    expect_shape(build(over), {{RecordKind::PlainParagraph, 600}, {RecordKind::PlainParagraph, 600}}, "1201");
}

TEST(StructuralBuilder, CarriageReturnsAreNormalised) {
    auto records = build("# Intro\r\n\r\nLine one\rLine two\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].content, "Intro");
    EXPECT_EQ(records[1].content, "Line one\nLine two");
}

TEST(StructuralBuilder, HeadingAtTheTopOfALongBlockPieceKeepsItsTitle) {
    auto records = build(std::string(1199, 'a') + "\n   \n# Intro\n\ntext");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].content, "Intro");
    EXPECT_EQ(records[1].kind, RecordKind::Heading);
    EXPECT_EQ(records[2].metadata["section_heading"], "Intro");
}

TEST(TxtEntryPoints, PathTestAndModes) {
    EXPECT_TRUE(brevora::txt::ensure_txt("NOTES.TXT").ok());
    EXPECT_TRUE(brevora::txt::ensure_txt(".txt").ok());
    for (const char* bad : {"notes.txt.bak", "notes"}) {
        auto st = brevora::txt::ensure_txt(bad);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().message, std::string("Expected .txt file path, got: ") + bad);
    }
    auto r = brevora::txt::FORMAT.bytes.chunk("", "", brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->empty());
    auto upper = brevora::txt::FORMAT.bytes.chunk("x", "", brevora::modes::parse("Default", 3, 1, 3, 15));
    ASSERT_FALSE(upper.ok());
    EXPECT_EQ(upper.error().message, "Unknown TXT mode: Default");
    auto bogus = brevora::txt::FORMAT.bytes.chunk("x", "", brevora::modes::parse("bogus", 0, 0, 0, 0));
    ASSERT_FALSE(bogus.ok());
    EXPECT_EQ(bogus.error().message, "Unknown TXT mode: bogus");
    auto chunks = brevora::txt::FORMAT.bytes.chunk("# Intro\n\nBody text.", "",
                                                   brevora::modes::parse("structural", 3, 1, 3, 15));
    ASSERT_TRUE(chunks.ok());
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ((*chunks)[0].content_type, "heading");
    EXPECT_EQ((*chunks)[1].content_type, "short_disconnected_paragraph");
}

TEST(TxtProduceRecords, EverySliceSizeMatchesOnePass) {
    const std::vector<std::string> docs = {
        "TITLE\n=====\n\n" + prose(200) + "\n\n" + prose(40) + "\n\n\n\n" + prose(30) + "\n\n- a\n- b\n\nshort\n",
        "a\n\n\nb\n\n\n\n\nc\n \n\nd\r\n\r\ne\r\rf\n\n",
        "# One\n\n" + prose(900) + "\n\n" + prose(500) + "\n\n## Two\n\n| a | b |\n| 1 | 2 |\n\n" + prose(3000) + "\n",
        "git clone x\n\nSECTION NAME\n\nsmall\n\nsmaller\n\ntiny\n\n" + prose(20) + "\nUnder\n-----\nafter\n\n",
        "\n\n \n\t\n",
        "only one block without breaks",
    };
    for (size_t d = 0; d < docs.size(); ++d) {
        auto collect = [&](size_t slice) {
            RecordList got;
            brevora::modes::txt::structural::produce_records(docs[d], slice, [&](RecordList&& batch) {
                EXPECT_FALSE(batch.empty());
                for (auto& r : batch) got.push_back(std::move(r));
                return true;
            });
            return got;
        };
        const RecordList whole = collect(0);  // no cut at all
        for (size_t slice = 1; slice <= docs[d].size() + 1; ++slice) {
            const RecordList got = collect(slice);
            ASSERT_EQ(got.size(), whole.size()) << "doc " << d << " slice " << slice;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].content, whole[i].content) << "doc " << d << " slice " << slice << " record " << i;
                EXPECT_EQ(got[i].kind, whole[i].kind) << "doc " << d << " slice " << slice << " record " << i;
                EXPECT_EQ(got[i].metadata, whole[i].metadata) << "doc " << d << " slice " << slice << " record " << i;
            }
        }
    }
}

TEST(TxtProduceRecords, StopsWhenTheSinkWantsNoMore) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "HEADING " + std::to_string(i) + "\n\n- a\n- b\n\n";
    size_t batches = 0;
    brevora::modes::txt::structural::produce_records(text, 16, [&](RecordList&&) { return ++batches < 2; });
    EXPECT_EQ(batches, 2u);
}
