// The four main parts of an OOXML workbook (xl/workbook.xml, its relationships, the shared
// strings and one sheet) taken from the input, split at "\0\0", in a stored ZIP built here.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../support/stored_zip.h"
#include "../support/xlsx_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::fuzz;
    const auto parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    const std::string_view styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    const std::string book = stored_zip({{"xl/workbook.xml", parts[0]},
                                         {"xl/_rels/workbook.xml.rels", parts[1]},
                                         {"xl/sharedStrings.xml", parts[2]},
                                         {"xl/worksheets/sheet1.xml", parts[3]},
                                         {"xl/styles.xml", styles}});
    check_workbook(book, "xlsx");
    return 0;
}
