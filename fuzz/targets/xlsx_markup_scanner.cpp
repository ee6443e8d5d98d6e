// The workbook readers' markup scanner against the general XML reader over arbitrary bytes: when
// the scanner finishes (through sources of 1, 7 and 4096 bytes a read) the general reader must
// read the same bytes without a failure and give the same tags, attributes, depths and text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "xml_events.h"
#include "formats/spreadsheet/reader/markup_scanner.h"
#include "markup_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    xml::Reader r(in);
    testing::MarkupRecorder general;
    const bool general_ok = general.read_all(r);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
        testing::PieceSource src(in, piece);
        spreadsheet::reader::MarkupScanner scanner(src);
        testing::MarkupRecorder lean;
        if (scanner.run(lean) != spreadsheet::reader::Scan::Done) continue;
        if (!general_ok || lean.lines != general.lines) {
            std::fprintf(stderr, "xlsx_markup_scanner fuzz: the scanner (%zu-byte reads) differs from xml::Reader\n",
                         piece);
            std::abort();
        }
    }
    return 0;
}
