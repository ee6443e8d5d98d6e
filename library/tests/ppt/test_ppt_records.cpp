// The container and the edit history: record headers, stream choice, persist resolution and the
// encrypted-deck test, over hand-built decks and their broken variants.
#include <gtest/gtest.h>

#include <string>

#include "../support/ole2_writer.h"
#include "../support/ppt_records.h"
#include "formats/ppt/persist.h"
#include "formats/ppt/records.h"

namespace brevora::ppt {
namespace {

namespace w = testing::ppt;

TEST(PptRecords, HeaderFieldsAndClamping) {
    const std::string s = w::rec(0x0FF0, "abcd", 3, 0xF) + w::rec_len(0x0FA0, "xy", 0xFFFFFFFFu);
    auto h = records::parse_header(s, 0, s.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->version, 0xF);
    EXPECT_EQ(h->instance, 3);
    EXPECT_EQ(h->record_type, 0x0FF0);
    EXPECT_EQ(h->body_start, 8u);
    EXPECT_EQ(h->body_end, 12u);
    // A declared length of 2^32-1 is cut at the range's end.
    auto big = records::parse_header(s, 12, s.size());
    ASSERT_TRUE(big);
    EXPECT_EQ(big->body_end, s.size());
    EXPECT_FALSE(records::parse_header(s, s.size() - 7, s.size()));
    EXPECT_FALSE(records::parse_header(s, 0, 7));
    EXPECT_FALSE(records::parse_header(s, s.size() + 1, s.size()));
}

TEST(PptRecords, WalkStopsWhenItCannotAdvance) {
    // A million empty records are walked one by one; a trailing partial header ends the walk.
    std::string s;
    for (int i = 0; i < 1000000; ++i) s += w::rec(0x1234, "");
    s += "abc";
    size_t n = 0;
    records::for_each(s, 0, s.size(), [&](const RecordHeader&) { ++n; });
    EXPECT_EQ(n, 1000000u);
}

std::string cfb(const std::vector<std::pair<std::string, std::string>>& streams,
                const std::vector<std::string>& storages = {}) {
    testing::Ole2Writer wr;
    for (const auto& s : storages) wr.storage(s);
    for (const auto& [path, data] : streams) wr.stream(path, data);
    return wr.build().bytes;
}

TEST(PptCfb, ChoosesTheRecordStreamAndItsCurrentUser) {
    struct Case {
        const char* name;
        std::string file;
        std::string stream;             // expected record stream, or "" for a failure
        std::optional<std::string> cu;  // expected Current User
        std::string error;
    };
    const Case cases[] = {
        {"root", cfb({{"/PowerPoint Document", "ROOT"}, {"/Current User", "CU"}}), "ROOT", "CU", ""},
        {"dual only", cfb({{"/PP97_DUALSTORAGE/PowerPoint Document", "DUAL"}, {"/PP97_DUALSTORAGE/Current User", "DCU"},
                           {"/Current User", "CU"}}),
         "DUAL", "DCU", ""},
        {"both", cfb({{"/PowerPoint Document", "ROOT"}, {"/PP97_DUALSTORAGE/PowerPoint Document", "DUAL"},
                      {"/PP97_DUALSTORAGE/Current User", "DCU"}, {"/Current User", "CU"}}),
         "ROOT", "CU", ""},
        {"current user is a storage", cfb({{"/PowerPoint Document", "ROOT"}}, {"/Current User"}), "ROOT",
         std::nullopt, ""},
        {"pp40 stream", cfb({{"/PP40", "x"}}), "", std::nullopt,
         "This is a PowerPoint 95 (or earlier) file, which is not supported. Convert it to .pptx first."},
        {"pp40 storage", cfb({}, {"/PP40"}), "", std::nullopt,
         "This is a PowerPoint 95 (or earlier) file, which is not supported. Convert it to .pptx first."},
        {"neither", cfb({{"/Other", "x"}}), "", std::nullopt,
         "Missing 'PowerPoint Document' stream \u2014 not a valid .ppt file"},
        {"record stream is a storage", cfb({}, {"/PowerPoint Document"}), "", std::nullopt,
         "Missing 'PowerPoint Document' stream \u2014 not a valid .ppt file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = PptCfb::open(c.file);
        ASSERT_TRUE(f);
        auto r = f->document_and_current_user();
        if (c.stream.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, ChunkError::Kind::Parse);
            EXPECT_EQ(r.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->first, c.stream);
        EXPECT_EQ(r->second, c.cu);
    }
    auto bad = PptCfb::open("not a compound file at all, just some text bytes");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("Cannot open .ppt file (invalid CFB format): ")) << bad.error().message;
    const std::string with_pictures = cfb({{"/PowerPoint Document", "ROOT"}, {"/Pictures", "PIX"}});
    auto pics = PptCfb::open(with_pictures);  // borrows the bytes
    ASSERT_TRUE(pics);
    auto p = pics->pictures_stream();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->value_or(""), "PIX");
    auto no_pics = PptCfb::open(cfb({{"/PowerPoint Document", "ROOT"}}))->pictures_stream();
    ASSERT_TRUE(no_pics);
    EXPECT_FALSE(no_pics->has_value());
}

w::Deck three_slides() {
    return w::build_deck({{{{0, "One"}}, {}}, {{{0, "Two"}}, {}}, {{{0, "Three"}}, {}}});
}

TEST(PptPersist, ResolvesTheSlidesInListOrder) {
    auto d = three_slides();
    auto r = persist::resolve(d.stream, d.current_user);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slide_offsets, d.slide_offsets);
    EXPECT_EQ(r->slide_atoms.size(), 3u);
    auto doc = records::parse_header(d.stream, d.document_offset, d.stream.size());
    EXPECT_EQ(r->document_body, std::make_pair(doc->body_start, doc->body_end));
    EXPECT_FALSE(persist::resolve(d.stream, std::nullopt));
}

