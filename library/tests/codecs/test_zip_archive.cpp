// The ZIP package reader: listing and lookup, the directory's forms, reads whole, capped, as text
// and streamed, the decompression budget, and hostile archives made by patching the bytes of good
// ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/work_meter.h"
#include "codecs/xml_reader.h"
#include "codecs/zip_archive.h"
#include "xml_events.h"
#include "zip_builder.h"

namespace brevora::zip {
namespace {

using testing::ZipBuilder;
using Kind = Error::Kind;

// 4 GiB, far above what these tests inflate, so no read fails for lack of budget. Callers keep the
// result in a local of their own, because the archive charges its reads to that object.
DecompressionBudget big_budget() { return DecompressionBudget(uint64_t{1} << 32); }

TEST(ZipArchive, ListsEntriesInArchiveOrderWithRawNames) {
    ZipBuilder b;
    // Index 0 and 3 share one name and index 4 differs from it only in case, which the lookups
    // below tell apart. The \xE9 is a lone Latin-1 byte and no valid UTF-8: the name must come
    // back as the same bytes.
    b.add("word/document.xml", "<w:document/>")
        .add("caf\xE9.xml", "latin-1 name", ZipBuilder::Method::Stored)
        .add("dir/", "", ZipBuilder::Method::Stored)
        .add("word/document.xml", "second of the name")
        .add("Word/Document.xml", "other case");
    std::string bytes = b.build();
    auto budget = big_budget();
    auto a = Archive::open(bytes, budget);
    ASSERT_TRUE(a) << a.error().message;
    std::vector<std::string> names;
    for (size_t i = 0; i < a->size(); ++i) names.emplace_back(a->name(i));
    EXPECT_EQ(names, (std::vector<std::string>{"word/document.xml", "caf\xE9.xml", "dir/", "word/document.xml",
                                               "Word/Document.xml"}));
    EXPECT_EQ(a->find("word/document.xml"), 0u);  // the first of two
    EXPECT_EQ(a->find("caf\xE9.xml"), 1u);
    EXPECT_EQ(a->find("Word/Document.xml"), 4u);
    EXPECT_EQ(a->find("word/Document.xml"), std::nullopt);
    EXPECT_EQ(a->find("word/document"), std::nullopt);
    EXPECT_EQ(*a->read("word/document.xml"), "<w:document/>");
    EXPECT_EQ(*a->read(size_t{3}), "second of the name");
    EXPECT_EQ(*a->read("caf\xE9.xml"), "latin-1 name");

    EntryInfo dir = a->info(2);
    EXPECT_TRUE(dir.is_directory());
    EXPECT_EQ(*a->read("dir/"), "");
    EntryInfo doc = a->info(0);
    // 13 is the length of the inflated text, not of the compressed data. Method 8 is deflate and 0
    // is stored, the numbers of the ZIP format.
    EXPECT_EQ(doc.size, 13u);
    EXPECT_EQ(doc.method, 8);
    EXPECT_FALSE(doc.encrypted);
    EXPECT_EQ(a->info(1).method, 0);

    auto missing = a->read("nope.xml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::NotFound);
    EXPECT_EQ(a->open_entry(size_t{99}).error().kind, Kind::NotFound);
}

// Office packages name parts without regard to ASCII case, and some writers put "\" between
// folders: under Names::Parts an exact name still wins, a miss is looked up case-folded (the first
// in archive order of names that fold alike), and names are listed with "/".
TEST(ZipArchive, PartNamesFoldCaseAndBackslashes) {
    ZipBuilder b;
    // The order matters: the recased name comes before the exact one, so only a reader that tries
    // the exact name first finds "exact", and "first" comes before "second" for the folded lookup.
    b.add("xl\\workbook.xml", "book")
        .add("xl/SharedStrings.xml", "recased")
        .add("xl/sharedStrings.xml", "exact")
        .add("XL/MEDIA/Image1.PNG", "first")
        .add("xl/media/image1.PNG", "second");
    std::string bytes = b.build();
    auto budget = big_budget();
    auto exact = Archive::open(bytes, budget);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->name(0), "xl\\workbook.xml");
    EXPECT_EQ(exact->find("xl/workbook.xml"), std::nullopt);
    EXPECT_EQ(exact->find("xl/media/image1.png"), std::nullopt);

    auto parts = Archive::open(bytes, budget, Names::Parts);
    ASSERT_TRUE(parts) << parts.error().message;
    EXPECT_EQ(parts->name(0), "xl/workbook.xml");
    EXPECT_EQ(*parts->read("xl/workbook.xml"), "book");
    EXPECT_EQ(*parts->read("XL\\Workbook.XML"), "book");
    EXPECT_EQ(*parts->read("xl/sharedStrings.xml"), "exact");
    EXPECT_EQ(*parts->read("xl/SharedStrings.xml"), "recased");
    EXPECT_EQ(*parts->read("xl/sharedstrings.xml"), "recased");  // folded: the first in archive order
    // Neither stored name matches exactly, as both end in ".PNG". They fold alike, and the earlier
    // one wins although the other differs from the request in fewer letters.
    EXPECT_EQ(*parts->read("xl/media/image1.png"), "first");
    EXPECT_EQ(parts->find("xl/media/image2.png"), std::nullopt);
    EXPECT_EQ(parts->find("xl/media"), std::nullopt);
}

TEST(ZipArchive, NotAnArchive) {
    auto budget = big_budget();
    // The last input is an end record's signature without the 18 bytes that must follow, so a
    // reader that goes by the signature alone would run past the buffer.
    for (std::string bytes : {std::string(), std::string("hello, world"), std::string(100, 'P'),
                              std::string("PK\x05\x06", 4)}) {
        auto a = Archive::open(bytes, budget);
        ASSERT_FALSE(a) << bytes;
        EXPECT_EQ(a.error().kind, Kind::NotZip);
        EXPECT_FALSE(a.error().message.empty());
    }
}

TEST(ZipArchive, CapAcceptsExactlyTheCap) {
    const std::string data(1000, 'a');
    for (auto method : {ZipBuilder::Method::Stored, ZipBuilder::Method::Deflated}) {
        std::string bytes = ZipBuilder().add("e", data, method).build();
        auto budget = big_budget();
        auto a = Archive::open(bytes, budget);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->read("e", 1000)->size(), 1000u);
        auto over = a->read("e", 999);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().kind, Kind::TooLarge);
        EXPECT_EQ(over.error().message, "more than 999 bytes after decompression");
        // A cap of 0 means no bytes at all, not unlimited.
        EXPECT_EQ(a->read("e", 0).error().kind, Kind::TooLarge);
    }
}

