// Feeding Markdown slice by slice gives the blocks and records of one pass over the whole text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/blocks/markdown/block_parser.h"
#include "text/blocks/markdown/block_stream.h"
#include "modes/markdown/structural.h"
#include "modes/markdown/structural_stream.h"

using brevora::text::markdown::MdBlock;
using brevora::text::markdown::SpannedRecordList;
using brevora::text::markdown::block_stream::BlockStream;
using brevora::text::markdown::block_stream::resume_point;

namespace {

// Documents whose cut points matter: fences with blank lines inside, setext headings, tables,
// lists, short and long prose, CR LF, white-space-only lines and multi-byte characters.
const std::vector<std::string>& documents() {
    static const std::vector<std::string> docs = [] {
        std::string long_para;
        while (long_para.size() < 1500) long_para += "A sentence that keeps going on. ";
        return std::vector<std::string>{
            "# Title\n\nIntro para.\n\n```js\nlet a = 1;\n\n\nlet b = 2;\n```\n\nAfter code.\n",
            "Setext\n======\n\ntext *one*\ntext two\n\n  \n- a\n  - b\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\nend",
            "```\nunclosed fence\n\nstill code\n",
            "a\n\n\n\nb\n \t\nc\r\n\r\nd\n\n---\n\n## H2\n\n" + long_para + "\n\nshort\n\nshort too\n",
            "caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve\n\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n\n```\n\xC3\xA9\n```\n",
            "``` \n  ```\n\n ```x\n\ny\n```\n\nz\n",
            "p1\n\np2\n\np3\n\n# H\n\np4\n\n- l\n\np5",
            // Wrapped and nested list items, a column-0 line ending a list, a list at the end.
            "- item one\n  wrapped one\n    deeper wrap\n- item two\nafter\n\n  - nested start\n\tcontinued\n\n"
            "closing para\n  indented para line\n- last\n  tail",
            // Comments at the start, spanning blank lines and a fence line, with text after "-->",
            // inside a fence, inline, closing only after their opening dashes, and never closed.
            "<!-- badges -->\n# Title\n<!-- YAML\nadded: v1\n\n```\nnot a fence\n-->\n\n* `fd` {integer} the\n"
            "  file descriptor\n<!-- a --> tail\n\n<!-- x\n\n--> ```\ncode <!-- in fence -->\n\n```\n\n"
            "text <!-- inline -->\n\n<!-->\n\nstill comment\n-->\n\nnext\n\n<!-- unclosed\n\nafter\n\nend\n",
            // Runs of short paragraphs, so that records of one slice merge into the one held back
            // from the slice before, none, one or several of them, and runs merge within a slice.
            "s1\n\ns2\n\ns3\n\n```\nc\n```\n\ns4\n\ns5\n\n" + long_para + "\n\nt1\n\nt2\n\nt3\n\n- l\n\nu1\n\nu2\n\n" +
                long_para.substr(0, 400) + "\n\nv1\n\n# H\n\nw1\n\nw2\n\nw3\n\nw4",
        };
    }();
    return docs;
}

std::vector<MdBlock> stream_blocks(const std::string& text, const std::vector<size_t>& cuts) {
    BlockStream bs;
    std::vector<MdBlock> out;
    size_t prev = 0;
    for (size_t cut : cuts) {
        for (auto& b : bs.push(std::string_view(text).substr(prev, cut - prev))) out.push_back(std::move(b));
        prev = cut;
    }
    for (auto& b : bs.push(std::string_view(text).substr(prev))) out.push_back(std::move(b));
    for (auto& b : bs.finish()) out.push_back(std::move(b));
    EXPECT_EQ(bs.next_index(), out.size());
    return out;
}

SpannedRecordList stream_records(const std::string& text, const std::vector<size_t>& cuts) {
    brevora::modes::markdown::structural::StructuralStream st;
    SpannedRecordList out;
    size_t prev = 0;
    for (size_t cut : cuts) {
        for (auto& r : st.push(std::string_view(text).substr(prev, cut - prev))) out.push_back(std::move(r));
        prev = cut;
    }
    for (auto& r : st.push(std::string_view(text).substr(prev))) out.push_back(std::move(r));
    for (auto& r : st.finish()) out.push_back(std::move(r));
    return out;
}

void expect_same_records(const SpannedRecordList& got, const SpannedRecordList& want, const std::string& where) {
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].span, want[i].span) << where << " record " << i;
        EXPECT_EQ(got[i].record.content, want[i].record.content) << where << " record " << i;
        EXPECT_EQ(got[i].record.kind, want[i].record.kind) << where << " record " << i;
        EXPECT_EQ(got[i].record.metadata, want[i].record.metadata) << where << " record " << i;
    }
}

}  // namespace

