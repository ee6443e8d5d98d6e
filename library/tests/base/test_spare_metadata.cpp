// Metadata objects kept by the thread that dropped them and taken back by the next records built.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/spare_metadata.h"

namespace spare = brevora::spare_metadata;
using brevora::Json;
using brevora::Meta;
using brevora::MetaKey;

namespace {

// Drops whatever the calling thread keeps: each take that matches nothing drops one object.
void drain() {
    for (int i = 0; i < 1000; ++i) (void)spare::take({"no such key"});
}

Meta flat(const std::string& heading, uint64_t level) {
    return Meta(Json::object({{"section_heading", heading}, {"section_level", level}, {"document_metadata", nullptr}}));
}

}  // namespace

TEST(SpareMetadata, AKeptObjectComesBackOnlyForItsKeysInOrder) {
    drain();
    Meta m = flat("Intro", 2);
    spare::keep(m);
    EXPECT_TRUE(m.is_null());
    Json back = spare::take({"section_heading", "section_level", "document_metadata"});
    EXPECT_EQ(back, flat("Intro", 2));
    EXPECT_TRUE(spare::take({"section_heading", "section_level", "document_metadata"}).is_null());

    // Other keys, or the same in another order: the kept object is dropped, not handed out.
    for (auto keys : {std::initializer_list<std::string_view>{"section_heading", "section_level"},
                      std::initializer_list<std::string_view>{"section_level", "section_heading", "document_metadata"}}) {
        Meta again = flat("Intro", 2);
        spare::keep(again);
        EXPECT_TRUE(spare::take(keys).is_null());
        EXPECT_TRUE(spare::take({"section_heading", "section_level", "document_metadata"}).is_null());
    }
}

TEST(SpareMetadata, OnlySmallFlatObjectsAreKept) {
    drain();
    const Json refused[] = {
        Json(nullptr),
        Json("text"),
        Json::array({1, 2}),
        Json::object(),
        Json::object({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}}),
        Json::object({{"nested", Json::object({{"x", 1}})}}),
        Json::object({{"list", Json::array({1})}}),
        Json::object({{"long", std::string(300, 'x')}}),
        Json::object({{std::string(300, 'k'), 1}}),
    };
    for (const Json& value : refused) {
        Meta m(value);
        spare::keep(m);
        EXPECT_EQ(m, value) << value.dump().substr(0, 60);
    }
    EXPECT_TRUE(spare::take({}).is_null());
    EXPECT_TRUE(spare::take({"a", "b", "c", "d", "e"}).is_null());
}

// What is kept is bounded by the room the object holds, not its size alone: a list of entries, a
// key or a text with room for more than the limits is refused however little it holds. Every
// flat value (null, boolean, signed, unsigned and floating numbers, short text) is kept.
TEST(SpareMetadata, FlatValuesAreKeptAndRoomIsWhatCounts) {
    drain();
    std::vector<Meta> refused;
    refused.push_back(Meta(Json::object({{"bin", Json::binary({1, 2})}})));
    refused.push_back(Meta(Json::object({{"a", 1}, {"b", 2}})));
    refused.back().entries().reserve(8);
    std::string roomy_text;
    roomy_text.reserve(1000);
    roomy_text = "x";
    refused.push_back(Meta(Json::object({{"s", std::move(roomy_text)}})));
    std::string roomy_key;
    roomy_key.reserve(1000);
    roomy_key = "k";
    refused.push_back(Meta::object());
    refused.back().entries().push_back(brevora::MetaEntry{MetaKey::named, 1, std::move(roomy_key)});
    for (Meta& original : refused) {  // not a copy, which would have no spare room
        const Json before = original;
        spare::keep(original);
        EXPECT_EQ(original, before) << before.dump();
    }
    const Json kept[] = {
        Json::object({{"n", nullptr}}),
        Json::object({{"b", true}}),
        Json::object({{"i", -5}}),
        Json::object({{"u", 7u}}),
        Json::object({{"f", 2.5}}),
        Json::object({{"s", "short"}}),
        Json::object({{"n", nullptr}, {"b", false}, {"f", -0.5}, {"s", std::string(200, 's')}}),
    };
    for (const Json& value : kept) {
        Meta m(value);
        spare::keep(m);
        EXPECT_TRUE(m.is_null()) << value.dump();
        std::vector<std::string> keys;
        for (const auto& [key, unused] : value.items()) keys.push_back(key);
        const std::vector<std::string_view> views(keys.begin(), keys.end());
        Json back = views.size() == 1 ? spare::take({views[0]}) : spare::take({views[0], views[1], views[2], views[3]});
        EXPECT_EQ(back, value);
    }
}