TEST(PptPersist, CurrentUserProblemsLeaveTheDeckUnresolved) {
    auto d = three_slides();
    // Cut at each field: the header, the token, offsetToCurrentEdit.
    for (size_t cut : {0, 4, 8, 11, 12, 15, 19})
        EXPECT_FALSE(persist::resolve(d.stream, d.current_user.substr(0, cut))) << cut;
    EXPECT_TRUE(persist::resolve(d.stream, d.current_user.substr(0, 20)));
    for (uint32_t token : {0u, 0xF3D1C4DFu, 0xE391C05Eu})
        EXPECT_FALSE(persist::resolve(d.stream, w::current_user(static_cast<uint32_t>(d.edit_offset), token)));
    EXPECT_FALSE(persist::resolve(d.stream, w::current_user(0)));
    EXPECT_FALSE(persist::resolve(d.stream, w::current_user(static_cast<uint32_t>(d.stream.size()))));
    EXPECT_FALSE(persist::resolve(d.stream, w::current_user(0xFFFFFFF0u)));
    EXPECT_FALSE(persist::resolve(d.stream, w::rec(0x0FF5, d.current_user.substr(8))));
}

// A stream of `n` edits: edit i (0 oldest) has a directory mapping the Document (id 1) when
// `doc_in(i)`; every edit links to the one before.
template <typename F>
std::pair<std::string, std::string> edit_chain(const w::Deck& base, size_t n, F doc_in) {
    std::string s = base.stream;
    uint32_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t dir = static_cast<uint32_t>(s.size());
        s += doc_in(i) ? w::persist_directory(1, {static_cast<uint32_t>(base.document_offset)})
                       : w::persist_directory(500, {0});
        const uint32_t edit = static_cast<uint32_t>(s.size());
        s += w::user_edit(last, dir, 1);
        last = edit;
    }
    return {s, w::current_user(last)};
}

TEST(PptPersist, EditChains) {
    auto d = three_slides();
    // The deck's own edit (offset d.edit_offset) maps ids 1..4; a newer edit remapping slide 2 to
    // slide 3's record wins.
    std::string s = d.stream;
    auto r = persist::resolve(s, w::commit(s, 2, {static_cast<uint32_t>(d.slide_offsets[2])},
                                           static_cast<uint32_t>(d.edit_offset)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slide_offsets, (std::vector<size_t>{d.slide_offsets[2], d.slide_offsets[1], d.slide_offsets[2]}));

    // An edit pointing at itself stops the chain and resolves with what it has.
    std::string self = d.stream;
    const uint32_t dir2 = static_cast<uint32_t>(self.size());
    self += w::persist_directory(1, {static_cast<uint32_t>(d.document_offset), static_cast<uint32_t>(d.slide_offsets[0])});
    const uint32_t e2 = static_cast<uint32_t>(self.size());
    self += w::user_edit(e2, dir2, 1);
    auto r2 = persist::resolve(self, w::current_user(e2));
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->slide_offsets, (std::vector<size_t>{d.slide_offsets[0]}));

    // 5,000 edits: the Document mapped by the newest resolves; mapped only by the oldest, the
    // chain stops after 4,096 edits without it.
    auto newest = edit_chain(d, 5000, [](size_t i) { return i == 4999; });
    EXPECT_TRUE(persist::resolve(newest.first, newest.second));
    auto oldest = edit_chain(d, 5000, [](size_t i) { return i == 0; });
    EXPECT_FALSE(persist::resolve(oldest.first, oldest.second));
    auto within = edit_chain(d, 4096, [](size_t i) { return i == 0; });
    EXPECT_TRUE(persist::resolve(within.first, within.second));

    // A broken link anywhere in the chain (the previous edit names a Slide): no resolution.
    std::string broken = d.stream;
    EXPECT_FALSE(persist::resolve(broken, w::commit(broken, 1, {static_cast<uint32_t>(d.document_offset)},
                                                    static_cast<uint32_t>(d.slide_offsets[0]))));
}