TEST(MdResumePoint, Table) {
    const std::pair<std::string, std::optional<size_t>> cases[] = {
        {"a\n\nb", 3},
        {"a\n  \n", 5},
        {"a\n\n", 3},
        {"a\n", std::nullopt},
        {"", std::nullopt},
        {"```\nx\n\ny", std::nullopt},  // the blank line is inside the fence
        {"```\nx\n```\n\ny", 11},
        {"a\n\nb\n\nc", 6},             // the last blank line
        {"a\n\n  ", 3},                 // a blank last line without LF is no cut
        {"``\n\n", 4},                  // two backticks open nothing
        {"<!-- a\n\nb -->\n\nc", 15},   // the blank line inside the comment is no cut
        {"<!-- a\n\nb", std::nullopt},   // a comment not closed yet may close later
        {"<!-- a -->\n\nb", 12},
        {"a\n<!-- b -->\n", std::nullopt},  // a comment's closing line is no blank line
        {"```\n<!--\n```\n\nx", 14},      // no comment inside a fence
        {"<!--\n```\n-->\n\nx", 14},      // no fence inside a comment
        {"````\n```\n\nx", std::nullopt},  // three backticks do not close a fence of four
        {"````\n```\n`````\n\nx", 16},     // five do
        {"<!-->\n\n-->\n", std::nullopt},  // "-->" only counts after the four opening characters
        // Lines whose first visible byte is plain ASCII are passed over untrimmed; white space
        // before a fence or comment, and blank lines of other white space, are still seen.
        {"a\n\t```\nx\n\ny", std::nullopt},
        {"a\n  <!-- x\n\n-->\n\nb", 17},
        {"a\n \v\nb", 5},
        {"a\n\xe3\x80\x80\nb", 6},  // an ideographic space
        {"a\n\xe3\x80\x80x\n\nb", 8},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(resume_point(text), want) << text;
}

TEST(MdBlockStream, ReleasesOnlyCompleteBlocks) {
    BlockStream bs;
    EXPECT_TRUE(bs.push("a\n").empty());
    auto first = bs.push("\nb\n");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "a");
    EXPECT_EQ(first[0].index, 0u);
    EXPECT_EQ(bs.buffer(), "b\n");
    EXPECT_EQ(bs.next_index(), 1u);
    // A blank head releases nothing and numbers nothing.
    EXPECT_TRUE(bs.push("\n\n").size() == 1u);
    EXPECT_TRUE(bs.push("  \n\n").empty());
    auto rest = bs.finish();
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(bs.next_index(), 2u);
}

TEST(MdBlockStream, EverySingleCutMatchesWholeParse) {
    for (size_t d = 0; d < documents().size(); ++d) {
        const std::string& text = documents()[d];
        const auto whole = brevora::text::markdown::parse_blocks_from(text, 0);
        const auto whole_records = brevora::modes::markdown::structural::build_chunks_from_md_bytes(text).value();
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            std::string where = "doc " + std::to_string(d) + " cut " + std::to_string(cut);
            EXPECT_EQ(stream_blocks(text, {cut}), whole) << where;
            expect_same_records(stream_records(text, {cut}), whole_records, where);
        }
    }
}

