// What the two binary workbook readers (Excel 97-2003 and binary OOXML) share: little-endian
// fields, the packed RK number, the one-byte error codes and which cell formats show dates.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/spreadsheet/reader/cell.h"
#include "formats/spreadsheet/reader/number_format.h"

namespace brevora::spreadsheet::reader::binary {

inline uint16_t le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
inline uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t{u[0]} | (uint32_t{u[1]} << 8) | (uint32_t{u[2]} << 16) | (uint32_t{u[3]} << 24);
}
inline double le_double(const char* p) {
    uint64_t bits = uint64_t{le32(p)} | (uint64_t{le32(p + 4)} << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// An RK value: 30 bits of an integer or the high 30 bits of a double, optionally divided by 100.
inline double rk_number(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = uint64_t{rk & 0xFFFFFFFCu} << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

// The error byte of a cell; an unknown byte reads as #VALUE! rather than failing the sheet.
inline ErrorCode error_of_byte(uint8_t b) {
    switch (b) {
        case 0x00: return ErrorCode::Null;
        case 0x07: return ErrorCode::Div0;
        case 0x0F: return ErrorCode::Value;
        case 0x17: return ErrorCode::Ref;
        case 0x1D: return ErrorCode::Name;
        case 0x24: return ErrorCode::Num;
        case 0x2A: return ErrorCode::NA;
        case 0x2B: return ErrorCode::GettingData;
        default: return ErrorCode::Value;
    }
}

// Cell formats (XF records) by number-format id, resolved against the custom formats once read.
class DateStyles {
public:
    void add_format(uint32_t id, std::string_view code) { custom_[id] = date_format_code_shown(code); }
    void add_xf(uint32_t format_id) { xf_formats_.push_back(format_id); }
    void finish() {
        dates_.clear();
        dates_.reserve(xf_formats_.size());
        for (uint32_t id : xf_formats_) {
            auto it = custom_.find(id);
            dates_.push_back(it != custom_.end() ? it->second : builtin_date_shown(id));
        }
    }
    DateShown shown(uint32_t xf) const { return xf < dates_.size() ? dates_[xf] : DateShown::No; }
    // A number cell as its format shows it.
    CellValue number(double v, uint32_t xf, bool date1904) const {
        const DateShown s = shown(xf);
        return s != DateShown::No ? CellValue::date_time(v, date1904, s) : CellValue::number(v);
    }

private:
    std::map<uint32_t, DateShown> custom_;
    std::vector<uint32_t> xf_formats_;
    std::vector<DateShown> dates_;
};

// Appends UTF-16LE code units as UTF-8; an unpaired surrogate becomes U+FFFD.
void append_utf16le(std::string_view units, std::string& out);
// Appends 8-bit characters U+0000..U+00FF as UTF-8.
void append_latin1(std::string_view bytes, std::string& out);

}  // namespace brevora::spreadsheet::reader::binary
