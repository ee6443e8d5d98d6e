// The compound-file reader on broken and hostile files: each case starts from a well-formed file,
// breaks one thing, and names where the failure must show (opening, reading a stream, or the
// directory tree) and the words of its text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ole2_writer.h"
#include "codecs/ole2/ole2.h"

namespace brevora::ole2 {
namespace {

using testing::BuiltFile;
using testing::Ole2Writer;
using testing::pattern_bytes;
using testing::TreeShape;

// Three of the four tests run tables of damage: OPEN_CASES make bytes that CompoundFile::open must
// refuse, READ_CASES spoil one stream of a file that still opens, and TREE_CASES break links
// between directory entries. Each case builds its own file, so no damage carries over, and matches
// only a piece of the error text. The read and tree tests also check that the harm stays where it
// was made. The last test instead spends the read allowance of one open file.
constexpr uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FATS = 0xFFFFFFFD;
constexpr uint32_t FAR_AWAY = 99999;

// The base file: a regular stream of 10 sectors (the last one partly used) and a small stream of
// 3 mini sectors.
std::string big_data(uint16_t version) { return pattern_bytes((version == 3 ? 5120 : 40960) - 120, 11); }
const std::string SMALL = pattern_bytes(150, 12);

// A larger min_fat gives the DIFAT cases a chain to break. The header lists 109 FAT sectors and a
// 512-byte DIFAT sector 127 more, so 300 needs two DIFAT sectors (191 left over) and 400 needs
// three (291 left over).
BuiltFile base(uint16_t version = 3, uint32_t min_fat = 0) {
    return Ole2Writer(version).min_fat_sectors(min_fat).stream("/Big", big_data(version)).stream("/Small", SMALL).build();
}

struct OpenCase {
    const char* what;
    std::function<std::string()> make;
    const char* error;  // a piece of the open error
};

// In the last two cases the version 4 header takes a whole 4096-byte sector. Cut to 4196 bytes,
// the file has only 100 bytes of sector 0, where its FAT should lie; cut to 512 bytes, it holds no
// sector and the FAT count of 1 already fails.
const OpenCase OPEN_CASES[] = {
    {"empty input", [] { return std::string(); }, "too short"},
    {"not a compound file", [] { return std::string(600, 'x'); }, "bad signature"},
    {"cut header", [] { return base().bytes.substr(0, 300); }, "too short"},
    {"unknown version",
     [] {
         auto b = base();
         b.put16(26, 5);
         return b.bytes;
     },
     "version 5"},
    {"version 3 with 4096-byte sectors",
     [] {
         auto b = base();
         b.put16(30, 12);
         return b.bytes;
     },
     "sector shift 12"},
    {"byte-order mark", [] {
         auto b = base();
         b.put16(28, 0xFEFF);
         return b.bytes;
     },
     "byte-order"},
    {"mini sector shift", [] {
         auto b = base();
         b.put16(32, 7);
         return b.bytes;
     },
     "mini sector shift"},
    {"mini stream cutoff", [] {
         auto b = base();
         b.put32(56, 1000);
         return b.bytes;
     },
     "cutoff"},
    {"FAT count 2^31, refused before allocation",
     [] {
         auto b = base();
         b.put32(44, 0x80000000u);
         return b.bytes;
     },
     "counts 2147483648 FAT sectors"},
    {"no FAT sectors", [] {
         auto b = base();
         b.put32(44, 0);
         return b.bytes;
     },
     "no FAT"},
    {"FAT sector past the end",
     [] {
         auto b = base();
         b.put32(76, FAR_AWAY);
         return b.bytes;
     },
     "FAT sector 99999 lies past the end"},
    {"FAT sector as a free marker in the DIFAT",
     [] {
         auto b = base();
         b.put32(76, FREE);
         return b.bytes;
     },
     "free-sector marker"},
    {"DIFAT chain missing",
     [] {
         auto b = base(3, 300);
         b.put32(68, END);
         return b.bytes;
     },
     "DIFAT chain ends after 0 sectors"},
    {"DIFAT chain ends early",
     [] {
         auto b = base(3, 300);
         // The last 4 bytes of a DIFAT sector (127 entries * 4 = 508) link to the next one; ending
         // the chain here loses the second sector.
         b.put32(b.sector_offset(b.difat_sectors[0]) + 508, END);
         return b.bytes;
     },
     "DIFAT chain ends after 1 sectors"},
    {"DIFAT chain loop",
     [] {
         auto b = base(3, 400);  // three DIFAT sectors
         // With three sectors needed, the second one's link has to be followed, and it leads back
         // to the first.
         b.put32(b.sector_offset(b.difat_sectors[1]) + 508, b.difat_sectors[0]);
         return b.bytes;
     },
     "is met twice"},
    {"DIFAT chain longer than its count",
     [] {
         auto b = base(3, 300);
         b.put32(72, 1);
         return b.bytes;
     },
     "longer than its count of 1"},
    {"DIFAT sector past the end",
     [] {
         auto b = base(3, 300);
         b.put32(68, FAR_AWAY);
         return b.bytes;
     },
     "DIFAT sector 99999 lies past the end"},
    {"directory start past the end",
     [] {
         auto b = base();
         b.put32(48, FAR_AWAY);
         return b.bytes;
     },
     "directory sector 99999 lies past the end of the file"},
    {"directory chain pointing at itself",
     [] {
         auto b = base();
         b.set_fat(b.dir_sectors[0], b.dir_sectors[0]);
         return b.bytes;
     },
     "is met twice (chain loop)"},
    {"directory chain into a free sector",
     [] {
         auto b = base();
         b.set_fat(b.dir_sectors[0], FREE);
         return b.bytes;
     },
     "marked as a free-sector"},
    {"directory starting at a free marker",
     [] {
         auto b = base();
         // The starting number itself is the marker, so no sector is reached; in the case above, a
         // real sector's FAT entry held it.
         b.put32(48, FREE);
         return b.bytes;
     },
     "meets a free-sector marker after 0"},
    {"entry 0 is not the root",
     [] {
         auto b = base();
         // Byte 66 of a 128-byte entry is its type; 1 makes it a plain storage where the root's
         // type, 5, is required.
         b.bytes[b.dir_entry_offset(0) + 66] = 1;
         return b.bytes;
     },
     "not the root storage"},
    {"version 4 sectors in a short file",
     [] { return base(4).bytes.substr(0, 4096 + 100); }, "FAT sector 0 lies past the end"},
    {"version 4 header only", [] { return base(4).bytes.substr(0, 512); }, "counts 1 FAT sectors but the file holds 0"},
};

TEST(Ole2Hostile, OpenFailsWithAText) {
    for (const auto& c : OPEN_CASES) {
        auto f = CompoundFile::open(c.make());
        // A case that opens has no error text to check, so it stops the whole test; a wrong text
        // lets the later cases run.
        ASSERT_FALSE(f.ok()) << c.what;
        EXPECT_NE(f.error().find(c.error), std::string::npos) << c.what << ": " << f.error();
    }
}

struct ReadCase {
    const char* what;
    std::function<void(BuiltFile&)> damage;
    const char* path;
    const char* error;  // a piece of the read error
};

// The expected counts follow from the changed link: ending the chain at start + 1 leaves 2 of
// Big's 10 sectors. Cutting 700 bytes takes more than the 120 unused ones in Big's last sector, so
// stream bytes are lost in either version. A size of 4000 keeps Small under the 4096 cutoff, so it
// is still looked up in the mini stream.
const ReadCase READ_CASES[] = {
    {"size 2^40 (version 4), refused before allocation",
     [](BuiltFile& b) { b.set_size("/Big", uint64_t{1} << 40); }, "/Big", "size 1099511627776 exceeds the file length"},
    {"size just under 2^32 (version 3)", [](BuiltFile& b) { b.set_size("/Big", 0xFFFFFFF0u); }, "/Big",
     "exceeds the file length"},
    {"start sector past the end", [](BuiltFile& b) { b.set_start("/Big", FAR_AWAY); }, "/Big",
     "sector 99999 lies past the end of the file"},
    {"start at a free marker", [](BuiltFile& b) { b.set_start("/Big", FREE); }, "/Big",
     "meets a free-sector marker after 0 sectors"},
    {"start at the end marker", [](BuiltFile& b) { b.set_start("/Big", END); }, "/Big", "chain ends after 0 of 10"},
    {"chain pointing at itself",
     [](BuiltFile& b) { b.set_fat(b.start_sector.at("/Big"), b.start_sector.at("/Big")); }, "/Big",
     "is met twice (chain loop)"},
    {"loop back after three sectors",
     [](BuiltFile& b) { b.set_fat(b.start_sector.at("/Big") + 3, b.start_sector.at("/Big") + 1); }, "/Big",
     "is met twice"},
    {"chain into a free sector",
     [](BuiltFile& b) { b.set_fat(b.start_sector.at("/Big") + 4, FREE); }, "/Big", "marked as a free-sector"},
    {"chain into a FAT sector marker",
     [](BuiltFile& b) { b.set_fat(b.start_sector.at("/Big"), FATS); }, "/Big", "marked as a FAT-sector"},
    {"chain into a sector past the end",
     [](BuiltFile& b) { b.set_fat(b.start_sector.at("/Big") + 2, FAR_AWAY); }, "/Big", "99999 lies past the end"},
    {"chain shorter than the size", [](BuiltFile& b) { b.set_fat(b.start_sector.at("/Big") + 1, END); }, "/Big",
     "chain ends after 2 of 10 sectors"},
    {"file cut inside the stream", [](BuiltFile& b) { b.bytes.resize(b.bytes.size() - 700); }, "/Big",
     "lies past the end of the file"},
    {"mini: size beyond the mini stream", [](BuiltFile& b) { b.set_size("/Small", 4000); }, "/Small",
     "exceeds the mini stream"},
    {"mini: start past the mini stream", [](BuiltFile& b) { b.set_start("/Small", 5000); }, "/Small",
     "mini sector 5000 lies past the end of the mini stream"},
    {"mini: chain pointing at itself",
     [](BuiltFile& b) { b.set_minifat(b.start_sector.at("/Small") + 1, b.start_sector.at("/Small") + 1); }, "/Small",
     "is met twice"},
    {"mini: chain into a free mini sector",
     [](BuiltFile& b) { b.set_minifat(b.start_sector.at("/Small"), FREE); }, "/Small", "marked as a free-sector"},
    {"mini: chain shorter than the size",
     [](BuiltFile& b) { b.set_minifat(b.start_sector.at("/Small"), END); }, "/Small", "chain ends after 1 of 3"},
    {"mini: the root's chain is short",
     [](BuiltFile& b) { b.set_size("/", uint64_t{b.mini_stream_sectors.size() + 2} * b.sector_size); }, "/Small",
     "mini stream chain ends"},
    {"mini: root size beyond the file", [](BuiltFile& b) { b.set_size("/", 0xFFFFFFF0u); }, "/Small",
     "mini stream size 4294967280 exceeds the file length"},
    {"mini: root chain loops",
     [](BuiltFile& b) {
         // Small needs one sector of the mini stream, and links past the needed sectors are not
         // followed. Claiming two sectors makes the reader follow the first one's link, which
         // leads to itself.
         b.set_size("/", 2 * b.sector_size);
         b.set_fat(b.mini_stream_sectors[0], b.mini_stream_sectors[0]);
     },
     "/Small", "is met twice"},
    {"mini: mini-FAT past the end", [](BuiltFile& b) { b.put32(60, FAR_AWAY); }, "/Small",
     "mini-FAT sector 99999 lies past the end"},
    {"mini: mini-FAT chain loops",
     [](BuiltFile& b) { b.set_fat(b.minifat_sectors[0], b.minifat_sectors[0]); }, "/Small", "mini-FAT"},
};

TEST(Ole2Hostile, ReadsFailWithATextAndTheRestStaysReadable) {
    for (uint16_t version : {3, 4}) {
        for (const auto& c : READ_CASES) {
            // Kept in a variable because f goes on reading from b.bytes after open.
            BuiltFile b = base(version);
            c.damage(b);
            auto f = CompoundFile::open(b.bytes);
            // Damage to a stream's entry or chain, the mini stream or the mini-FAT must not stop
            // the file from opening; it is for the read to report.
            ASSERT_TRUE(f.ok()) << c.what << ": " << f.error();
            auto r = f->read_stream(c.path);
            // The case is recognised by its label, so rewording "2^40" there would make version 3
            // expect a failure.
            const bool version3_size_case = version == 3 && std::string(c.what).find("2^40") != std::string::npos &&
                                            std::string(c.path) == "/Big";
            if (version3_size_case) {
                // Version 3 keeps the low half only: 2^40 reads as an empty stream.
                ASSERT_TRUE(r.ok()) << c.what;
                EXPECT_EQ(*r, "");
                continue;
            }
            ASSERT_FALSE(r.ok()) << "v" << version << " " << c.what;
            EXPECT_EQ(r.error().kind, Error::Kind::Damaged) << c.what;
            // is_missing covers NotFound and NotStream; a damaged stream must not pass for one
            // that a file simply lacks.
            EXPECT_FALSE(r.error().is_missing()) << c.what;
            EXPECT_NE(r.error().message.find(c.error), std::string::npos)
                << "v" << version << " " << c.what << ": " << r.error().message;
            // The listing still works and the other stream still reads.
            EXPECT_TRUE(f->list("/").ok()) << c.what;
            // Compared as std::string, since == on two const char* compares addresses. Big is
            // found through the FAT and Small through the mini-FAT and mini stream, so harm to one
            // chain leaves the other whole.
            const char* other = std::string(c.path) == "/Big" ? "/Small" : "/Big";
            auto o = f->read_stream(other);
            EXPECT_TRUE(o.ok()) << c.what << ": " << (o.ok() ? "" : o.error().message);
        }
    }
}

// Directory trees: (shape, damage, storage whose listing fails, a storage that still lists).
struct TreeCase {
    const char* what;
    std::function<void(BuiltFile&)> damage;
    const char* broken;
    // Null where the root's own tree is broken: every path starts there, so no other storage is
    // expected to list.
    const char* sound;
    const char* error;
};

// The root, seven streams and the storages S1, S2 and T take ids 0 to 10. At 4 entries per
// 512-byte sector the directory has 12 slots, so id 11 is the unused entry that one of the cases
// links to; another stream or storage here would fill it.
Ole2Writer tree_file() {
    return std::move(Ole2Writer()
                         .shape(TreeShape::SortedChain)
                         .stream("/a", "1")
                         .stream("/bb", "2")
                         .stream("/ccc", "3")
                         .stream("/S1/x", "4")
                         .stream("/S1/y", "5")
                         .stream("/S2/z", "6")
                         .stream("/S2/T/w", "7"));
}

// The root's children sort as a, bb, S1, S2, ccc, so linking ccc back to a closes a loop. Entry 0
// counts as already reached, so a link to the root is a second visit. Of two storages sharing a
// child, S1 keeps it and S2 fails.
const TreeCase TREE_CASES[] = {
    {"sibling loop", [](BuiltFile& b) { b.set_right("/ccc", b.entry_id.at("/a")); }, "/", nullptr, "reached twice"},
    {"sibling pointing at itself", [](BuiltFile& b) { b.set_right("/a", b.entry_id.at("/a")); }, "/", nullptr,
     "reached twice"},
    {"storage as its own child", [](BuiltFile& b) { b.set_child("/S1", b.entry_id.at("/S1")); }, "/S1", "/S2",
     "is its own child"},
    {"storage whose child is its ancestor", [](BuiltFile& b) { b.set_child("/S2/T", b.entry_id.at("/S2")); }, "/S2/T",
     "/S1", "reached twice"},
    {"child shared by two storages", [](BuiltFile& b) { b.set_child("/S2", b.entry_id.at("/S1/x")); }, "/S2", "/S1",
     "reached twice"},
    {"link outside the directory", [](BuiltFile& b) { b.set_left("/S1/y", 5000); }, "/S1", "/S2",
     "entry 5000 outside the directory"},
    {"root linked from a tree", [](BuiltFile& b) { b.set_right("/S2/z", 0); }, "/S2", "/S1", "reached twice"},
    {"unused entry linked from a tree", [](BuiltFile& b) { b.set_right("/S2/z", 11); }, "/S2", "/S1",
     "entry 11 of type 0"},
};

TEST(Ole2Hostile, BrokenTreesFailTheirStorageOnly) {
    for (const auto& c : TREE_CASES) {
        BuiltFile b = tree_file().build();
        c.damage(b);
        auto f = CompoundFile::open(b.bytes);
        ASSERT_TRUE(f.ok()) << c.what << ": " << f.error();
        auto l = f->list(c.broken);
        ASSERT_FALSE(l.ok()) << c.what;
        EXPECT_EQ(l.error().kind, Error::Kind::Damaged) << c.what;
        EXPECT_NE(l.error().message.find(c.error), std::string::npos) << c.what << ": " << l.error().message;
        // A lookup through the broken storage fails as damage, not as a missing entry.
        auto s = f->read_stream(std::string(c.broken == std::string("/") ? "" : c.broken) + "/x");
        // The name need not exist: for the root the path is /x, which the undamaged file lacks
        // too. A broken tree cannot prove a name absent, so the answer must still be damage.
        ASSERT_FALSE(s.ok()) << c.what;
        EXPECT_EQ(s.error().kind, Error::Kind::Damaged) << c.what;
        if (c.sound) {
            EXPECT_TRUE(f->list(c.sound).ok()) << c.what;
        }
    }
}

TEST(Ole2Hostile, EntriesSharingOneLongChainSpendTheReadAllowance) {
    // 1,100 directory entries all pointing at one 1 MB chain: reading each would hand out more
    // than 1 GiB from a file of about 1 MB.
    Ole2Writer w;
    w.stream("/Big", pattern_bytes(1 << 20, 13));
    for (int i = 0; i < 1100; ++i) w.stream("/s" + std::to_string(i), "x");
    BuiltFile b = w.build();
    for (int i = 0; i < 1100; ++i) {
        b.set_start("/s" + std::to_string(i), b.start_sector.at("/Big"));
        // The size must change along with the start: at 1 byte the start would be taken for a mini
        // sector number, while 2^20 is above the 4096 cutoff and selects the FAT chain.
        b.set_size("/s" + std::to_string(i), 1 << 20);
    }
    auto f = CompoundFile::open(b.bytes);
    ASSERT_TRUE(f.ok());
    int read = 0;
    // Starts as a kind other than Budget, so the check after the loop fails if no read is refused.
    Error::Kind last = Error::Kind::NotFound;
    for (int i = 0; i < 1100; ++i) {
        auto r = f->read_stream("/s" + std::to_string(i));
        if (r.ok()) ++read;
        else {
            last = r.error().kind;
            break;
        }
    }
    // 1024 reads of 2^20 bytes make exactly 2^30, so the allowance can be spent to its last byte
    // and the 1025th read is the one refused.
    EXPECT_EQ(read, 1024);
    EXPECT_EQ(last, Error::Kind::Budget);
    // A view copies nothing, yet is paid for as a read: the spent allowance refuses it too.
    auto s = f->open_stream("/Big");
    ASSERT_TRUE(s.ok());
    std::string storage;
    auto v = f->view(*s, storage);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().kind, Error::Kind::Budget);
}

}  // namespace
}  // namespace brevora::ole2