TEST(ZipArchive, ReadTextRefusesInvalidUtf8) {
    std::string bytes = ZipBuilder().add("ok.xml", "caf\xC3\xA9").add("bad.xml", "caf\xE9").build();
    auto budget = big_budget();
    auto a = Archive::open(bytes, budget);
    EXPECT_EQ(*a->read_text("ok.xml"), "caf\xC3\xA9");
    EXPECT_EQ(a->read_text("bad.xml").error().kind, Kind::NotUtf8);
    EXPECT_EQ(a->read_text(size_t{1}).error().kind, Kind::NotUtf8);
    // The cap counts bytes: the text shows four characters but the last takes two bytes, five in
    // all, so 4 is too few.
    EXPECT_EQ(a->read_text("ok.xml", 4).error().kind, Kind::TooLarge);
    EXPECT_EQ(a->read_text("none.xml").error().kind, Kind::NotFound);
}

TEST(ZipArchive, StreamedEntryGivesTheEventsOfTheSlice) {
    std::string xml = "<?xml version='1.0'?><w:document><w:body>";
    for (int i = 0; i < 5000; ++i) xml += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " &amp; more</w:t></w:r></w:p>";
    xml += "</w:body></w:document>";
    std::string bytes = ZipBuilder().add("word/document.xml", xml).build();
    auto budget = big_budget();
    auto a = Archive::open(bytes, budget);
    auto stream = a->open_entry("word/document.xml");
    ASSERT_TRUE(stream);
    xml::Reader streamed(*stream);
    EXPECT_EQ(testing::all_events(streamed), testing::slice_events(xml));
    EXPECT_EQ(budget.used(), xml.size());
}

// Hostile archives: each is a good archive with some bytes patched; each must give a clear error
// of the stated kind when opened, or when the entry is opened or read (whole and streamed).
struct HostileCase {
    const char* label;
    void (*patch)(std::string& zip, const ZipBuilder& b);
    bool stored;
    Kind open_kind;  // Kind::NotFound here means: the entry opens
    Kind read_kind;  // when it opens: how reading fails (Kind::NotFound: reads fine)
};

// 30,890 bytes: 2,000 lines of 12 fixed characters plus 6,890 digits. The numbers keep the lines
// different, so the compressed data stays long enough to hold the byte at offset 100 that one of
// the cases below flips.
const std::string PAYLOAD = [] {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += "<p>line " + std::to_string(i) + "</p>";
    return s;
}();

// The first entry's uncompressed size, in its local and central headers.
void patch_recorded_size(std::string& z, const ZipBuilder& b, uint32_t size) {
    // The size stands 22 bytes into a local header and 24 into a central one. Both are patched, so
    // the two agree with each other and only the data contradicts them.
    testing::patch32(z, b.layout[0].local_header + 22, size);
    testing::patch32(z, b.layout[0].central_header + 24, size);
}

