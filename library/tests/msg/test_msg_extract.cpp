// The Outlook message reader over compound files written in memory: property streams and string
// forms, recipients, bodies, class facts, attachments, attached messages and the Markdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../support/ole2_writer.h"
#include "formats/msg/extract.h"
#include "formats/msg/msg.h"
#include "formats/msg/nameid.h"
#include "formats/msg/props.h"

namespace brevora::msg::extract {
namespace {

using testing::Ole2Writer;
using namespace std::string_literals;

// Gives the low n bytes of v, least significant first, as compound files store their numbers:
// le(0x0C15, 2) is the bytes 15 0C. Higher bits are dropped, and n must not exceed 8, as the shift
// would then be wider than v.
std::string le(uint64_t v, int n) {
    std::string s(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// Pairs each character with a zero byte, which makes UTF-16LE for ASCII input only. No terminator
// is added, so a test that wants trailing NULs appends them itself.
std::string utf16(std::string_view ascii) {
    std::string s;
    for (char c : ascii) s += std::string{c, '\0'};
    return s;
}

// One property entry. The value takes eight bytes whatever the type, so a 32-bit number sits in
// the low half.
struct Prop {
    uint16_t type, id;
    uint64_t value;
};

// Builds a property stream: a zeroed header, then 16 bytes an entry (2 type, 2 identifier, 4
// fixed, 8 value). The header length depends on the owner: 32 for the message itself, 8 for a
// recipient or an attachment. A wrong length would shift every entry after it.
std::string props_stream(size_t header, const std::vector<Prop>& props) {
    std::string s(header, '\0');
    for (const Prop& p : props) s += le(p.type, 2) + le(p.id, 2) + le(6, 4) + le(p.value, 8);
    return s;
}

// An empty prefix means the message itself: name("", 0x0037, "001F") is "/__substg1.0_0037001F",
// the path the damaged-file test looks up by hand.
std::string name(std::string_view prefix, uint16_t id, std::string_view type) { return substg_path(prefix, id, type); }

// A small message: subject, sender, three recipients, a plain body and two attachments.
Ole2Writer basic_message() {
    Ole2Writer w;
    // The three entries are importance 2 (High), the sent time in 100 ns ticks since 1601, and
    // code page 1252. The ticks less 116444736000000000 are 1655526400 seconds after 1970, which
    // is 2022-06-18 04:26:40.
    w.stream("/__properties_version1.0",
             props_stream(32, {{3, 0x0017, 2}, {0x40, 0x0039, 133000000000000000ULL}, {3, 0x3FFD, 1252}}));
    w.stream(name("", 0x0037, "001F"), utf16("Quarterly report"));
    w.stream(name("", 0x0C1A, "001F"), utf16("Ann"));
    w.stream(name("", 0x5D01, "001F"), utf16("ann@example.com"));
    // The line end and the two UTF-16 NULs after it must not reach the body, which is expected as
    // "Hello team".
    w.stream(name("", 0x1000, "001F"), utf16("Hello team\r\n") + std::string(4, '\0'));
    // The third column is the recipient type: 1 goes to To, 2 to Cc and 3 to Bcc. It is turned
    // from a digit into a number when the property stream is written.
    const char* recips[][3] = {{"Bob", "bob@example.com", "1"}, {"Cy", "/o=ExchangeLabs/cn=Recipients/cn=cy", "2"},
                               {"Dee", "dee@example.com", "3"}};
    for (int i = 0; i < 3; ++i) {
        // Seven zeros and one digit make the eight-digit storage number, so this form serves for
        // fewer than ten recipients.
        const std::string p = "/__recip_version1.0_#0000000" + std::to_string(i);
        w.stream(p + "/__properties_version1.0", props_stream(8, {{3, 0x0C15, static_cast<uint64_t>(recips[i][2][0] - '0')}}));
        w.stream(name(p, 0x3001, "001F"), utf16(recips[i][0]));
        // Only Cy has the EX address type, so that one address must be left out and the name kept.
        w.stream(name(p, 0x3002, "001F"), utf16(i == 1 ? "EX" : "SMTP"));
        w.stream(name(p, 0x3003, "001F"), utf16(recips[i][1]));
    }
    const std::string a0 = "/__attach_version1.0_#00000000";
    w.stream(a0 + "/__properties_version1.0", props_stream(8, {{3, 0x3705, 1}}));
    // The folders in this name stay in the Markdown list, but the extracted picture must be called
    // photo.JPG.
    w.stream(name(a0, 0x3707, "001F"), utf16("../../photo.JPG"));
    w.stream(name(a0, 0x3701, "0102"), "\xFF\xD8\xFF\xE0 jpeg");
    const std::string a1 = "/__attach_version1.0_#00000001";
    w.stream(a1 + "/__properties_version1.0", props_stream(8, {{3, 0x3705, 1}}));
    // This attachment has a MIME type but no file name, so the list shows "(unnamed)
    // (application/pdf)". It is no picture either, which is why two attachments give one image.
    w.stream(name(a1, 0x370E, "001F"), utf16("application/pdf"));
    w.stream(name(a1, 0x3701, "0102"), "%PDF-1.4");
    return w;
}

// ASSERT macros cannot be used in a function that returns a value, so a failed read is recorded
// with ADD_FAILURE and an empty document is returned. The calling test then goes on and its own
// checks fail too.
MsgDocument read_ok(const std::string& bytes) {
    auto d = extract_document_bytes(bytes);
    if (!d) ADD_FAILURE() << d.error();
    return d ? std::move(d).value() : MsgDocument{};
}

TEST(MsgExtract, BasicMessageAndItsMarkdown) {
    const MsgDocument d = read_ok(basic_message().build().bytes);
    EXPECT_EQ(d.message_class, "IPM.Note");
    EXPECT_EQ(d.subject, "Quarterly report");
    EXPECT_EQ(d.from, "Ann <ann@example.com>");
    EXPECT_EQ(d.to, std::vector<std::string>{"Bob <bob@example.com>"});
    EXPECT_EQ(d.cc, std::vector<std::string>{"Cy"});  // an Exchange address keeps the name alone
    EXPECT_EQ(d.bcc, std::vector<std::string>{"Dee <dee@example.com>"});
    EXPECT_EQ(d.sent_date, "2022-06-18 04:26:40");
    EXPECT_EQ(d.importance, "High");
    EXPECT_EQ(d.body, "Hello team");
    // The sizes are asserted, not just expected, because the lines below index into the vectors.
    ASSERT_EQ(d.attachments.size(), 2u);
    ASSERT_EQ(d.images.size(), 1u);
    EXPECT_EQ(d.images[0].name, "photo.JPG");  // its folders dropped
    // Each header line but the last ends in two spaces, a Markdown hard break. The Bcc recipient
    // is left out here, though the metadata below does list it.
    EXPECT_EQ(document_to_markdown(d),
              "# Quarterly report\n\n**From:** Ann <ann@example.com>  \n**To:** Bob <bob@example.com>  \n"
              "**Cc:** Cy  \n**Sent:** 2022-06-18 04:26:40  \n**Importance:** High\n\nHello team\n\n"
              "## Attachments\n\n- ../../photo.JPG\n- (unnamed) (application/pdf)");
    const Json meta = msg::document_metadata(d);
    // The comparison is of the dumped text, so it pins the key order too. Absent values are
    // written as null, not left out.
    EXPECT_EQ(meta.dump(),
              R"({"source_type":"msg","message_class":"IPM.Note","subject":"Quarterly report","from":"Ann <ann@example.com>",)"
              R"("to":["Bob <bob@example.com>"],"cc":["Cy"],"bcc":["Dee <dee@example.com>"],"sent_date":"2022-06-18 04:26:40",)"
              R"("received_date":null,"importance":"High","conversation_topic":null,"has_attachments":true,"attachment_count":2})");
}

// The Markdown is the same whether the lines around the body fit the body's own room (then written
// into it) or not (then the whole is made afresh).
TEST(MsgExtract, MarkdownTheSameWhereverItIsWritten) {
    const MsgDocument d = read_ok(basic_message().build().bytes);
    // The second variant gives an attachment text of its own, so the part written after the body
    // is longer.
    MsgDocument embedded = d;
    embedded.attachments[1].embedded_text = "Forwarded text";
    for (const MsgDocument& base : {d, embedded}) {
        const std::string want = document_to_markdown(base);
        // The three sizes are spare capacity behind the body: none, too little for the surrounding
        // lines, and ample.
        for (size_t room : {size_t{0}, size_t{5}, size_t{4096}}) {
            MsgDocument doc = base;
            std::string body;
            // The capacity is reserved before the text is assigned, and the string is then moved
            // into the document, since a copy need not keep the spare room.
            body.reserve(doc.body->size() + room);
            body = *doc.body;
            doc.body = std::move(body);
            // Passing an rvalue lets the body's own buffer be reused. The expected text was made
            // from an lvalue, which leaves base intact for the next round.
            EXPECT_EQ(document_to_markdown(std::move(doc)), want) << room;
        }
    }
    MsgDocument bodiless = d;
    bodiless.body.reset();
    EXPECT_EQ(document_to_markdown(bodiless).find("Hello team"), std::string::npos);
    // With no body, the attachment heading follows the header lines after a single blank line,
    // with no gap where the body would stand.
    EXPECT_NE(document_to_markdown(bodiless).find("**Importance:** High\n\n## Attachments"), std::string::npos);
}

TEST(MsgExtract, Failures) {
    auto not_cfb = extract_document_bytes("hello");
    ASSERT_FALSE(not_cfb);
    EXPECT_TRUE(not_cfb.error().starts_with("Not a valid .msg (CFB) file: ")) << not_cfb.error();
    // This is a well-formed compound file with nothing of a message in it, so it gets past the
    // container check and fails with the other error.
    auto empty = extract_document_bytes(Ole2Writer().stream("/other", "x").build().bytes);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "Not an Outlook .msg file (no MAPI property streams found)");
    // Without the property stream a subject is enough; dates and importance are then absent.
    const MsgDocument d = read_ok(Ole2Writer().stream(name("", 0x0037, "001E"), "caf\xE9").build().bytes);
    // No code page is given here, yet the byte E9 comes out as U+00E9, so windows-1252 is the
    // default.
    EXPECT_EQ(d.subject, "caf\xC3\xA9");
    EXPECT_FALSE(d.importance);
}

TEST(MsgProps, StringForms) {
    // One row: the Unicode and 8-bit streams of the same property, the code page and the string
    // wanted. As an empty string means no stream, a stream of zero length cannot be tested here.
    struct Case {
        std::string f1f;   // empty: no 001F stream
        std::string f1e;   // empty: no 001E stream
        int32_t cp;
        std::optional<std::string> expected;
    };
    // The Unicode stream is preferred, and the 8-bit one is used when it is blank. Unpaired data
    // turns into U+FFFD: 41 00 42 is "A" and a lone byte. The s suffix keeps NULs inside literals,
    // and "\xD8" is split from "A" because A would be read as one more hex digit.
    const std::vector<Case> cases = {
        {utf16("  a b  "), "", 1252, "a b"},
        {utf16("  ") + std::string(6, '\0'), "fallback", 1252, "fallback"},  // blanks and NULs are absent
        {"\xEF\xBB\xBFutf8 \xC3\xA9", "", 1252, "utf8 \xC3\xA9"},
        {"\xFE\xFF\0A\0B"s, "", 1252, "AB"},
        {"A\0B"s, "", 1252, "A\xEF\xBF\xBD"},                 // odd length
        {"\x00\xD8" "A\0"s, "", 1252, "\xEF\xBF\xBD" "A"},    // unpaired surrogate
        {"", "\xC3\xA9", 65001, "\xC3\xA9"},
        {"", "\xEF\xBB\xBFx", 65001, "\xEF\xBB\xBFx"},       // valid UTF-8 keeps its mark
        {"", "caf\xE9", 65001, "caf\xC3\xA9"},              // invalid UTF-8 read as windows-1252
        {"", "\x9A", 1250, "\xC5\xA1"},                      // 1250 reads as windows-1252
        {"", "\xC0\xC1", 1251, "\xD0\x90\xD0\x91"},
        {"", "\x82\xA0", 932, "\xE3\x81\x82"},
        {"", "\xFF\xFE" "A\0"s, 1252, "A"},
        {"", std::string(3, '\0'), 1252, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Ole2Writer w;
        w.stream("/__properties_version1.0", props_stream(32, {}));
        if (!cases[i].f1f.empty()) w.stream(name("", 0x0037, "001F"), cases[i].f1f);
        if (!cases[i].f1e.empty()) w.stream(name("", 0x0037, "001E"), cases[i].f1e);
        auto built = w.build();
        auto cf = ole2::CompoundFile::open(built.bytes);
        ASSERT_TRUE(cf.ok());
        auto budget = zip::DecompressionBudget::for_package(built.bytes.size());
        MsgFile f{*cf, budget};
        // The code page is handed in directly, so the property stream can stay without entries.
        EXPECT_EQ(read_string(f, "", 0x0037, cases[i].cp), cases[i].expected) << "case " << i;
    }
}

TEST(MsgProps, PropertyStreams) {
    // 8 + 16n + 5 bytes: n entries; the first of two equal identifiers wins; the type is not checked.
    std::string s = props_stream(8, {{3, 0x0C15, 2}, {0x1F, 0x0C15, 3}, {3, 0x3705, 5}}) + "xxxxx";
    auto built = Ole2Writer().stream("/r/__properties_version1.0", s).build();
    auto cf = ole2::CompoundFile::open(built.bytes);
    ASSERT_TRUE(cf.ok());
    auto budget = zip::DecompressionBudget::for_package(built.bytes.size());
    MsgFile f{*cf, budget};
    const PropertyIndex idx = PropertyIndex::read(f, "/r", 8);
    EXPECT_EQ(idx.u32(0x0C15), 2u);
    EXPECT_EQ(idx.find(0x0C15)->type, 3u);
    EXPECT_EQ(idx.u32(0x3705), 5u);
    // No entry has identifier 0, so a hit would mean that header bytes had been read as an entry.
    EXPECT_FALSE(idx.find(0x0000));
    EXPECT_FALSE(PropertyIndex::read(f, "/r", 1000).find(0x0C15));  // header past the end
    EXPECT_FALSE(PropertyIndex::read(f, "/none", 8).present());
}

TEST(MsgProps, ValueRules) {
    // Zero and times before 1970 count as absent: one tick below the epoch gives nothing and the
    // epoch itself gives a date. The largest 64-bit value must still convert without overflow.
    EXPECT_FALSE(filetime_to_iso(0));
    EXPECT_FALSE(filetime_to_iso(116444735999999999ULL));
    EXPECT_EQ(filetime_to_iso(116444736000000000ULL), "1970-01-01 00:00:00");
    EXPECT_EQ(filetime_to_iso(std::numeric_limits<uint64_t>::max()), "60056-05-28 05:36:10");
    // Type and address are trimmed first. A type of EX refuses even a well-formed address; without
    // a type, the shape of the address decides.
    EXPECT_EQ(usable_email(std::string_view(" SMTP "), std::string_view(" a@b.c ")), "a@b.c");
    EXPECT_FALSE(usable_email(std::string_view("EX"), std::string_view("a@b.c")));
    EXPECT_FALSE(usable_email(std::nullopt, std::string_view("/o=org/ou=x")));
    EXPECT_FALSE(usable_email(std::nullopt, std::string_view("x/cn=Recipients/cn=y")));
    EXPECT_FALSE(usable_email(std::nullopt, std::string_view("ex:foo")));
    EXPECT_FALSE(usable_email(std::nullopt, std::string_view("   ")));
    EXPECT_EQ(display_with_address("a@b.c", "a@b.c"), "a@b.c");
    EXPECT_EQ(display_with_address(std::nullopt, "a@b.c"), "a@b.c");
    EXPECT_FALSE(display_with_address(std::nullopt, std::nullopt));
    // Property entries hold a double as its raw eight bytes, so the test copies the bits and does
    // not convert the number.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        return b;
    };
    EXPECT_EQ(percent_of(bits(0.5)), 50);
    EXPECT_EQ(percent_of(bits(0.333)), 33);
    // 0.005 is half a percent, and the half rounds up to 1.
    EXPECT_EQ(percent_of(bits(0.005)), 1);
    // NaN gives 0 and huge values stop at the integer limits, since C++ leaves the conversion of
    // an out-of-range double undefined.
    EXPECT_EQ(percent_of(bits(std::nan(""))), 0);
    EXPECT_EQ(percent_of(bits(1e300)), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(percent_of(bits(-1e300)), std::numeric_limits<int64_t>::min());
}

TEST(MsgNameId, MapAndLookup) {
    const std::string guids = std::string(16, 'z') +
                              std::string(reinterpret_cast<const char*>(nameid::PSETID_TASK.data()), 16) + "partial";
    // An entry is eight bytes: the name, a word with the GUID index above a one-bit string flag,
    // and the property index. GUID index 4 is stored as 8 for a numeric name and 9 for a string
    // name.
    auto entry = [](uint32_t name, unsigned guid_index, bool is_string, unsigned index) {
        return le(name, 4) + le(guid_index << 1 | (is_string ? 1 : 0), 2) + le(index, 2);
    };
    const std::string entries = entry(0x8101, 1, false, 1) + entry(0x8101, 2, false, 2) +
                                entry(0x8101, 4, true, 3) + entry(0x8101, 4, false, 4) +
                                entry(0x8101, 4, false, 5) + "odd";
    // The seven bytes of "partial" and the three of "odd" are incomplete records and are dropped,
    // which leaves 2 GUIDs and 5 entries.
    const auto map = nameid::parse_streams(guids, entries);
    EXPECT_EQ(map.guids.size(), 2u);
    EXPECT_EQ(map.entries.size(), 5u);
    // Stored GUIDs count from index 3, so index 4 is the second one, the task set. The string
    // entry is passed over, and the first numeric match, with property index 4, gives 0x8000 + 4;
    // the later one with 5 loses.
    EXPECT_EQ(nameid::lookup(map, nameid::PSETID_TASK, 0x8101), 0x8004);
    EXPECT_FALSE(nameid::lookup(map, nameid::PSETID_APPOINTMENT, 0x8101));
    EXPECT_FALSE(nameid::lookup(map, nameid::PSETID_TASK, 0x8102));
    // Indexes 1 and 2 never match, even against the first stored GUID.
    const auto only_predefined = nameid::parse_streams(
        std::string(reinterpret_cast<const char*>(nameid::PSETID_TASK.data()), 16),
        entry(0x8101, 1, false, 1) + entry(0x8101, 2, false, 2));
    EXPECT_FALSE(nameid::lookup(only_predefined, nameid::PSETID_TASK, 0x8101));
}

TEST(MsgExtract, PictureTest) {
    struct Case {
        std::optional<std::string_view> name, mime;
        std::string data;
        std::optional<std::string> ext;
    };
    // Data of "x" matches no signature, so in those rows the name or MIME type must decide,
    // whatever its case or parameters. The other rows rest on the first bytes. Seven of the eight
    // PNG bytes are not enough, and WEBP needs at least one byte after its 12-byte mark.
    const std::vector<Case> cases = {
        {"a.TIFF", std::nullopt, "x", ".tiff"},
        {"a.txt", "Image/PNG; name=x.png", "x", ".png"},
        {std::nullopt, "image/jpg", "x", ".jpg"},
        {std::nullopt, "image/x-ms-bmp", "x", ".bmp"},
        {std::nullopt, "application/octet-stream", "\xFF\xD8\xFF", ".jpg"},
        {std::nullopt, std::nullopt, "\x89PNG\r\n\x1A\n", ".png"},
        {std::nullopt, std::nullopt, "\x89PNG\r\n\x1A", std::nullopt},
        {std::nullopt, std::nullopt, "GIF89a", ".gif"},
        {std::nullopt, std::nullopt, "RIFF0000WEBPx", ".webp"},
        {std::nullopt, std::nullopt, "RIFF0000WEBP", std::nullopt},
        {std::nullopt, std::nullopt, "BM", ".bmp"},
        {std::nullopt, std::nullopt, std::string("MM\0*", 4), ".tiff"},
        {std::nullopt, std::nullopt, "plain", std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(picture_extension(cases[i].name, cases[i].mime, cases[i].data), cases[i].ext) << "case " << i;
}

}  // namespace
}  // namespace brevora::msg::extract

namespace brevora::msg::extract {
namespace {

// Sizes and counts a hostile file can claim: each must stay linear and end in a pinned result.
TEST(MsgHostile, BigStreamsAndManyStorages) {
    {
        // A 100 MB root property stream whose first entry is the importance, then 1,000,000 entries.
        std::string props = props_stream(32, {{3, 0x0017, 0}});
        // Growing the string keeps the 48 bytes already there. The filler makes one million
        // entries in all, and those after the first have type and identifier 0x0101.
        props.resize(32 + 16 * 1000000, '\x01');
        // The zeros up to 100 MiB read as further entries with identifier 0, so the reader has
        // over six million to pass.
        props.resize(100u << 20, '\0');
        auto built = Ole2Writer().stream("/__properties_version1.0", std::move(props)).build();
        const MsgDocument d = read_ok(built.bytes);
        EXPECT_EQ(d.importance, "Low");
    }
    {
        Ole2Writer w;
        w.stream("/__properties_version1.0", props_stream(32, {}));
        // The longest path made here is 51 characters and a NUL. The array hides the name() helper
        // inside this block.
        char name[64];
        for (int i = 0; i < 100000; ++i) {
            // These recipients have a name but no property stream, hence no type, and are expected
            // under To.
            std::snprintf(name, sizeof name, "/__recip_version1.0_#%08X/__substg1.0_3001001E", i);
            w.stream(name, "r");
        }
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(name, sizeof name, "/__attach_version1.0_#%08X/__substg1.0_37010102", i);
            // The data is only the PNG signature and there is no file name, so the picture's name
            // must be made up from a number that starts at 1.
            w.stream(name, "\x89PNG\r\n\x1A\n");
        }
        const MsgDocument d = read_ok(w.build().bytes);
        EXPECT_EQ(d.to.size(), 100000u);
        EXPECT_EQ(d.attachments.size(), 1000u);
        EXPECT_EQ(d.images.size(), 1000u);
        EXPECT_EQ(d.images.back().name, "image_1000.png");
    }
}

// Damaged compound files through the message reader: the pinned prefix, never a crash.
TEST(MsgHostile, DamagedCompoundFiles) {
    testing::BuiltFile b = basic_message().build();
    // The cuts fall inside the 512-byte header, right after it, and further into the file.
    std::vector<std::string> cases = {b.bytes.substr(0, 100), b.bytes.substr(0, 512), b.bytes.substr(0, 2000)};
    // Each case below starts from a fresh copy of the intact file, so it has exactly one kind of
    // damage.
    testing::BuiltFile loop = b;
    loop.set_fat(loop.dir_sectors.at(0), loop.dir_sectors.at(0));  // the directory chain loops
    cases.push_back(loop.bytes);
    testing::BuiltFile huge = b;
    // The stream claims 1 TiB, far beyond the file, so a reader must not allocate by the stated
    // size.
    huge.set_size("/__properties_version1.0", uint64_t{1} << 40);
    cases.push_back(huge.bytes);
    testing::BuiltFile sibling = b;
    // The entry becomes its own left sibling, which makes the directory tree endless for a walk
    // that does not track where it has been.
    sibling.set_left("/__substg1.0_0037001F", sibling.entry_id.at("/__substg1.0_0037001F"));
    cases.push_back(sibling.bytes);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto d = extract_document_bytes(cases[i]);
        // A damaged file that can still be read passes as well. Only the wording of a failure is
        // pinned, besides the fact that each call returns.
        if (!d) {
            EXPECT_TRUE(d.error().starts_with("Not a valid .msg (CFB) file: ") ||
                        d.error() == "Not an Outlook .msg file (no MAPI property streams found)")
                << "case " << i << ": " << d.error();
        }
    }
}

}  // namespace
}  // namespace brevora::msg::extract
