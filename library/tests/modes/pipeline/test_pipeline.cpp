// The document pipeline: chunking a flattened document, stamping, and picture chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/markdown/structural.h"
#include "formats/json/extract.h"
#include "formats/json/json.h"
#include "modes/pipeline/pipeline.h"
#include "text/blocks/markdown/block_parser.h"

namespace pipeline = brevora::modes::pipeline;
using brevora::ChunkError;
using brevora::Json;
using brevora::NamedImage;
using brevora::text::markdown::BlockSpan;
using brevora::text::markdown::SpannedRecord;

namespace {

pipeline::Loaded loaded(std::string text, Json meta = Json::object({{"source_type", "rtf"}, {"x", 1}})) {
    pipeline::Loaded l;
    l.text = std::move(text);
    l.document_metadata = std::move(meta);
    return l;
}

SpannedRecord record_over(std::optional<BlockSpan> span) {
    return {span, {"c", brevora::modes::markdown::structural::md_metadata(std::nullopt, 0), brevora::RecordKind::PlainParagraph}};
}

}  // namespace

TEST(Pipeline, StampsDocumentMetadataInPlace) {
    auto r = pipeline::chunk(loaded("# T\n\nbody"), brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[1].content, "body");
    EXPECT_EQ(brevora::resolved_metadata((*r)[1]).dump(),
              R"({"section_heading":"T","section_level":1,"document_metadata":{"source_type":"rtf","x":1}})");
    EXPECT_EQ((*r)[0].content_type, "heading");
    // Every chunk of the call refers to one document, held once.
    EXPECT_TRUE((*r)[1].metadata["document_metadata"].is_null());
    EXPECT_EQ((*r)[0].document, (*r)[1].document);
    ASSERT_TRUE((*r)[0].document);
}

TEST(Pipeline, RecordRangeFromRecordStarts) {
    struct Case {
        std::vector<uint64_t> starts;
        BlockSpan span;
        uint64_t first, last;
    };
    const Case cases[] = {
        {{0, 2, 5}, {3, 6}, 1, 2},
        {{0, 2, 5}, {0, 0}, 0, 0},
        {{2}, {0, 0}, 0, 0},  // a block before the first start counts to record 0
        {{0, 2, 5}, {5, 5}, 2, 2},
        {{0, 0, 3}, {0, 1}, 1, 1},  // records without blocks share a start
    };
    const Json meta = Json::object({{"source_type", "json"}});
    const brevora::SharedDocument shared = brevora::share_document(meta);
    for (const auto& k : cases) {
        std::optional<std::vector<uint64_t>> starts = k.starts;
        auto out = pipeline::stamp(record_over(k.span), shared, starts);
        EXPECT_EQ(out.metadata["record_range"], Json::array({k.first, k.last}));
        EXPECT_EQ(out.metadata.back(), Json::array({k.first, k.last}));  // appended last
        EXPECT_EQ(brevora::resolved_metadata(out)["document_metadata"], meta);
    }
    // No span, no starts, or empty starts: no record_range, nothing else added.
    std::optional<std::vector<uint64_t>> none;
    std::optional<std::vector<uint64_t>> empty = std::vector<uint64_t>{};
    std::optional<std::vector<uint64_t>> some = std::vector<uint64_t>{0};
    EXPECT_FALSE(pipeline::stamp(record_over(BlockSpan{1, 1}), shared, none).metadata.contains("record_range"));
    EXPECT_FALSE(pipeline::stamp(record_over(BlockSpan{1, 1}), shared, empty).metadata.contains("record_range"));
    auto spanless = pipeline::stamp(record_over(std::nullopt), shared, some);
    EXPECT_FALSE(spanless.metadata.contains("record_range"));
    EXPECT_EQ(spanless.metadata.size(), 3u);
    // A key that is missing is appended; a metadata value that is not an object is left alone.
    SpannedRecord bare = record_over(std::nullopt);
    bare.record.metadata = brevora::Meta(Json::object({{"a", 1}}));
    EXPECT_EQ(brevora::resolved_metadata(pipeline::stamp(std::move(bare), shared, none)).dump(),
              R"({"a":1,"document_metadata":{"source_type":"json"}})");
    // A record that holds a range already has it written in its place, no second one appended.
    SpannedRecord ranged = record_over(BlockSpan{3, 6});
    ranged.record.metadata.add(brevora::MetaKey::record_range, brevora::MetaPair{9, 9})
        .add(brevora::MetaKey::chunk_index, uint64_t{4});
    std::optional<std::vector<uint64_t>> three = std::vector<uint64_t>{0, 2, 5};
    EXPECT_EQ(pipeline::stamp(std::move(ranged), shared, three).metadata.dump(),
              R"({"section_heading":null,"section_level":0,"document_metadata":null,"record_range":[1,2],"chunk_index":4})");
    SpannedRecord odd = record_over(BlockSpan{0, 0});
    odd.record.metadata = brevora::Meta(Json::array());
    EXPECT_EQ(pipeline::stamp(std::move(odd), shared, some).metadata, Json::array());
}

