// Whole workbooks: the first byte picks the extension (and so the repair and the reader named in
// errors), the rest is the file; row chunks and Markdown never crash and stay valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../support/xlsx_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view EXTS[] = {"xlsx", "xlsm", "xltx", "xltm", "xlsb", "xls", "ods", ""};
    const std::string_view ext = EXTS[data[0] % std::size(EXTS)];
    brevora::fuzz::check_workbook(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), ext);
    return 0;
}
