// The input as the Workbook stream of a well-formed compound file built here, so that mutations
// reach the BIFF8 records rather than the compound-file structure. Never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../support/xlsx_check.h"
#include "ole2_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    brevora::testing::Ole2Writer w;
    w.stream("/Workbook", std::string(reinterpret_cast<const char*>(data), size));
    const std::string bytes = w.build().bytes;
    brevora::fuzz::check_workbook(bytes, "xls");
    return 0;
}
