// Chunk metadata as typed fields: what a JSON object becomes and reads back as, key order and
// number kinds included, and how a key is written in its place.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/json.h"
#include "base/metadata.h"
#include "dispatch.h"

using brevora::Json;
using brevora::Meta;
using brevora::MetaKey;
using brevora::MetaPair;
using brevora::MetaValue;

namespace {

using Type = MetaValue::Type;

// Every value shape a builder or a document may hand over, with the plain type it is kept as.
// Reading back gives the same JSON, text for text (dump() shows unsigned, signed and float apart).
TEST(Metadata, JsonObjectsReadBackAsTheyWereInTheirOrder) {
    const struct {
        Json value;
        Type kept_as;
    } cases[] = {
        {nullptr, Type::null},
        {true, Type::boolean},
        {Json(uint64_t{18446744073709551615ULL}), Type::unsigned_number},
        {Json(int64_t{-3}), Type::signed_number},
        {Json(-0.0), Type::real},
        {"Intro", Type::text},
        {Json::array({"a", "b"}), Type::texts},
        {Json::array({uint64_t{2}, uint64_t{7}}), Type::pair},
        {Json::array(), Type::tree},
        {Json::array({1, "a"}), Type::tree},
        {Json::array({-1, 2}), Type::tree},
        {Json::array({uint64_t{1}, uint64_t{2}, uint64_t{3}}), Type::tree},
        {Json::object({{"source_type", "md"}, {"x", Json::array({nullptr})}}), Type::tree},
    };
    for (const auto& c : cases) {
        // A listed key, a key outside the list, and the same once more after them: order kept.
        const Json object = {{"section_heading", c.value}, {"not a listed key", c.value}, {"chunk_index", c.value}};
        const Meta m(object);
        ASSERT_TRUE(m.is_object());
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(m.entries()[0].key, MetaKey::section_heading);
        EXPECT_EQ(m.entries()[1].key, MetaKey::named);
        EXPECT_EQ(m.entries()[1].key_name(), "not a listed key");
        EXPECT_EQ(m.entries()[0].value.type(), c.kept_as) << c.value.dump();
        EXPECT_EQ(m.dump(), object.dump());
        EXPECT_EQ(m["not a listed key"].dump(), c.value.dump());
    }
    // Anything but an object stays itself; null stays null.
    for (const Json& other : {Json(nullptr), Json("x"), Json::array({1}), Json(5)}) {
        const Meta m(other);
        EXPECT_FALSE(m.is_object());
        EXPECT_EQ(m.dump(), other.dump());
    }
}

// set() writes a present key in its place and appends a new one; add() appends, turning null
// metadata into an object.
TEST(Metadata, SetKeepsAKeysPlace) {
    Meta m;
    m.add(MetaKey::section_heading, "A").add(MetaKey::section_level, uint64_t{1}).add(MetaKey::document_metadata, nullptr);
    m.set(MetaKey::section_heading, std::optional<std::string>());
    m.set(MetaKey::record_range, MetaPair{0, 4});
    m.set(MetaKey::section_level, int64_t{-2});
    EXPECT_EQ(m.dump(),
              R"({"section_heading":null,"section_level":-2,"document_metadata":null,"record_range":[0,4]})");
    MetaValue* heading = m.find(MetaKey::section_heading);
    ASSERT_NE(heading, nullptr);
    heading->assign_text(std::string_view("B"));
    heading->assign_text(std::optional<std::string>("a heading long enough to be allocated"));
    EXPECT_EQ(m["section_heading"], "a heading long enough to be allocated");
    EXPECT_EQ(m.find(MetaKey::chunk_index), nullptr);
    // Copies are deep: a tree copied is not shared.
    m.set(MetaKey::document_metadata, MetaValue(Json::object({{"source_type", "txt"}})));
    Meta copy = m;
    copy.set(MetaKey::document_metadata, nullptr);
    EXPECT_EQ(m["document_metadata"], Json::object({{"source_type", "txt"}}));
    EXPECT_TRUE(copy["document_metadata"].is_null());
}

// add() moves each kind of value into its entry as it was handed over, and makes metadata that held
// another value than an object an object of the added keys alone.
TEST(Metadata, AddTakesEveryKindOfValueAndMakesAnObject) {
    Meta all;
    all.add(MetaKey::section_heading, std::optional<std::string>())
        .add(MetaKey::is_split, true)
        .add(MetaKey::chunk_index, uint64_t{18446744073709551615ULL})
        .add(MetaKey::overlap, int64_t{-3})
        .add(MetaKey::keyword_density, -0.0)
        .add(MetaKey::slide_title, std::string(40, 't'))
        .add(MetaKey::source, "s")
        .add(MetaKey::headings, std::vector<std::string>{"a", std::string(30, 'b')})
        .add(MetaKey::record_range, MetaPair{2, 7})
        .add(MetaKey::document_metadata, MetaValue(brevora::MetaTree(Json::object({{"source_type", "md"}}))));
    EXPECT_EQ(all.dump(), R"({"section_heading":null,"is_split":true,"chunk_index":18446744073709551615,"overlap":-3,)"
                          R"("keyword_density":-0.0,"slide_title":")" + std::string(40, 't') +
                              R"(","source":"s","headings":["a",")" + std::string(30, 'b') +
                              R"("],"record_range":[2,7],"document_metadata":{"source_type":"md"}})");
    for (const Json& other : {Json(nullptr), Json("x"), Json::array({1}), Json(5)}) {
        Meta m(other);
        m.add(MetaKey::chunk_index, uint64_t{3});
        EXPECT_TRUE(m.is_object());
        EXPECT_EQ(m.other(), nullptr);
        EXPECT_EQ(m.dump(), R"({"chunk_index":3})") << other.dump();
    }
}

