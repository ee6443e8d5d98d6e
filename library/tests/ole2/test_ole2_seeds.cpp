// Writes the generated part of the OLE2 fuzz seed corpus (fuzz/corpus/ole2/gen-*) when
// BREVORA_OLE2_SEED_DIR names a directory; otherwise skipped. The seeds are small files of every
// structure the reader walks (mini stream, regular chains, DIFAT, both versions, nested and
// mis-sorted trees) and a few broken ones, so mutations start next to each check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../support/ole2_writer.h"

namespace brevora::testing {
namespace {

void save(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::ofstream out(dir + "/gen-" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
}

// A message-like layout: property streams at the root and in numbered storages.
Ole2Writer message_like(uint16_t version) {
    Ole2Writer w(version);
    w.stream("/__substg1.0_0037001F", std::string("S\0u\0b\0", 6))
        .stream("/__properties_version1.0", pattern_bytes(96, 2))
        .stream("/__recip_version1.0_#00000000/__substg1.0_3001001F", std::string("A\0", 2))
        .stream("/__attach_version1.0_#00000000/__substg1.0_37010102", pattern_bytes(5000, 3))
        .stream("/__attach_version1.0_#00000001/__substg1.0_3707001F", std::string("x\0.\0t\0x\0t\0", 10));
    return w;
}

TEST(Ole2Seeds, WrittenWhenAskedFor) {
    const char* dir = std::getenv("BREVORA_OLE2_SEED_DIR");
    if (!dir) GTEST_SKIP() << "set BREVORA_OLE2_SEED_DIR to write the seeds";
    const std::string d = dir;

    save(d, "message-v3", message_like(3).build().bytes);
    save(d, "message-v4", message_like(4).build().bytes);
    save(d, "mis-sorted", message_like(3).shape(TreeShape::ReversedChain).build().bytes);
    save(d, "difat", Ole2Writer().min_fat_sectors(120).stream("/Workbook", pattern_bytes(4200, 4)).build().bytes);
    save(d, "empty-root", Ole2Writer().build().bytes);

    BuiltFile loop = message_like(3).shape(TreeShape::SortedChain).build();
    loop.set_right("/__properties_version1.0", 1);
    save(d, "sibling-loop", loop.bytes);

    BuiltFile shared = message_like(3).build();
    shared.set_child("/__attach_version1.0_#00000001", shared.entry_id.at("/__recip_version1.0_#00000000"));
    save(d, "shared-child", shared.bytes);

    BuiltFile fat_loop = Ole2Writer().stream("/Big", pattern_bytes(6000, 5)).build();
    fat_loop.set_fat(fat_loop.start_sector.at("/Big") + 3, fat_loop.start_sector.at("/Big"));
    save(d, "fat-loop", fat_loop.bytes);

    BuiltFile mini = Ole2Writer().stream("/a", pattern_bytes(200, 6)).stream("/b", pattern_bytes(70, 7)).build();
    mini.set_minifat(mini.start_sector.at("/a") + 1, mini.start_sector.at("/b"));
    save(d, "mini-cross", mini.bytes);
}

}  // namespace
}  // namespace brevora::testing
