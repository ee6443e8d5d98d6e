// Writes the generated part of the OLE2 fuzz seed corpus (fuzz/corpus/ole2/gen-*) into the directory
// it is given. The seeds are small files of every structure the reader walks (mini stream, regular
// chains, DIFAT, both versions, nested and mis-sorted trees) and a few broken ones, so mutations
// start next to each check. Built on demand beside the C++ tests (ninja -C build-dev
// make_ole2_seeds); run from the top:
//   build-dev/library/tests/make_ole2_seeds fuzz/corpus/ole2
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "ole2_writer.h"

namespace {

using brevora::testing::BuiltFile;
using brevora::testing::Ole2Writer;
using brevora::testing::pattern_bytes;
using brevora::testing::TreeShape;

bool save(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::ofstream out(dir + "/gen-" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out.good()) return true;
    std::fprintf(stderr, "make_ole2_seeds: cannot write %s/gen-%s\n", dir.c_str(), name.c_str());
    return false;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ole2_seeds <directory>\n");
        return 2;
    }
    const std::string d = argv[1];
    bool ok = true;

    ok &= save(d, "message-v3", message_like(3).build().bytes);
    ok &= save(d, "message-v4", message_like(4).build().bytes);
    ok &= save(d, "mis-sorted", message_like(3).shape(TreeShape::ReversedChain).build().bytes);
    ok &= save(d, "difat", Ole2Writer().min_fat_sectors(120).stream("/Workbook", pattern_bytes(4200, 4)).build().bytes);
    ok &= save(d, "empty-root", Ole2Writer().build().bytes);

    BuiltFile loop = message_like(3).shape(TreeShape::SortedChain).build();
    loop.set_right("/__properties_version1.0", 1);
    ok &= save(d, "sibling-loop", loop.bytes);

    BuiltFile shared = message_like(3).build();
    shared.set_child("/__attach_version1.0_#00000001", shared.entry_id.at("/__recip_version1.0_#00000000"));
    ok &= save(d, "shared-child", shared.bytes);

    BuiltFile fat_loop = Ole2Writer().stream("/Big", pattern_bytes(6000, 5)).build();
    fat_loop.set_fat(fat_loop.start_sector.at("/Big") + 3, fat_loop.start_sector.at("/Big"));
    ok &= save(d, "fat-loop", fat_loop.bytes);

    BuiltFile mini = Ole2Writer().stream("/a", pattern_bytes(200, 6)).stream("/b", pattern_bytes(70, 7)).build();
    mini.set_minifat(mini.start_sector.at("/a") + 1, mini.start_sector.at("/b"));
    ok &= save(d, "mini-cross", mini.bytes);

    return ok ? 0 : 1;
}