// Kind::NotFound can double as the mark for success because the entry is always there, so it is no
// failure a row could mean. Damage to an entry shows only when the entry is read; the archive
// itself must open in each row.
const HostileCase HOSTILE[] = {
    {"flipped CRC byte (deflated)",
     [](std::string& z, const ZipBuilder& b) {
         // Flipping one bit of the recorded CRC, at offset 14 of the local header and 16 of the
         // central one, leaves the data whole: what fails is the check of the bytes against the
         // CRC, not the inflating.
         z[b.layout[0].local_header + 14] ^= 1;
         z[b.layout[0].central_header + 16] ^= 1;
     },
     false, Kind::NotFound, Kind::Read},
    {"flipped CRC byte (stored)",
     [](std::string& z, const ZipBuilder& b) {
         z[b.layout[0].local_header + 14] ^= 1;
         z[b.layout[0].central_header + 16] ^= 1;
     },
     true, Kind::NotFound, Kind::Read},
    {"flipped data byte", [](std::string& z, const ZipBuilder& b) { z[b.layout[0].data + 100] ^= 0x55; }, false,
     Kind::NotFound, Kind::Read},
    {"recorded size smaller than the data", [](std::string& z, const ZipBuilder& b) { patch_recorded_size(z, b, 100); },
     false, Kind::NotFound, Kind::Read},
    // The buffer is sized up to a byte past the recorded size: the byte too many is still seen.
    {"recorded size one byte short",
     [](std::string& z, const ZipBuilder& b) { patch_recorded_size(z, b, static_cast<uint32_t>(PAYLOAD.size() - 1)); },
     false, Kind::NotFound, Kind::Read},
    {"recorded size zero", [](std::string& z, const ZipBuilder& b) { patch_recorded_size(z, b, 0); }, false,
     Kind::NotFound, Kind::Read},
    {"recorded size larger than the data", [](std::string& z, const ZipBuilder& b) { patch_recorded_size(z, b, 1u << 30); },
     false, Kind::NotFound, Kind::Read},
    // Without a consistency check the central directory rules: a bad local signature is not read.
    {"damaged local header signature", [](std::string& z, const ZipBuilder& b) { z[b.layout[0].local_header] = 'X'; },
     false, Kind::NotFound, Kind::NotFound},
    {"stored data past the end",
     [](std::string& z, const ZipBuilder& b) {
         // The compressed size, at offset 18 of the local header and 20 of the central one,
         // becomes nearly 2 GiB. Stored data has no end mark of its own, so this size is all that
         // says where to stop.
         testing::patch32(z, b.layout[0].local_header + 18, 0x7FFFFFFF);
         testing::patch32(z, b.layout[0].central_header + 20, 0x7FFFFFFF);
     },
     true, Kind::NotFound, Kind::Read},
    // A deflate stream ends by itself: a compressed size past the end is not even needed.
    {"deflated data with a size past the end",
     [](std::string& z, const ZipBuilder& b) {
         testing::patch32(z, b.layout[0].local_header + 18, 0x7FFFFFFF);
         testing::patch32(z, b.layout[0].central_header + 20, 0x7FFFFFFF);
     },
     false, Kind::NotFound, Kind::NotFound},
};

TEST(ZipArchive, HostileArchivesFailClearly) {
    for (const HostileCase& c : HOSTILE) {
        ZipBuilder b;
        b.add("part.xml", PAYLOAD, c.stored ? ZipBuilder::Method::Stored : ZipBuilder::Method::Deflated);
        std::string bytes = b.build();
        c.patch(bytes, b);
        auto budget = big_budget();
        auto a = Archive::open(bytes, budget);
        ASSERT_TRUE(a) << c.label << ": " << a.error().message;
        auto whole = a->read("part.xml");
        auto stream = a->open_entry("part.xml");
        if (c.open_kind != Kind::NotFound) {
            ASSERT_FALSE(stream) << c.label;
            EXPECT_EQ(stream.error().kind, c.open_kind) << c.label << ": " << stream.error().message;
            ASSERT_FALSE(whole) << c.label;
            EXPECT_EQ(whole.error().kind, c.open_kind) << c.label;
            continue;
        }
        ASSERT_TRUE(stream) << c.label << ": " << stream.error().message;
        if (c.read_kind == Kind::NotFound) {
            ASSERT_TRUE(whole) << c.label << ": " << whole.error().message;
            EXPECT_EQ(*whole, PAYLOAD) << c.label;
            continue;
        }
        ASSERT_FALSE(whole) << c.label << " read " << whole->size() << " bytes";
        EXPECT_EQ(whole.error().kind, c.read_kind) << c.label << ": " << whole.error().message;
        // Streamed, the failure also arrives, at the latest at the end of the stream.
        xml::Reader r(*stream);
        xml::Event ev;
        while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        }
        EXPECT_NE(r.error(), nullptr) << c.label;
    }
}

// Deflated entries read read after read, whatever the damage, as ZIP readers agree on: the
// outcomes below are those another ZIP library (libzip) gave for the same archives, recorded.
struct ReadOutcome {
    // The bytes handed out before the end or the failure. Next to the error message they let two
    // readers be compared on how far they got as well as on why they stopped.
    std::string bytes;
    std::string error;  // empty: the entry ended cleanly
    bool operator==(const ReadOutcome&) const = default;
};

// GoogleTest prints this on a mismatch; the size takes the place of the bytes, which can run to
// tens of thousands.
std::ostream& operator<<(std::ostream& os, const ReadOutcome& o) {
    return os << o.bytes.size() << " bytes, error \"" << o.error << "\"";
}