TEST(Pipeline, ChunkUsesRecordStartsOfTheText) {
    auto l = loaded("# One\n\nfirst\n\n# Two\n\nsecond", Json::object({{"source_type", "jsonl"}}));
    l.record_starts = std::vector<uint64_t>{0, 2};
    auto r = pipeline::chunk(l, brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 4u);
    const uint64_t want[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ((*r)[i].metadata["record_range"], Json::array({want[i], want[i]})) << i;
}

// Chunks from a reader's blocks or records are those of the text; a text that would be decoded
// first (a CR here) is parsed, whatever the blocks or records.
TEST(Pipeline, HandedOverBlocksGiveTheChunksOfTheText) {
    const std::string_view docs[] = {
        R"([{"a": 1, "b_c": "**x** y"}, {"d": ["p", "q"]}, "## heading", "plain text", {"e": {"f": 2}}])",
        R"({"total": 2, "data": [{"x": "a\r\nb"}, {"x": null}]})",
    };
    for (std::string_view json : docs) {
        auto with = brevora::json::load_bytes(json, "d.json");
        ASSERT_TRUE(with.ok()) << json;
        ASSERT_TRUE(with->blocks) << json;
        pipeline::Loaded without = *with;
        without.blocks.reset();
        // The same text with the default mode's records handed over instead of its blocks.
        pipeline::Loaded with_records = without;
        with_records.records =
            brevora::json::extract::parse_document(json, brevora::json::extract::Starts::Records).extract->records;
        ASSERT_TRUE(with_records.records) << json;
        for (std::string_view mode : {"default", "structural", "section"}) {
            auto b = pipeline::chunk(without, brevora::modes::parse(mode, 3, 1, 3, 15));
            for (const pipeline::Loaded* l : {&*with, &with_records}) {
                auto a = pipeline::chunk(*l, brevora::modes::parse(mode, 3, 1, 3, 15));
                ASSERT_TRUE(a.ok() && b.ok()) << json;
                ASSERT_EQ(a->size(), b->size()) << json;
                for (size_t i = 0; i < a->size(); ++i) {
                    EXPECT_EQ((*a)[i].content, (*b)[i].content) << json << " " << i;
                    EXPECT_EQ((*a)[i].content_type, (*b)[i].content_type) << json << " " << i;
                    EXPECT_EQ((*a)[i].metadata, (*b)[i].metadata) << json << " " << i;
                    ASSERT_TRUE((*a)[i].document && (*b)[i].document);
                    EXPECT_EQ(*(*a)[i].document, *(*b)[i].document) << json << " " << i;
                }
            }
        }
        auto moved = pipeline::chunk(std::move(*with), brevora::modes::parse("default", 3, 1, 3, 15));
        ASSERT_TRUE(moved.ok());
        EXPECT_EQ(moved->size(), pipeline::chunk(without, brevora::modes::parse("default", 3, 1, 3, 15))->size());
    }
}

TEST(Pipeline, BlankTextAndErrors) {
    auto blank = pipeline::chunk(loaded("  \n"), brevora::modes::parse("default", 0, 0, 0, 0));
    ASSERT_TRUE(blank.ok());
    EXPECT_TRUE(blank->empty());
    // The arguments are checked before the text is looked at, blank or not.
    auto blank_bad = pipeline::chunk(loaded("  \n"), brevora::modes::parse("nonsense", 0, 0, 0, 0));
    ASSERT_FALSE(blank_bad.ok());
    EXPECT_EQ(blank_bad.error(), ChunkError::invalid_argument("Unknown MD mode: nonsense"));
    auto blank_zero = pipeline::chunk(loaded("  \n"), brevora::modes::parse("sliding_window", 0, 0, 3, 15));
    ASSERT_FALSE(blank_zero.ok());
    EXPECT_EQ(blank_zero.error(), ChunkError::invalid_argument("window_size must be greater than 0"));
    auto bad = pipeline::chunk(loaded("text"), brevora::modes::parse("Default", 3, 1, 3, 15));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, ChunkError::Kind::InvalidArgument);
    EXPECT_EQ(bad.error().message, "Unknown MD mode: Default");
    auto zero = pipeline::chunk(loaded("text"), brevora::modes::parse("sentence", 3, 1, 0, 15));
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error().message, "sentences_per_chunk must be greater than 0");
}

