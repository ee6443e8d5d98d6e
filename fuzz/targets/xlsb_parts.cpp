// The main parts of a binary workbook (xl/workbook.bin, the shared strings and one sheet) taken
// from the input, split at "|#|" (binary parts are full of zero bytes), in a stored ZIP built here with fixed relationships and styles
// (a date format among them). Never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../support/stored_zip.h"
#include "../support/xlsx_check.h"

namespace {

// A record with one-byte type and size varints (the fixed parts are small).
std::string record(unsigned type, std::string_view body) {
    std::string out;
    out += static_cast<char>((type & 0x7F) | (type > 0x7F ? 0x80 : 0));
    if (type > 0x7F) out += static_cast<char>(type >> 7);
    out += static_cast<char>(body.size());
    out.append(body);
    return out;
}

std::string styles() {
    using namespace std::string_literals;
    const std::string fmt = "\xA4\x00"s + "\x0A\x00\x00\x00"s + std::string("y\0y\0y\0y\0-\0m\0m\0-\0d\0d\0", 20);
    std::string xf(16, '\0');
    std::string date_xf = xf;
    date_xf[2] = '\xA4';
    return record(44, fmt) + record(617, "") + record(47, xf) + record(47, date_xf) + record(618, "");
}

// Pieces separated by "|#|"; missing pieces are empty.
std::vector<std::string_view> split(std::string_view in, size_t n) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < n) {
        const size_t cut = in.find("|#|");
        if (cut == std::string_view::npos) break;
        out.push_back(in.substr(0, cut));
        in.remove_prefix(cut + 3);
    }
    out.push_back(in);
    out.resize(n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::fuzz;
    const auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string_view rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.bin\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" Target=\"sharedStrings.bin\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.bin\"/></Relationships>";
    const std::string style_part = styles();
    const std::string book = stored_zip({{"xl/workbook.bin", parts[0]},
                                         {"xl/_rels/workbook.bin.rels", rels},
                                         {"xl/sharedStrings.bin", parts[1]},
                                         {"xl/worksheets/sheet1.bin", parts[2]},
                                         {"xl/styles.bin", style_part}});
    check_workbook(book, "xlsb");
    return 0;
}