// What zlib inflates of a raw deflate stream before its input runs out.
std::string inflatable_prefix(std::string_view raw) {
    z_stream zs{};
    // The window bits are negative to select a raw deflate stream, without the zlib header and
    // checksum, which is how ZIP entries hold their data; 15 gives the full 32 KiB window.
    if (inflateInit2(&zs, -15) != Z_OK) return {};
    std::string out;
    char buf[4096];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    // Runs until inflate reports anything but Z_OK. For a cut stream that is Z_BUF_ERROR, once the
    // input is used up and a call makes no progress. The output is appended before the loop tests
    // rc, so the last call's bytes are kept.
    for (int rc = Z_OK; rc == Z_OK;) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    }
    inflateEnd(&zs);
    return out;
}

// Reads the first entry in pieces of at most chunk bytes and records what came out. A zero-byte
// read is the clean end, so chunk must not be 0. A failed read ends the loop with its message and
// adds no bytes; those of the earlier reads stay.
ReadOutcome read_by_archive(const std::string& archive, size_t chunk) {
    ReadOutcome out;
    auto budget = big_budget();
    auto a = Archive::open(archive, budget);
    auto stream = a ? a->open_entry(size_t{0}) : Expected<EntryStream, Error>(Error{Kind::NotZip, ""});
    if (!stream) {
        out.error = "could not open the entry";
        return out;
    }
    std::string buf(chunk, '\0');
    for (;;) {
        auto n = stream->read_some(buf.data(), chunk);
        if (!n) {
            out.error = n.error().message;
            break;
        }
        if (*n == 0) break;
        out.bytes.append(buf.data(), *n);
    }
    return out;
}

// A stored deflate block (at most 65,535 bytes), final or not.
std::string stored_block(std::string_view data, bool final, uint16_t claimed) {
    // Bit 0 of the first byte marks the final block and the next two bits, both zero, the stored
    // type; the rest of the byte is padding.
    std::string out(1, final ? '\x01' : '\x00');
    // The length and its complement follow, low byte first: 60000 is 0xEA60, so the bytes are 60
    // EA 9F 15. The claim may differ from the data's length, but the two fields must match or an
    // inflater rejects the block at once.
    for (uint16_t v : {claimed, static_cast<uint16_t>(~claimed)}) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    return out.append(data);
}
std::string stored_block(std::string_view data, bool final) {
    return stored_block(data, final, static_cast<uint16_t>(data.size()));
}

