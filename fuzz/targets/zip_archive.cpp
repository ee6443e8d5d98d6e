// The ZIP reader over arbitrary bytes: open, list, look every name up, then read every entry whole
// under a cap and stream it through the XML reader, all under one small decompression budget.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "codecs/xml_reader.h"
#include "codecs/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    zip::DecompressionBudget budget(uint64_t{32} << 20);
    auto archive = zip::Archive::open(in, budget);
    if (!archive) return 0;
    for (size_t i = 0; i < archive->size(); ++i) {
        std::string_view name = archive->name(i);
        auto found = archive->find(name);
        if (!found || *found > i || archive->name(*found) != name) {
            std::fprintf(stderr, "zip_archive fuzz: lookup of entry %zu went wrong\n", i);
            std::abort();
        }
        (void)archive->info(i);
        auto whole = archive->read(i, uint64_t{1} << 20);
        if (whole && whole->size() > (uint64_t{1} << 20)) std::abort();
        auto stream = archive->open_entry(i);
        if (!stream) continue;
        xml::Reader reader(*stream);
        xml::Event ev;
        while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
            for (const xml::Attribute& a : ev.attributes()) (void)a;
        }
    }
    return 0;
}
