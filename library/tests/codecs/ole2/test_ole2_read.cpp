// The compound-file reader on well-formed files: listing order, path lookups, and whole-stream
// reads across the mini stream, regular chains, both sector sizes and the DIFAT chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole2_writer.h"
#include "codecs/ole2/ole2.h"

namespace brevora::ole2 {
namespace {

using testing::BuiltFile;
using testing::Ole2Writer;
using testing::pattern_bytes;
using testing::TreeShape;

CompoundFile open_ok(const std::string& bytes) {
    auto f = CompoundFile::open(bytes);
    if (!f.ok()) ADD_FAILURE() << "open failed: " << f.error();
    return std::move(f.value());
}

std::vector<std::string> names(const CompoundFile& f, const std::string& path) {
    auto l = f.list(path);
    EXPECT_TRUE(l.ok()) << (l.ok() ? "" : l.error().message);
    std::vector<std::string> out;
    if (l.ok())
        for (const auto& e : *l) out.push_back(e.name + (e.is_storage ? "/" : ""));
    return out;
}

// The stream through `view`, which must give what `read` gives; `in_file` tells whether the view
// lies in the file's own bytes (no copy) or in the storage it was copied to.
std::string viewed(CompoundFile& f, const std::string& path, const std::string& file, bool& in_file) {
    auto s = f.open_stream(path);
    EXPECT_TRUE(s.ok()) << path;
    if (!s.ok()) return {};
    std::string storage;
    auto v = f.view(*s, storage);
    EXPECT_TRUE(v.ok()) << path << ": " << (v.ok() ? "" : v.error().message);
    if (!v.ok()) return {};
    in_file = v->data() >= file.data() && v->data() + v->size() <= file.data() + file.size();
    return std::string(*v);
}

// Names added in an order unlike the directory's; every tree shape must list the same way.
Ole2Writer mixed_names(TreeShape shape) {
    Ole2Writer w;
    for (const char* n : {"zeta", "B", "ab", "Ab2", "aa", "a", "Zz", "\xC3\xA9t\xC3\xA9", "__substg1.0_0037001F"})
        w.stream(std::string("/") + n, "x");
    w.storage("/__attach_version1.0_#00000001").storage("/__attach_version1.0_#00000000");
    w.shape(shape);
    return w;
}

TEST(Ole2Listing, ShorterNamesFirstThenUpperCasedUnitsWhateverTheTreeShape) {
    const std::vector<std::string> expected = {"a",  "B", "aa", "ab", "Zz", "Ab2", "\xC3\xA9t\xC3\xA9", "zeta",
                                               "__substg1.0_0037001F",
                                               "__attach_version1.0_#00000000/",
                                               "__attach_version1.0_#00000001/"};
    for (TreeShape shape : {TreeShape::Balanced, TreeShape::SortedChain, TreeShape::ReversedChain}) {
        BuiltFile b = mixed_names(shape).build();
        CompoundFile f = open_ok(b.bytes);
        EXPECT_EQ(names(f, "/"), expected) << "shape " << static_cast<int>(shape);
        // Lookups must work in a mis-sorted tree too.
        EXPECT_TRUE(f.is_stream("/zeta"));
        EXPECT_TRUE(f.is_stream("/Ab2"));
    }
}

TEST(Ole2Listing, EntryFactsAndNestedStorages) {
    BuiltFile b = Ole2Writer()
                      .stream("/Small", "abc")
                      .stream("/Big", pattern_bytes(5000))
                      .stream("/Sub/Inner/Deep", "d")
                      .storage("/Sub/Empty")
                      .build();
    CompoundFile f = open_ok(b.bytes);
    auto root = f.list("/");
    ASSERT_TRUE(root.ok());
    ASSERT_EQ(root->size(), 3u);
    EXPECT_EQ((*root)[0].name, "Big");
    EXPECT_EQ((*root)[0].size, 5000u);
    EXPECT_FALSE((*root)[0].is_storage);
    EXPECT_EQ((*root)[1].name, "Sub");
    EXPECT_TRUE((*root)[1].is_storage);
    EXPECT_EQ((*root)[1].size, 0u);
    EXPECT_EQ((*root)[2].size, 3u);
    EXPECT_EQ(names(f, "/Sub"), (std::vector<std::string>{"Empty/", "Inner/"}));
    EXPECT_EQ(names(f, "/sub/inner"), (std::vector<std::string>{"Deep"}));
    EXPECT_EQ(names(f, "/Sub/Empty"), std::vector<std::string>{});
    EXPECT_EQ(f.list("/Small").error().kind, Error::Kind::NotStream);
    EXPECT_EQ(f.list("/Nope").error().kind, Error::Kind::NotFound);
}

struct PathCase {
    const char* path;
    bool exists;
    bool stream;
};

TEST(Ole2Lookup, PathsCompareAsTheDirectorySorts) {
    BuiltFile b = Ole2Writer()
                      .stream("/Workbook", "w")
                      .stream("/Sub/\xC3\xA9t\xC3\xA9", "e")
                      .stream("/Sub/x", "x")
                      .storage("/Sub/Store")
                      .build();
    CompoundFile f = open_ok(b.bytes);
    const PathCase cases[] = {
        {"/", true, false},
        {"/Workbook", true, true},
        {"/WORKBOOK", true, true},
        {"/workbook", true, true},
        {"/Workbooks", false, false},
        {"/Workboo", false, false},
        {"Workbook", false, false},    // not absolute
        {"", false, false},
        {"//Workbook", false, false},  // empty component
        {"/Workbook/", false, false},
        {"/Workbook/x", false, false},  // through a stream
        {"/Sub", true, false},
        {"/Sub/", false, false},
        {"/sub/X", true, true},
        {"/Sub/\xC3\x89T\xC3\x89", true, true},  // upper-cased beyond ASCII
        {"/Sub/store", true, false},
        {"/Sub/Store/x", false, false},
        {"/Sub/x\xFF", false, false},  // malformed UTF-8 in a path finds nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.exists(c.path), c.exists) << c.path;
        EXPECT_EQ(f.is_stream(c.path), c.stream) << c.path;
        auto s = f.open_stream(c.path);
        EXPECT_EQ(s.ok(), c.stream) << c.path;
        if (!s.ok()) {
            EXPECT_TRUE(s.error().is_missing()) << c.path;
            EXPECT_EQ(s.error().kind, c.exists ? Error::Kind::NotStream : Error::Kind::NotFound) << c.path;
        }
    }
    EXPECT_EQ(*f.read_stream("/WORKBOOK"), "w");
}

TEST(Ole2Lookup, DuplicateNamesFindTheFirstAndListBoth) {
    BuiltFile b = Ole2Writer().stream("/Data", "first").stream("/Other", "second").build();
    b.put16(b.entry_offset("/Other"), 'D');
    b.put16(b.entry_offset("/Other") + 2, 'A');
    b.put16(b.entry_offset("/Other") + 4, 'T');
    b.put16(b.entry_offset("/Other") + 6, 'A');
    b.put16(b.entry_offset("/Other") + 8, 0);
    b.put16(b.entry_offset("/Other") + 64, 10);
    CompoundFile f = open_ok(b.bytes);
    EXPECT_EQ(names(f, "/"), (std::vector<std::string>{"Data", "DATA"}));
    EXPECT_EQ(*f.read_stream("/data"), "first");
}

TEST(Ole2Lookup, AStreamAndAStorageOfOneNameFindTheFirstEntry) {
    // Entry 1 is the stream "x", entry 2 the storage "Y" renamed "X": the path finds entry 1.
    BuiltFile b = Ole2Writer().stream("/x", "stream").stream("/Y/in", "inner").build();
    b.put16(b.entry_offset("/Y"), 'X');
    CompoundFile f = open_ok(b.bytes);
    EXPECT_EQ(names(f, "/"), (std::vector<std::string>{"x", "X/"}));
    EXPECT_TRUE(f.is_stream("/X"));
    EXPECT_EQ(*f.read_stream("/X"), "stream");
    auto l = f.list("/X");
    ASSERT_FALSE(l.ok());
    EXPECT_EQ(l.error().kind, Error::Kind::NotStream);
    EXPECT_FALSE(f.exists("/X/in"));
}

struct SizeCase {
    uint16_t version;
    size_t size;
};

TEST(Ole2Read, StreamsOfEverySizeAroundTheBoundaries) {
    const SizeCase cases[] = {
        {3, 0},    {3, 1},    {3, 63},   {3, 64},    {3, 65},     {3, 511},  {3, 512}, {3, 513},
        {3, 4095}, {3, 4096}, {3, 4097}, {3, 70000}, {4, 1},      {4, 64},   {4, 4095}, {4, 4096},
        {4, 4097}, {4, 8192}, {4, 8193}, {4, 70000},
    };
    for (const auto& c : cases) {
        // Two neighbours of each kind, so a chain that wanders into them shows.
        const std::string data = pattern_bytes(c.size, 7);
        BuiltFile b = Ole2Writer(c.version)
                          .stream("/Before", pattern_bytes(c.size < 4096 ? 100 : 5000, 1))
                          .stream("/Target", data)
                          .stream("/After", pattern_bytes(c.size < 4096 ? 200 : 9000, 2))
                          .build();
        CompoundFile f = open_ok(b.bytes);
        EXPECT_EQ(f.major_version(), c.version);
        EXPECT_EQ(f.sector_size(), c.version == 3 ? 512u : 4096u);
        auto s = f.open_stream("/Target");
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s->size, c.size);
        auto r = f.read(*s);
        ASSERT_TRUE(r.ok()) << "v" << c.version << " size " << c.size << ": " << r.error().message;
        EXPECT_EQ(*r, data) << "v" << c.version << " size " << c.size;
        EXPECT_EQ(*f.read_stream("/After"), pattern_bytes(c.size < 4096 ? 200 : 9000, 2));
        // Written in one run of sectors, a regular stream is viewed where it lies; a mini one is copied.
        bool in_file = false;
        EXPECT_EQ(viewed(f, "/Target", b.bytes, in_file), data) << "v" << c.version << " size " << c.size;
        EXPECT_EQ(in_file, c.size >= 4096) << "v" << c.version << " size " << c.size;
    }
}

TEST(Ole2Read, FatListedThroughTheDifatChain) {
    // 300 FAT sectors: 109 in the header, the rest over two DIFAT sectors of 127 entries.
    const std::string big = pattern_bytes(200000, 3);
    BuiltFile b = Ole2Writer().min_fat_sectors(300).stream("/Big", big).stream("/Small", "s").build();
    ASSERT_EQ(b.difat_sectors.size(), 2u);
    // The streams live past the FAT sectors, so their FAT entries are in DIFAT-listed FAT sectors.
    CompoundFile f = open_ok(b.bytes);
    EXPECT_EQ(*f.read_stream("/Big"), big);
    EXPECT_EQ(*f.read_stream("/Small"), "s");
}

TEST(Ole2Read, Version3IgnoresTheHighHalfOfTheSize) {
    BuiltFile b = Ole2Writer(3).stream("/S", "hello").build();
    b.set_size("/S", (uint64_t{0xDEAD} << 32) | 5);
    CompoundFile f = open_ok(b.bytes);
    EXPECT_EQ(*f.read_stream("/S"), "hello");
    EXPECT_EQ((*f.list("/"))[0].size, 5u);
}

TEST(Ole2Read, TrailingBytesOfACutLastSectorAreNotNeeded) {
    // A file whose last sector is cut short still reads when the stream ends before the cut.
    const std::string data = pattern_bytes(5000, 4);
    BuiltFile b = Ole2Writer().stream("/S", data).build();
    b.bytes.resize(b.bytes.size() - (512 - 5000 % 512));
    CompoundFile f = open_ok(b.bytes);
    EXPECT_EQ(*f.read_stream("/S"), data);
    bool in_file = false;
    EXPECT_EQ(viewed(f, "/S", b.bytes, in_file), data);
    EXPECT_TRUE(in_file);
}

TEST(Ole2Read, LinksPastTheSectorsASizeNeedsAreNotFollowed) {
    // A chain longer than its stream (here looping back on itself after the last needed sector)
    // still gives the stream's recorded bytes.
    const std::string data = pattern_bytes(5000, 8);
    BuiltFile b = Ole2Writer().stream("/S", data).build();
    const uint32_t start = b.start_sector.at("/S");
    b.set_fat(start + 9, start);
    CompoundFile f = open_ok(b.bytes);
    EXPECT_EQ(*f.read_stream("/S"), data);
    bool in_file = false;
    EXPECT_EQ(viewed(f, "/S", b.bytes, in_file), data);
    EXPECT_TRUE(in_file);
}

TEST(Ole2Read, ChainsNeedNotBeConsecutive) {
    // Two streams interleaved sector by sector: the copy must follow the chain, not the layout.
    const std::string a = pattern_bytes(2048 + 4096, 5), c = pattern_bytes(2048 + 4096, 6);
    BuiltFile b = Ole2Writer().stream("/A", a).stream("/C", c).build();
    const uint32_t sa = b.start_sector.at("/A"), sc = b.start_sector.at("/C");
    const uint32_t n = 12;  // sectors per stream
    // Swap sector contents of every odd position between A and C, and relink.
    std::vector<uint32_t> chain_a, chain_c;
    for (uint32_t k = 0; k < n; ++k) {
        chain_a.push_back(k % 2 ? sc + k : sa + k);
        chain_c.push_back(k % 2 ? sa + k : sc + k);
    }
    for (uint32_t k = 0; k < n; ++k) {
        b.bytes.replace(b.sector_offset(chain_a[k]), 512, a.substr(k * 512, 512));
        b.bytes.replace(b.sector_offset(chain_c[k]), 512, c.substr(k * 512, 512));
        b.set_fat(chain_a[k], k + 1 < n ? chain_a[k + 1] : 0xFFFFFFFE);
        b.set_fat(chain_c[k], k + 1 < n ? chain_c[k + 1] : 0xFFFFFFFE);
    }
    CompoundFile f = open_ok(b.bytes);
    EXPECT_EQ(*f.read_stream("/A"), a);
    EXPECT_EQ(*f.read_stream("/C"), c);
    // Nor can a view stand for them: the sectors are copied in the chain's order.
    bool in_file = true;
    EXPECT_EQ(viewed(f, "/A", b.bytes, in_file), a);
    EXPECT_FALSE(in_file);
    // One sector out of place at the very end is enough to need the copy.
    BuiltFile d = Ole2Writer().stream("/A", a).stream("/C", c).build();
    const uint32_t da = d.start_sector.at("/A"), dc = d.start_sector.at("/C");
    d.bytes.replace(d.sector_offset(dc), 512, a.substr((n - 1) * 512, 512));
    d.set_fat(da + n - 2, dc);
    d.set_fat(dc, 0xFFFFFFFE);
    CompoundFile g = open_ok(d.bytes);
    EXPECT_EQ(viewed(g, "/A", d.bytes, in_file), a);
    EXPECT_FALSE(in_file);
}

}  // namespace
}  // namespace brevora::ole2