TEST(ZipArchive, DeflatedEntriesReadAsAnotherZipLibraryReadsThem) {
    const std::string head = PAYLOAD.substr(0, 5000);
    const std::string deflated = ZipBuilder::deflate_raw(PAYLOAD);
    std::string other = PAYLOAD;
    other[PAYLOAD.size() / 2] ^= 1;
    const std::string invalid_block = "\x07";  // final, block type 3
    const std::string cut = deflated.substr(0, deflated.size() / 2);
    const std::string data_error = "Zlib error: data error";
    using Expect = std::function<ReadOutcome(size_t chunk)>;
    const auto always = [](std::string bytes, std::string error) -> Expect {
        return [=](size_t) { return ReadOutcome{bytes, error}; };
    };
    struct Case {
        const char* label;
        std::string compressed;
        std::string inflated;  // recorded size and CRC
        std::function<void(std::string&, const ZipBuilder&)> patch;
        // Takes the read size, since a failing read loses all its bytes. With the bad block after
        // 5,000 bytes, 4999 / chunk * chunk leaves 4,999 bytes for 1-byte reads, 4,900 for 100,
        // 3,000 for 3000 and none for 8192: even a read that would end exactly at 5,000 is lost.
        // Null where the outcome must be worked out from the built archive.
        Expect expect;
    };
    const Case cases[] = {
        {"intact", deflated, PAYLOAD, nullptr, always(PAYLOAD, "")},
        {"empty", ZipBuilder::deflate_raw(""), "", nullptr, always("", "")},
        {"CRC of other bytes", ZipBuilder::deflate_raw(other), PAYLOAD, nullptr, always(other, "CRC error")},
        {"invalid first block", invalid_block + deflated, PAYLOAD, nullptr, always("", data_error)},
        // The reads that ended before the damaged block are handed out whole, the one it cuts not.
        {"invalid block after 5000 bytes", stored_block(head, false) + invalid_block, head, nullptr,
         [&](size_t chunk) { return ReadOutcome{head.substr(0, (head.size() - 1) / chunk * chunk), data_error}; }},
        {"no final block", stored_block(head, false), head, nullptr, always(head, "")},
        {"stream cut in half", cut, PAYLOAD, nullptr, always(inflatable_prefix(cut), "CRC error")},
        {"bytes after the end of the stream", deflated + "trailing", PAYLOAD, nullptr, always(PAYLOAD, "")},
        // The stored block runs on over the central directory until the archive's bytes end.
        {"stored block longer than the archive", stored_block(head, false, 60000), PAYLOAD,
         [](std::string& z, const ZipBuilder& b) {
             // Both headers promise nearly 2 GiB, so the recorded size does not stop the input
             // before the archive's own end.
             testing::patch32(z, b.layout[0].local_header + 18, 0x7FFFFFFF);
             testing::patch32(z, b.layout[0].central_header + 20, 0x7FFFFFFF);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        ZipBuilder b;
        b.add_compressed("part.xml", c.compressed, c.inflated);
        std::string bytes = b.build();
        if (c.patch) c.patch(bytes, b);
        // Only the row with the overlong block has no expectation of its own. Its output is head
        // and then whatever follows in the archive, central directory included; the offset skips
        // the 5-byte block header and head. It is taken after the patch, whose bytes are part of
        // that output.
        const Expect expect =
            c.expect ? c.expect : always(head + bytes.substr(b.layout[0].data + 5 + head.size()), "Premature end of file");
        for (size_t chunk : {size_t{1}, size_t{100}, size_t{3000}, size_t{8192}, size_t{1} << 20})
            EXPECT_EQ(read_by_archive(bytes, chunk), expect(chunk)) << c.label << ", " << chunk << "-byte reads";
    }
    EXPECT_EQ(read_by_archive(ZipBuilder().add_compressed("a", deflated, PAYLOAD).build(), 4096).bytes, PAYLOAD);
}

// One inflater serves an archive's entries in turn, and several at once.
TEST(ZipArchive, EntriesReadInTurnAndSideBySide) {
    ZipBuilder b;
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) {
        // The texts differ in their start and last digit, so bytes delivered from the wrong entry
        // show up.
        texts.push_back(PAYLOAD.substr(static_cast<size_t>(i) * 1000) + std::to_string(i));
        b.add("e" + std::to_string(i), texts.back(), i == 2 ? ZipBuilder::Method::Stored : ZipBuilder::Method::Deflated);
    }
    const std::string bytes = b.build();
    auto budget = big_budget();
    auto a = Archive::open(bytes, budget);
    ASSERT_TRUE(a);
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(a->read(i).value(), texts[i]) << i;
    // Two streams open together, read alternately, then dropped half-read and opened again.
    auto first = a->open_entry(size_t{0});
    auto second = a->open_entry(size_t{1});
    ASSERT_TRUE(first && second);
    std::string got0, got1;
    char buf[777];
    for (bool more = true; more;) {
        more = false;
        for (auto [s, got] : {std::pair{&*first, &got0}, std::pair{&*second, &got1}}) {
            auto n = s->read_some(buf, sizeof buf);
            ASSERT_TRUE(n) << n.error().message;
            got->append(buf, *n);
            // Goes on while either stream gives bytes. The second text is 1,000 bytes shorter, so
            // its stream is read again after its end and must keep returning 0.
            more |= *n > 0;
        }
    }
    EXPECT_EQ(got0, texts[0]);
    EXPECT_EQ(got1, texts[1]);
    {
        // Leaving this block destroys the stream after one read of at most 777 bytes, with most of
        // its 27,891 still unread; the read after it must start the same entry afresh.
        auto half = a->open_entry(size_t{3});
        ASSERT_TRUE(half && half->read_some(buf, sizeof buf));
    }
    EXPECT_EQ(a->read(3).value(), texts[3]);
}

// The directory's forms writers use: each reads back the same names and contents.
TEST(ZipArchive, DirectoryFormsReadAlike) {
    // The length is given because a plain literal would end at the NUL and leave the name "a".
    const std::string name_with_nul("a\0b.xml", 7);
    struct Form {
        const char* label;
        std::function<void(ZipBuilder&)> shape;
    };
    const Form forms[] = {
        {"plain", [](ZipBuilder&) {}},
        {"ZIP64 records", [](ZipBuilder& b) { b.zip64(); }},
        {"a comment that holds an end record's signature",
         [](ZipBuilder& b) { b.comment(std::string("PK\x05\x06", 4) + std::string(30, '\0')); }},
    };
    // The comment row puts a false end record nearer the end of the file than the real one: a
    // signature and 30 zero bytes. A search from the back meets it first and must go on to the
    // real record.
    for (const Form& f : forms) {
        for (bool descriptors : {false, true}) {
            ZipBuilder b;
            b.add("word/document.xml", PAYLOAD);
            // Applies to the entry added last, so it must stand directly after that add. A
            // descriptor puts the sizes and CRC behind the data, which leaves the central
            // directory as the place to learn them before reading.
            if (descriptors) b.data_descriptor();
            b.add("stored.bin", "raw bytes", ZipBuilder::Method::Stored);
            if (descriptors) b.data_descriptor();
            b.add(name_with_nul, "named");
            f.shape(b);
            const std::string bytes = b.build();
            auto budget = big_budget();
            auto a = Archive::open(bytes, budget);
            const std::string label = std::string(f.label) + (descriptors ? ", data descriptors" : "");
            ASSERT_TRUE(a) << label << ": " << a.error().message;
            ASSERT_EQ(a->size(), 3u) << label;
            EXPECT_EQ(a->name(2), name_with_nul) << label;  // raw bytes, a NUL too
            EXPECT_EQ(a->read("word/document.xml").value(), PAYLOAD) << label;
            EXPECT_EQ(a->read("stored.bin").value(), "raw bytes") << label;
            EXPECT_EQ(a->read(name_with_nul).value(), "named") << label;
            EXPECT_EQ(a->info(0).size, PAYLOAD.size()) << label;
            EXPECT_EQ(a->info(1).method, 0) << label;
        }
    }
}

// Bytes before an archive (a self-extracting stub, a mail gateway's banner) leave its offsets as
// written: the archive reads as it does without them. Bytes cut from its start do not read.
TEST(ZipArchive, ArchivesBehindAPrefixRead) {
    // An executable's stub, with a stray local-header signature in it, padded to 1 KiB.
    static constexpr char STUB[] = "MZ\x90\0PK\x03\x04 stub ";
    const std::string junk = std::string(STUB, sizeof STUB - 1) + std::string(1024 - (sizeof STUB - 1), '\x1b');
    struct Case {
        const char* label;
        std::string prefix;
        bool zip64;
        std::string comment;
    };
    const Case cases[] = {
        {"one byte", "\n", false, ""},
        {"1 KiB of a stub", junk, false, ""},
        {"1 KiB, comment", junk, false, "made by a gateway"},
        {"1 KiB, ZIP64 records", junk, true, ""},
        {"one byte, ZIP64 records", "x", true, "c"},
    };
    for (const Case& c : cases) {
        ZipBuilder b;
        b.add("word/document.xml", PAYLOAD).add("stored.bin", "raw bytes", ZipBuilder::Method::Stored);
        if (c.zip64) b.zip64();
        if (!c.comment.empty()) b.comment(c.comment);
        // The prefix is added after build, so the offsets in the archive stay as written: the
        // first header is recorded at 0 but lies at 1024 behind the stub. The reader has to find
        // the shift itself.
        const std::string bytes = c.prefix + b.build();
        auto budget = big_budget();
        auto a = Archive::open(bytes, budget);
        ASSERT_TRUE(a) << c.label << ": " << a.error().message;
        ASSERT_EQ(a->size(), 2u) << c.label;
        EXPECT_EQ(a->read("word/document.xml").value(), PAYLOAD) << c.label;
        EXPECT_EQ(a->read("stored.bin").value(), "raw bytes") << c.label;
    }
    ZipBuilder b;
    b.add("a.xml", PAYLOAD);
    // The plain form must come first, since the builder is reused and keeps its ZIP64 records once
    // they are switched on.
    for (bool zip64 : {false, true}) {
        if (zip64) b.zip64();
        // Without its first byte the archive's offsets are one too large and the first local
        // header is incomplete.
        const std::string cut = b.build().substr(1);
        auto budget = big_budget();
        auto a = Archive::open(cut, budget);
        EXPECT_FALSE(a && a->read("a.xml")) << (zip64 ? "ZIP64" : "plain");
    }
}

// A directory that cannot be read says why, in the words ZIP tools use.
TEST(ZipArchive, DamagedDirectoriesSayWhy) {
    const std::string not_zip = "Not a zip archive";
    struct Case {
        const char* label;
        bool zip64;
        std::function<void(std::string&, const ZipBuilder&)> patch;
        std::string message;
    };
    // The end record is 22 bytes long when it has no comment, and no case here sets one, so it
    // starts that far from the end. With ZIP64, the 20-byte locator stands right before it and the
    // 56-byte record before that.
    auto end_record = [](const std::string& z) { return z.size() - 22; };
    // Some patches work through sums. A directory offset moved to the second header makes the
    // unchanged directory size reach into the end record. A 0x40 in the high byte of the name
    // length adds 16,384 to it. A comment length of 1 promises a byte that is not there.
    const Case cases[] = {
        {"central header signature", false, [](std::string& z, const ZipBuilder& b) { z[b.layout[1].central_header] = 'X'; },
         not_zip},
        {"more entries than the directory holds", false,
         [&](std::string& z, const ZipBuilder&) {
             // Offsets 8 and 10 hold the entry count for this disk and in total. Both say 3 while
             // two entries exist, so the counts do not contradict each other and the directory
             // runs out before the third.
             z[end_record(z) + 8] = 3;
             z[end_record(z) + 10] = 3;
         },
         not_zip},
        {"directory past the end record", false,
         [&](std::string& z, const ZipBuilder& b) { testing::patch32(z, end_record(z) + 16, uint32_t(b.layout[1].central_header)); },
         not_zip},
        {"name running past the directory", false,
         [](std::string& z, const ZipBuilder& b) { z[b.layout[1].central_header + 29] = 0x40; }, not_zip},
        {"comment past the end of the buffer", false, [&](std::string& z, const ZipBuilder&) { z[end_record(z) + 20] = 1; },
         not_zip},
        {"second disk", false, [&](std::string& z, const ZipBuilder&) { z[end_record(z) + 4] = 1; },
         "Multi-disk zip archives not supported"},
        {"ZIP64 locator pointing nowhere", true,
         [&](std::string& z, const ZipBuilder&) { testing::patch32(z, end_record(z) - 20 + 8, 0x7FFFFFFF); }, not_zip},
        {"ZIP64 record damaged", true,
         [&](std::string& z, const ZipBuilder&) { z[end_record(z) - 20 - 56] = 'X'; }, not_zip},
    };
    for (const Case& c : cases) {
        ZipBuilder b;
        b.add("a.xml", PAYLOAD).add("b.xml", "<b/>", ZipBuilder::Method::Stored);
        if (c.zip64) b.zip64();
        std::string bytes = b.build();
        c.patch(bytes, b);
        auto budget = big_budget();
        auto a = Archive::open(bytes, budget);
        ASSERT_FALSE(a) << c.label;
        EXPECT_EQ(a.error().kind, Kind::NotZip) << c.label;
        EXPECT_EQ(a.error().message, c.message) << c.label;
    }
}

// An entry whose header lies about where its data is fails when opened or read, never reads
// outside the buffer.
TEST(ZipArchive, EntriesPastTheBufferFailToOpen) {
    ZipBuilder b;
    b.add("a.xml", PAYLOAD);
    // The first offset is far past the buffer. The second is the largest 32-bit value, where
    // adding a header's length would wrap round to a small offset if done in 32 bits.
    for (uint32_t offset : {uint32_t{0x7FFFFFFF}, uint32_t{0xFFFFFFFF}}) {
        std::string bytes = b.build();
        // Offset 42 of a central header says where the entry's local header starts. The directory
        // stays well formed, so open succeeds and the fault appears on reading.
        testing::patch32(bytes, b.layout[0].central_header + 42, offset);
        auto budget = big_budget();
        auto a = Archive::open(bytes, budget);
        ASSERT_TRUE(a);
        auto r = a->read("a.xml");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Kind::Open);
        EXPECT_EQ(r.error().message, "Premature end of file");
    }
    // The local header's name length reaches past the end.
    std::string bytes = b.build();
    // The two bytes make a name length of 65,535, and the data would start behind that name, past
    // the end of this much shorter archive.
    bytes[b.layout[0].local_header + 26] = '\xFF';
    bytes[b.layout[0].local_header + 27] = '\xFF';
    auto budget = big_budget();
    auto a = Archive::open(bytes, budget);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->read("a.xml").error().kind, Kind::Open);
}