TEST(Pipeline, PictureChunksComeFirstAndPicturesAreDeduplicated) {
    auto l = loaded("para");
    l.images = {{"a.png", "1"}, {"b.png", "2"}, {"a.png", "3"}};
    auto r = pipeline::chunk_with_images(l, brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->chunks.size(), 4u);
    const char* names[] = {"a.png", "b.png", "a.png"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r->chunks[i].content, names[i]);
        EXPECT_EQ(r->chunks[i].content_type, "image");
        EXPECT_EQ(r->chunks[i].metadata.dump(), std::string(R"({"image_name":")") + names[i] + "\"}");
    }
    EXPECT_EQ(r->chunks[3].content, "para");
    EXPECT_EQ(r->images, (brevora::ImageList{{"a.png", "1"}, {"b.png", "2"}}));

    // Blank text: only the picture chunks; a mode error, blank text or not, discards them.
    auto only = loaded("  \n");
    only.images = l.images;
    auto p = pipeline::chunk_with_images(only, brevora::modes::parse("default", 0, 0, 0, 0));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->chunks.size(), 3u);
    EXPECT_FALSE(pipeline::chunk_with_images(only, brevora::modes::parse("nonsense", 0, 0, 0, 0)).ok());
    l.images.push_back({"c.png", "4"});
    EXPECT_FALSE(pipeline::chunk_with_images(l, brevora::modes::parse("nonsense", 0, 0, 0, 0)).ok());

    // Many pictures with one name keep the first (names stay valid as the list grows).
    brevora::ImageList many;
    for (int i = 0; i < 100; ++i) many.push_back({"n" + std::to_string(i % 7) + ".png", std::to_string(i)});
    auto kept = pipeline::dedup_images(many);
    ASSERT_EQ(kept.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(kept[i].bytes, std::to_string(i));
}

TEST(Pipeline, LeadingRuleIsNotFrontMatter) {
    // Page one opens with a rule; pages are joined by "---" lines. Nothing may be dropped, and
    // record starts count the blocks of the text as it stands.
    auto l = loaded("---\nfirst page text\n\n---\n\nsecond page text", Json::object({{"source_type", "json"}}));
    l.record_starts = std::vector<uint64_t>{0, 1};
    auto r = pipeline::chunk(l, brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 1u);  // two short paragraphs merge into one record
    EXPECT_EQ((*r)[0].content, "first page text\nsecond page text");
    EXPECT_EQ((*r)[0].metadata["record_range"], Json::array({0, 1}));
}

namespace {

// produce()'s batches joined, or its failure; `batches` counts them.
brevora::Result<brevora::ChunkList> produced(pipeline::Loaded l, const brevora::modes::ModeParams& params,
                                             size_t& batches) {
    brevora::ChunkList all;
    batches = 0;
    auto st = pipeline::produce(std::move(l), params, [&](brevora::ChunkList&& batch) {
        EXPECT_FALSE(batch.empty());
        ++batches;
        brevora::append_batch(all, std::move(batch));
        return true;
    });
    if (!st) return std::move(st).error();
    return all;
}

std::string many_records_json(int n) {
    std::string json = "[";
    for (int i = 0; i < n; ++i) {
        if (i) json += ",";
        json += R"({"title": "Entry )" + std::to_string(i) + R"(", "body": "Some words about entry )" +
                std::to_string(i) + R"( that run on for a while so that each stays its own record, more or less."})";
    }
    return json + "]";
}

}  // namespace

