// A whole Excel 97-2003 workbook through the row mode and the Markdown renderer. Never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../support/xlsx_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    brevora::fuzz::check_workbook(std::string_view(reinterpret_cast<const char*>(data), size), "xls");
    return 0;
}