TEST(ZipArchive, TruncatedArchivesNeverCrash) {
    ZipBuilder b;
    b.add("a.xml", PAYLOAD).add("b.xml", "<b/>", ZipBuilder::Method::Stored);
    const std::string full = b.build();
    for (size_t len = 0; len < full.size(); len += 7) {
        std::string cut = full.substr(0, len);
        auto budget = big_budget();
        auto a = Archive::open(cut, budget);
        if (!a) continue;
        // The results are dropped: whether a cut archive opens or an entry reads is left open, and
        // only the run must end without a crash.
        for (size_t i = 0; i < a->size(); ++i) (void)a->read(i);
    }
}

TEST(ZipArchive, EncryptedAndUnsupportedEntriesDoNotOpen) {
    ZipBuilder b;
    b.add("secret.xml", "<x/>").encrypted().add("odd.xml", "<x/>").method_number(97);
    std::string bytes = b.build();
    auto budget = big_budget();
    auto a = Archive::open(bytes, budget);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->info(0).encrypted);
    EXPECT_FALSE(a->info(1).method_supported);
    EXPECT_EQ(a->info(1).method, 97);
    for (const char* name : {"secret.xml", "odd.xml"}) {
        auto r = a->read(name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().kind, Kind::Open) << name << ": " << r.error().message;
    }
}