// A shared value reads as the value it holds, in every chunk that holds it; a shared null is null.
TEST(Metadata, SharedValuesReadAsTheirValue) {
    const auto refs = std::make_shared<const MetaValue>(std::vector<std::string>{"<a@x>", std::string(30, 'r')});
    const auto none = std::make_shared<const MetaValue>(std::optional<std::string>());
    Meta first, second;
    first.add(MetaKey::references, MetaValue(refs)).add(MetaKey::message_subject, MetaValue(none));
    second.add(MetaKey::references, MetaValue(refs));
    EXPECT_EQ(first.find(MetaKey::references)->type(), Type::shared);
    EXPECT_EQ(first.find(MetaKey::message_subject)->type(), Type::null);
    const std::string list = R"(["<a@x>",")" + std::string(30, 'r') + R"("])";
    EXPECT_EQ(first.dump(), R"({"references":)" + list + R"(,"message_subject":null})");
    EXPECT_EQ(second.dump(), R"({"references":)" + list + "}");
    EXPECT_EQ(refs.use_count(), 3);
}

// Moving into null metadata takes the entries and leaves the source without any; moving into metadata
// that holds entries replaces them; swap exchanges two whole, a tree included.
TEST(Metadata, MovesAndSwapsCarryEverything) {
    Meta full;
    full.add(MetaKey::section_heading, "a heading long enough to be allocated").add(MetaKey::chunk_index, uint64_t{7});
    const std::string expected = full.dump();

    Meta empty;
    empty = std::move(full);
    EXPECT_EQ(empty.dump(), expected);
    EXPECT_EQ(full.size(), 0u);

    Meta other;
    other.add(MetaKey::slide_count, uint64_t{1}).add(MetaKey::slide_title, "old");
    other = std::move(empty);
    EXPECT_EQ(other.dump(), expected);
    EXPECT_EQ(other.find(MetaKey::slide_title), nullptr);

    // Moved into after its entries were cleared (kept room, no entries).
    Meta cleared;
    cleared.add(MetaKey::source, "x");
    cleared.clear();
    cleared = std::move(other);
    EXPECT_EQ(cleared.dump(), expected);

    Meta tree(Json("a value that is not an object"));
    tree.swap(cleared);
    EXPECT_EQ(tree.dump(), expected);
    EXPECT_TRUE(tree.is_object());
    EXPECT_FALSE(cleared.is_object());
    EXPECT_EQ(cleared.dump(), R"("a value that is not an object")");
    tree.swap(tree);
    EXPECT_EQ(tree.dump(), expected);
}

std::string fixture(const std::string& path) {
    std::ifstream in(std::string(BREVORA_TEST_DATA) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void expect_listed_keys(const brevora::ChunkList& chunks, const std::string& what) {
    for (const brevora::Chunk& c : chunks) {
        ASSERT_TRUE(c.metadata.is_object()) << what;
        std::set<MetaKey> seen;
        for (const brevora::MetaEntry& e : c.metadata.entries()) {
            EXPECT_NE(e.key, MetaKey::named) << what << ": " << e.key_name();
            EXPECT_TRUE(seen.insert(e.key).second) << what << ": " << e.key_name() << " twice";
        }
    }
}

// The office readers write every key of every mode as one of the listed keys, each once: a key
// missing from the list would travel by name.
TEST(Metadata, OfficeChunksWriteOnlyListedKeys) {
    const char* files[] = {"docx/basic.docx",  "docx/nested_tables.docx", "pptx/rich.pptx",
                           "pptx/charts.pptx", "ppt/lo_deck.ppt",         "doc/report_lo.doc",
                           "pictures/pictures_lo.doc", "pictures/pictures_lo.ppt"};
    const char* modes[] = {"default", "section", "semantic", "sentence", "page_aware", "sliding_window", "structural"};
    for (const char* file : files) {
        const std::string bytes = fixture(file);
        ASSERT_FALSE(bytes.empty()) << file;
        const std::string name = std::string(file).substr(std::string(file).find('/') + 1);
        for (const char* mode : modes) {
            const std::string what = std::string(file) + " " + mode;
            auto params = brevora::modes::parse(mode, 3, 1, 3, 15);
            auto chunks = brevora::dispatch::get_chunks_from_bytes(bytes, name, params);
            ASSERT_TRUE(chunks.ok()) << what << ": " << chunks.error().message;
            EXPECT_FALSE(chunks->empty()) << what;
            expect_listed_keys(*chunks, what);
            auto pictured = brevora::dispatch::get_chunks_with_images_from_bytes(bytes, name, params);
            ASSERT_TRUE(pictured.ok()) << what << ": " << pictured.error().message;
            expect_listed_keys(pictured->chunks, what + " with pictures");
        }
    }
}

}  // namespace
