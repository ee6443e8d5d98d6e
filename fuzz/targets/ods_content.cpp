// An OpenDocument spreadsheet whose content.xml is the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../support/stored_zip.h"
#include "../support/xlsx_check.h"

// Wraps input of any length, even empty, in a fresh two-entry package for check_workbook, so
// mutations change the sheet's XML and not the zip around it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::fuzz;
    // OpenDocument wants the mimetype entry first in the package, so it's listed before
    // content.xml.
    const std::string book = stored_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                         {"content.xml", std::string_view(reinterpret_cast<const char*>(data), size)}});
    check_workbook(book, "ods");
    return 0;
}