TEST(PptPersist, DirectoryAndReferenceProblems) {
    auto d = three_slides();
    // Entries of count 4,095 running past their body: the offsets inside are still read.
    {
        std::string s = d.stream;
        const uint32_t dir = static_cast<uint32_t>(s.size());
        std::string body = w::u32le(1 | (4095u << 20)) + w::u32le(static_cast<uint32_t>(d.document_offset)) +
                           w::u32le(static_cast<uint32_t>(d.slide_offsets[0]));
        s += w::rec(0x1772, body);
        const uint32_t edit = static_cast<uint32_t>(s.size());
        s += w::user_edit(0, dir, 1);
        auto r = persist::resolve(s, w::current_user(edit));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->slide_offsets, (std::vector<size_t>{d.slide_offsets[0]}));
    }
    // The Document id mapped to a Notes record, or missing: no resolution.
    for (uint32_t doc_id : {7u, 99u}) {
        std::string s = d.stream;
        const uint32_t notes = w::append(s, w::container(0x03F0, ""));
        EXPECT_FALSE(persist::resolve(s, w::commit(s, 7, {notes}, static_cast<uint32_t>(d.edit_offset), doc_id)))
            << doc_id;
    }
    // The persist directory offset names another record.
    {
        std::string s = d.stream;
        const uint32_t edit = static_cast<uint32_t>(s.size());
        s += w::user_edit(0, static_cast<uint32_t>(d.document_offset), 1);
        EXPECT_FALSE(persist::resolve(s, w::current_user(edit)));
    }
    // A Document without a slide list of instance 0 reads like an unresolved deck.
    auto no_list = w::build_deck({{{}, {"Box"}}}, false);
    EXPECT_FALSE(persist::resolve(no_list.stream, no_list.current_user));
}

TEST(PptPersist, SlideListEntriesThatNameNoSlideAreLeftOut) {
    // Ids 0, 42 (unmapped) and 1 (the Document) name no Slide; the real slides keep their order.
    std::string list = w::slide_persist(2) + w::slide_persist(0) + w::slide_persist(42) + w::slide_persist(1) +
                       w::slide_persist(3) + w::rec(0x03F3, "ab");
    std::string s = w::container(0x03E8, w::container(0x0FF0, list, 1) + w::container(0x0FF0, list));
    const uint32_t s1 = w::append(s, w::container(0x03EE, ""));
    const uint32_t s2 = w::append(s, w::container(0x03EE, ""));
    auto r = persist::resolve(s, w::commit(s, 1, {0, s1, s2}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slide_offsets, (std::vector<size_t>{s1, s2}));
}

TEST(PptPersist, EncryptedDecks) {
    auto d = three_slides();
    auto encrypted = [&](bool with_ref, uint16_t session_type, uint32_t token) {
        std::string s = d.stream;
        const uint32_t session = static_cast<uint32_t>(s.size());
        s += w::container(session_type, "");
        const uint32_t dir = static_cast<uint32_t>(s.size());
        s += w::persist_directory(1, {static_cast<uint32_t>(d.document_offset), static_cast<uint32_t>(d.slide_offsets[0]),
                                      static_cast<uint32_t>(d.slide_offsets[1]), session});
        const uint32_t edit = static_cast<uint32_t>(s.size());
        s += w::user_edit(0, dir, 1, with_ref, 4);
        return persist::is_encrypted(s, w::current_user(edit, token));
    };
    EXPECT_TRUE(encrypted(true, 0x2F14, 0xF3D1C4DF));
    EXPECT_FALSE(encrypted(true, 0x2F14, 0xE391C05F));
    EXPECT_FALSE(encrypted(false, 0x2F14, 0xF3D1C4DF));  // body of 28 bytes: no reference
    EXPECT_FALSE(encrypted(true, 0x03EE, 0xF3D1C4DF));
    EXPECT_FALSE(persist::is_encrypted(d.stream, std::nullopt));
}

}  // namespace
}  // namespace brevora::ppt