TEST(ZipArchive, HundredThousandEmptyEntriesOpenAndLookUpFast) {
    ZipBuilder b;
    for (int i = 0; i < 100000; ++i) b.add("e/" + std::to_string(i), "", ZipBuilder::Method::Stored);
    std::string bytes = b.build();
    auto budget = big_budget();
    const uint64_t before = brevora::work_meter::steps();
    auto a = Archive::open(bytes, budget);
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_EQ(a->size(), 100000u);
    // All 100,000 names are looked up, so that a lookup cost growing with the number of entries
    // would show in the count.
    for (int i = 0; i < 100000; i += 1) ASSERT_EQ(a->find("e/" + std::to_string(i)), size_t(i));
    EXPECT_EQ(*a->read("e/99999"), "");
    // Names compared: sorting them and a binary search per lookup take about 2 * 100000 * 17; a
    // linear lookup per name would take 5 billion.
    EXPECT_LE(brevora::work_meter::steps() - before, 4u * 100001 * 17);
}

TEST(DecompressionBudget, DeflateBombStopsAtTheBudget) {
    const std::string zeros(64u << 20, '\0');  // 64 MiB inflating from about 64 KiB
    std::string bytes = ZipBuilder().add("bomb.xml", zeros, ZipBuilder::Method::Deflated, 9).build();
    ASSERT_LT(bytes.size(), 200000u);
    DecompressionBudget budget(1u << 20);
    auto a = Archive::open(bytes, budget);
    auto whole = a->read("bomb.xml");
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().kind, Kind::Budget);
    EXPECT_EQ(whole.error().message, "decompression budget of 1048576 bytes exceeded");
    // Spent means spent: a later read of the smallest entry fails too, streamed as well.
    auto stream = a->open_entry("bomb.xml");
    // Opening costs no budget, so it still succeeds; the refusal comes with the first read.
    ASSERT_TRUE(stream);
    char buf[16];
    EXPECT_EQ(stream->read_some(buf, sizeof buf).error().kind, Kind::Budget);
    // This is the Source interface that xml::Reader uses and its error is only the message, while
    // the error of read_some carries the kind as well.
    EXPECT_EQ(stream->read(buf, sizeof buf).error(), "decompression budget of 1048576 bytes exceeded");
}