TEST(SpareMetadata, AThreadKeepsABoundedNumberOfItsOwn) {
    drain();
    size_t kept = 0;
    for (int i = 0; i < 2000; ++i) {
        Meta m = flat("h", 1);
        spare::keep(m);
        kept += m.is_null() ? 1 : 0;
    }
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 2000u);
    // Another thread has none of them.
    std::thread([] { EXPECT_TRUE(spare::take({"section_heading", "section_level", "document_metadata"}).is_null()); })
        .join();
    size_t taken = 0;
    while (!spare::take({"section_heading", "section_level", "document_metadata"}).is_null()) ++taken;
    EXPECT_EQ(taken, kept);
}

// take_into compares its literal keys where it is called: a key that differs only in its length,
// its last byte or its place, or one key more or fewer, must drop the kept object, not hand it out.
TEST(SpareMetadata, TakeIntoMatchesItsLiteralKeysExactly) {
    const Json others[] = {
        Json::object({{"section_headinG", "Intro"}, {"section_level", 2}, {"document_metadata", nullptr}}),
        Json::object({{"section_heading", "Intro"}, {"section_leve", 2}, {"document_metadata", nullptr}}),
        Json::object({{"section_heading", "Intro"}, {"section_level", 2}, {"document_metadata_", nullptr}}),
        Json::object({{"section_level", 2}, {"section_heading", "Intro"}, {"document_metadata", nullptr}}),
        Json::object({{"section_heading", "Intro"}, {"section_level", 2}}),
        Json::object({{"section_heading", "Intro"}, {"section_level", 2}, {"document_metadata", nullptr}, {"x", 1}}),
    };
    for (const Json& other : others) {
        drain();
        Meta m(other);
        spare::keep(m);
        ASSERT_TRUE(m.is_null()) << other.dump();
        Meta out;
        EXPECT_FALSE(spare::take_into(out, MetaKey::section_heading, MetaKey::section_level, MetaKey::document_metadata))
            << other.dump();
        EXPECT_TRUE(out.is_null()) << other.dump();
        // Dropped, not left for the next take.
        EXPECT_TRUE(spare::take({"section_heading", "section_level", "document_metadata"}).is_null()) << other.dump();
    }
    drain();
    Meta m = flat("Intro", 2);
    spare::keep(m);
    Meta out;
    EXPECT_TRUE(spare::take_into(out, MetaKey::section_heading, MetaKey::section_level, MetaKey::document_metadata));
    EXPECT_EQ(out, flat("Intro", 2));
}

// A list of texts holds room of its own: only an empty one with none (plain text's footnotes, on
// every record) is kept.
TEST(SpareMetadata, AListOfTextsIsKeptOnlyEmptyAndWithoutRoom) {
    drain();
    auto with_list = [](std::vector<std::string> list) {
        Meta m = Meta::object(2);
        m.add(MetaKey::footnotes_captions, std::move(list)).add(MetaKey::page_number, nullptr);
        return m;
    };
    std::vector<Meta> refused;
    refused.push_back(with_list({"a note"}));
    std::vector<std::string> roomy;
    roomy.reserve(4);
    refused.push_back(with_list(std::move(roomy)));  // moved, not copied: its room goes with it
    for (Meta& m : refused) {
        const Json before = m.to_json();
        spare::keep(m);
        EXPECT_EQ(m.to_json(), before);
    }
    Meta m = with_list({});
    spare::keep(m);
    EXPECT_TRUE(m.is_null());
    Meta out;
    EXPECT_TRUE(spare::take_into(out, MetaKey::footnotes_captions, MetaKey::page_number));
    EXPECT_EQ(out.to_json(), Json::object({{"footnotes_captions", Json::array()}, {"page_number", nullptr}}));
}