TEST(MdBlockStream, ManyCutsMatchWholeParse) {
    for (size_t d = 0; d < documents().size(); ++d) {
        const std::string& text = documents()[d];
        const auto whole = brevora::text::markdown::parse_blocks_from(text, 0);
        const auto whole_records = brevora::modes::markdown::structural::build_chunks_from_md_bytes(text).value();
        // Byte-by-byte, and every pair of cut points.
        std::vector<size_t> bytewise;
        for (size_t i = 1; i < text.size(); ++i) bytewise.push_back(i);
        EXPECT_EQ(stream_blocks(text, bytewise), whole) << "doc " << d << " bytewise";
        expect_same_records(stream_records(text, bytewise), whole_records, "bytewise");
        const size_t step = text.size() / 40 + 1;
        for (size_t a = 0; a <= text.size(); a += step)
            for (size_t b = a; b <= text.size(); b += step / 2 + 1)
                EXPECT_EQ(stream_blocks(text, {a, b}), whole) << "doc " << d << " cuts " << a << "," << b;
    }
}

TEST(MdStructuralStream, RecordsArriveBeforeTheEnd) {
    brevora::modes::markdown::structural::StructuralStream st;
    auto early = st.push("# One\n\nfirst paragraph\n\n```\ncode\n```\n\n");
    // The heading and the paragraph are final once the code block follows; the code block pends
    // in the merger (a short paragraph after it could not join it, but it is only returned when
    // the next record arrives).
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0].record.content, "One");
    EXPECT_EQ(early[1].record.content, "first paragraph");
    auto rest = st.finish();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].record.kind, brevora::RecordKind::CodeBlock);
    EXPECT_EQ(st.next_block_index(), 3u);
}

namespace {

// The default mode in one pass over the whole decoded text: what any slicing must reproduce.
SpannedRecordList one_pass_records(const std::string& data) {
    std::string text = brevora::text::markdown::decode_body(data);
    brevora::modes::markdown::structural::StructuralBuilder builder;
    if (text.find_first_not_of(" \t\n\r\f\v") == std::string::npos) return {};
    for (auto& block : brevora::text::markdown::parse_blocks_from(text, 0)) builder.advance(std::move(block));
    builder.flush_prose();
    return brevora::modes::markdown::structural::merge_short_prose(builder.take_records());
}

}  // namespace

TEST(MdProduceRecords, EverySliceSizeMatchesOnePass) {
    std::vector<std::string> docs = documents();
    docs.push_back("---\ntitle: x\n---\n\n# After front matter\n\ntext\n\nmore\n");
    docs.push_back("# Windows\r\n\r\nline one\r\nline two\r\n\r\n- item\r\n");
    docs.push_back("\n \n\t\n");
    for (size_t d = 0; d < docs.size(); ++d) {
        const auto want = one_pass_records(docs[d]);
        for (size_t slice : {0, 1, 2, 3, 5, 8, 13, 64, 1000}) {
            SpannedRecordList got;
            brevora::modes::markdown::structural::produce_records(docs[d], slice, [&](SpannedRecordList&& batch) {
                EXPECT_FALSE(batch.empty());
                for (auto& r : batch) got.push_back(std::move(r));
                return true;
            });
            expect_same_records(got, want, "doc " + std::to_string(d) + " slice " + std::to_string(slice));
        }
    }
}

TEST(MdProduceRecords, StopsWhenTheSinkWantsNoMore) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "# Heading " + std::to_string(i) + "\n\nSome text.\n\n";
    size_t batches = 0;
    brevora::modes::markdown::structural::produce_records(text, 16, [&](SpannedRecordList&&) { return ++batches < 2; });
    EXPECT_EQ(batches, 2u);
}