TEST(DecompressionBudget, ExactlyTheBudgetIsAccepted) {
    std::string bytes = ZipBuilder().add("a", std::string(1000, 'x')).add("b", std::string(24, 'y')).build();
    DecompressionBudget budget(1024);
    auto a = Archive::open(bytes, budget);
    EXPECT_TRUE(a->read("a"));
    EXPECT_TRUE(a->read("b"));
    EXPECT_EQ(budget.used(), 1024u);
    // 1000 + 24 uses up the 1,024 exactly. The budget counts as spent only when a read asks for
    // more than the limit, not when the limit is reached.
    EXPECT_FALSE(budget.spent());
    EXPECT_EQ(a->read("a").error().kind, Kind::Budget);
}

TEST(DecompressionBudget, SharedByNestedArchives) {
    std::string inner = ZipBuilder().add("inner.xml", std::string(600, 'i')).build();
    std::string outer = ZipBuilder().add("nested.zip", inner, ZipBuilder::Method::Stored).add("x", std::string(300, 'o')).build();
    // The outer read takes inner.size(), the nested one 600, and 299 remain for the 300 bytes of
    // x: one too few. If the nested archive had a budget of its own, x would still fit.
    DecompressionBudget budget(inner.size() + 600 + 299);
    auto a = Archive::open(outer, budget);
    auto nested_bytes = a->read("nested.zip");
    ASSERT_TRUE(nested_bytes);
    auto nested = Archive::open(*nested_bytes, a->budget());
    ASSERT_TRUE(nested);
    EXPECT_TRUE(nested->read("inner.xml"));
    EXPECT_EQ(a->read("x").error().kind, Kind::Budget);
}

TEST(DecompressionBudget, ForPackageTakesTheLargerOfFloorAndRatio) {
    // The floor is 1 GiB. At 100 times the package size, 1,000 bytes would allow only 100,000, so
    // the floor wins; 20 MiB allow 2,097,152,000, which is above it.
    EXPECT_EQ(DecompressionBudget::for_package(0).limit(), uint64_t{1} << 30);
    EXPECT_EQ(DecompressionBudget::for_package(1000).limit(), uint64_t{1} << 30);
    EXPECT_EQ(DecompressionBudget::for_package(20u << 20).limit(), uint64_t{100} * (20u << 20));
    // A reader's own ratio, and no overflow for a huge package.
    EXPECT_EQ(DecompressionBudget::for_package(1000, 64).limit(), uint64_t{1} << 30);
    EXPECT_EQ(DecompressionBudget::for_package(20u << 20, 64).limit(), uint64_t{64} * (20u << 20));
    // With a 64-bit size_t the product does not fit 64 bits and is held at the largest value
    // instead of wrapping to 2^64 - 64.
    EXPECT_EQ(DecompressionBudget::for_package(SIZE_MAX, 64).limit(), UINT64_MAX);
}

TEST(ZipTryRead, ExactNamesWholeOrNothing) {
    ZipBuilder zb;
    zb.add("META-INF/container.xml", "<container/>");
    zb.add("dir/", "");
    zb.add("secret.xhtml", "x").encrypted();
    zb.add("big.xml", std::string(4096, 'a'));
    std::string bytes = zb.build();
    DecompressionBudget budget(2048);
    auto archive = Archive::open(bytes, budget);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->try_read("META-INF/container.xml"), std::optional<std::string>("<container/>"));
    EXPECT_FALSE(archive->try_read("meta-inf/container.xml"));
    EXPECT_FALSE(archive->try_read("/META-INF/container.xml"));
    // An entry without contents gives an empty string, which is distinct from the empty optional
    // of a failed read.
    EXPECT_EQ(archive->try_read("dir/"), std::optional<std::string>(""));
    EXPECT_FALSE(archive->try_read("secret.xhtml"));
    EXPECT_FALSE(budget.spent());
    // Past the budget the read gives nothing too; the caller tells it apart by the budget.
    EXPECT_FALSE(archive->try_read("big.xml"));
    EXPECT_TRUE(budget.spent());
}

}  // namespace
}  // namespace brevora::zip
