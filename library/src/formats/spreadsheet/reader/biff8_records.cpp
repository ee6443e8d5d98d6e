// A record read on across its CONTINUE records, and the strings read from it.
#include "formats/spreadsheet/reader/biff8_records.h"

#include <fmt/format.h>

namespace brevora::spreadsheet::reader {

namespace {

constexpr uint16_t CONTINUE = 0x003C;

}  // namespace

// The record and every CONTINUE right after it.
Segments gather(const Record& first, Cursor& cur) {
    Segments s;
    s.add(first.body, first.offset);
    uint16_t type = 0;
    Record r;
    while (cur.peek(type) && type == CONTINUE && cur.next(r)) s.add(r.body, r.offset);
    return s;
}

namespace {

// A string's character count: 8-bit when `short_count`, else 16-bit.
bool read_count(Segments& s, bool short_count, uint16_t& cch) {
    if (!short_count) return s.u16(cch);
    uint8_t c8 = 0;
    if (!s.u8(c8)) return false;
    cch = c8;
    return true;
}

}  // namespace

// An XLUnicodeString (16-bit count) or, `short_count`, a ShortXLUnicodeString (8-bit count):
// appended to `out` as UTF-8. False, with a message, when the record ends inside it.
bool read_unicode_string(Segments& s, bool short_count, std::string& out, std::string& error) {
    const size_t at = s.offset();
    uint16_t cch = 0;
    uint8_t flags = 0;
    const bool ok = read_count(s, short_count, cch);
    if (!ok || !s.u8(flags) || cch > s.remaining()) {
        error = fmt::format("the string at offset {} runs past its record", at);
        return false;
    }
    if (!(flags & 1) && s.narrow_chars(cch, out)) return true;
    std::string units;
    if (!s.chars(cch, flags & 1, units)) {
        error = fmt::format("the string at offset {} is cut inside its record", at);
        return false;
    }
    binary::append_utf16le(units, out);
    return true;
}

// A BIFF5 string: a 16-bit count (`short_count`: 8-bit) and as many bytes, kept undecoded in
// `raw`. False, with a message, when the record ends inside it.
bool read_byte_string(Segments& s, bool short_count, std::string& raw, std::string& error) {
    const size_t at = s.offset();
    uint16_t cch = 0;
    if (!read_count(s, short_count, cch) || !s.bytes(cch, raw)) {
        error = fmt::format("the string at offset {} runs past its record", at);
        return false;
    }
    return true;
}

// A string in the form the workbook keeps them, appended to `out` as UTF-8.
bool read_string(Segments& s, bool short_count, const TextForm& form, std::string& out, std::string& error) {
    if (!form.biff5) return read_unicode_string(s, short_count, out, error);
    std::string raw;
    if (!read_byte_string(s, short_count, raw, error)) return false;
    out += encoding::decode(raw, form.code_page);
    return true;
}

// One shared string (XLUnicodeRichExtendedString): characters kept; rich runs and phonetic
// data skipped.
bool read_sst_string(Segments& s, std::string& out, std::string& error) {
    const size_t at = s.offset();
    uint16_t cch = 0;
    uint8_t flags = 0;
    uint16_t runs = 0;
    uint32_t ext = 0;
    bool ok = s.u16(cch) && s.u8(flags);
    if (ok && (flags & 0x08)) ok = s.u16(runs);
    if (ok && (flags & 0x04)) ok = s.u32(ext);
    if (!ok || cch > s.remaining()) {
        error = fmt::format("shared string at offset {} runs past the SST record and its CONTINUE records", at);
        return false;
    }
    std::string units;
    const bool narrow = !(flags & 1) && s.narrow_chars(cch, out);
    if ((!narrow && !s.chars(cch, flags & 1, units)) || !s.skip(size_t{runs} * 4) || !s.skip(ext)) {
        error = fmt::format("shared string at offset {} is cut inside the SST record and its CONTINUE records", at);
        return false;
    }
    if (!narrow) binary::append_utf16le(units, out);
    return true;
}

}  // namespace brevora::spreadsheet::reader