// What produce() hands on, batch after batch, is chunk()'s result, whichever form the reader gave
// (blocks, records or only the text) and whatever the mode; a failure is chunk()'s and sends nothing.
TEST(Pipeline, ProduceHandsOnTheChunksOfChunk) {
    std::vector<pipeline::Loaded> forms;
    for (const std::string& json : {std::string(R"([{"a": 1, "b_c": "**x** y"}, "## heading", "plain text"])"),
                                    std::string(R"({"total": 2, "data": [{"x": "a\r\nb"}, {"x": null}]})"),
                                    many_records_json(3000)}) {
        auto with = brevora::json::load_bytes(json, "d.json");
        ASSERT_TRUE(with.ok() && with->blocks) << json;
        pipeline::Loaded text_only = *with;
        text_only.blocks.reset();
        pipeline::Loaded with_records = text_only;
        with_records.records =
            brevora::json::extract::parse_document(json, brevora::json::extract::Starts::Records).extract->records;
        forms.push_back(std::move(*with));
        forms.push_back(std::move(text_only));
        forms.push_back(std::move(with_records));
    }
    auto ruled = loaded("---\nfirst page text\n\n---\n\nsecond page text", Json::object({{"source_type", "json"}}));
    ruled.record_starts = std::vector<uint64_t>{0, 1};
    forms.push_back(std::move(ruled));
    forms.push_back(loaded(" \n"));

    const brevora::modes::ModeParams modes[] = {
        brevora::modes::parse("default", 3, 1, 3, 15),    brevora::modes::parse("structural", 3, 1, 3, 15),
        brevora::modes::parse("section", 3, 1, 3, 15),    brevora::modes::parse("default", 2, 2, 3, 15),
        brevora::modes::parse("Default", 3, 1, 3, 15),    brevora::modes::parse("sentence", 3, 1, 0, 15),
    };
    for (size_t f = 0; f < forms.size(); ++f) {
        for (const auto& params : modes) {
            auto want = pipeline::chunk(forms[f], params);
            size_t batches = 0;
            auto got = produced(forms[f], params, batches);
            ASSERT_EQ(got.ok(), want.ok()) << f << " " << params.name;
            if (!want.ok()) {
                EXPECT_EQ(got.error().message, want.error().message);
                EXPECT_EQ(batches, 0u);
                continue;
            }
            ASSERT_EQ(got->size(), want->size()) << f << " " << params.name;
            for (size_t i = 0; i < got->size(); ++i) {
                EXPECT_EQ((*got)[i].content, (*want)[i].content) << f << " " << i;
                EXPECT_EQ((*got)[i].content_type, (*want)[i].content_type) << f << " " << i;
                EXPECT_EQ(brevora::resolved_metadata((*got)[i]), brevora::resolved_metadata((*want)[i]))
                    << f << " " << i;
            }
            // The large document in the default mode comes in several batches.
            if (want->size() > 2000 && params.mode != brevora::modes::Mode::Section) {
                EXPECT_GT(batches, 1u) << f;
            }
        }
    }

    // A sink that wants no more ends the call after its first batch.
    size_t calls = 0;
    auto st = pipeline::produce(pipeline::Loaded(forms[6]), brevora::modes::parse("default", 3, 1, 3, 15),
                                [&](brevora::ChunkList&&) { return ++calls < 1; });
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(calls, 1u);
}

// A reader that vouches for its text's UTF-8 has its blocks used exactly when a text checked in
// full would have them used: never for a text that is decoded first (a byte order mark, a look of
// UTF-16 from its zero bytes, a CR) and always for one taken as it is (other zero bytes, non-ASCII
// text, a rule or front matter at its start). Blocks used where they must not be would give chunks
// of the undecoded text; chunk() and produce() alike.
TEST(Pipeline, TextVouchedUtf8UsesBlocksByTheSameRule) {
    std::string utf16_le, utf16_be;
    for (int i = 0; i < 40; ++i) {
        utf16_le += std::string("w") + '\0';
        utf16_be += std::string(1, '\0') + "w";
    }
    const std::string texts[] = {
        "## Title\n\nSome text.\n\n```\ncode\n```",
        "\xEF\xBB\xBF# Marked\n\ntext",
        "line one\r\nline two\n\npara\rthree",
        utf16_le,
        utf16_be,
        std::string("a\0b\n\nc", 7),
        "h\xC3\xA9llo w\xC3\xB6rld\n\n\xE2\x80\x83 indented",
        "---\nfront: matter\n---\nbody",
        "---\nno closing line\n\ntext",
    };
    for (const std::string& text : texts) {
        const pipeline::Loaded parsed = loaded(text);
        for (bool vouched : {false, true}) {
            pipeline::Loaded handed = loaded(text);
            handed.blocks = brevora::text::markdown::parse_blocks_from(text, 0);
            handed.text_is_utf8 = vouched;
            for (std::string_view mode : {"default", "structural"}) {
                const auto params = brevora::modes::parse(mode, 3, 1, 3, 15);
                auto want = pipeline::chunk(parsed, params);
                size_t batches = 0;
                for (auto got : {pipeline::chunk(handed, params), produced(handed, params, batches)}) {
                    ASSERT_TRUE(got.ok() && want.ok()) << text;
                    ASSERT_EQ(got->size(), want->size()) << text << " " << mode << " " << vouched;
                    for (size_t i = 0; i < got->size(); ++i) {
                        EXPECT_EQ((*got)[i].content, (*want)[i].content) << text << " " << mode << " " << vouched;
                        EXPECT_EQ(brevora::resolved_metadata((*got)[i]), brevora::resolved_metadata((*want)[i]))
                            << text << " " << mode << " " << i;
                    }
                }
            }
        }
    }
}
