// What the BIFF record readers share (biff8.cpp, biff8_records.cpp): the walk over a stream's
// records, a record read on across its CONTINUE records, and the strings read from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "codecs/encoding/encoding.h"
#include "formats/spreadsheet/reader/binary_cells.h"

namespace brevora::spreadsheet::reader {

using binary::le16;
using binary::le32;

// BIFF5 keeps its text as 8-bit strings in the workbook's code page, BIFF8 as Unicode strings.
struct TextForm {
    bool biff5 = false;
    encoding::Encoding code_page = encoding::WINDOWS_1252;
};

struct Record {
    uint16_t type = 0;
    size_t offset = 0;
    std::string_view body;
};

// Walks the records of a stream from a position. A cut header or a body running past the stream
// ends the walk with an error that names the offset.
class Cursor {
public:
    Cursor(std::string_view stream, size_t pos) : s_(stream), pos_(pos) {}

    bool next(Record& r) {
        if (pos_ >= s_.size()) return false;
        if (s_.size() - pos_ < 4) {
            error_ = fmt::format("the record header at offset {} is cut short", pos_);
            return false;
        }
        r.type = le16(s_.data() + pos_);
        const size_t len = le16(s_.data() + pos_ + 2);
        if (len > s_.size() - pos_ - 4) {
            error_ = fmt::format("record 0x{:04X} at offset {} runs past the end of the stream ({} bytes declared, {} left)",
                                 r.type, pos_, len, s_.size() - pos_ - 4);
            return false;
        }
        r.offset = pos_;
        r.body = s_.substr(pos_ + 4, len);
        pos_ += 4 + len;
        return true;
    }
    // The type of the next record, when a whole header is there.
    bool peek(uint16_t& type) const {
        if (pos_ >= s_.size() || s_.size() - pos_ < 4) return false;
        type = le16(s_.data() + pos_);
        return true;
    }
    const std::string& error() const { return error_; }

private:
    std::string_view s_;
    size_t pos_;
    std::string error_;
};

// A record body and the CONTINUE bodies after it, read as one run of bytes, except that
// characters of a string read on in a new CONTINUE record after a fresh option byte.
class Segments {
public:
    void add(std::string_view body, size_t offset) {
        segs_.push_back(Seg{body, offset});
        total_ += body.size();
    }
    size_t remaining() const { return total_ - consumed_; }
    // Stream offset of the read position (the record header's offset plus 4 plus the position).
    size_t offset() const {
        if (i_ >= segs_.size()) return segs_.empty() ? 0 : segs_.back().offset + 4 + segs_.back().body.size();
        return segs_[i_].offset + 4 + at_;
    }

    bool skip(size_t n) {
        if (n > remaining()) return false;
        while (n) {
            to_data();
            size_t take = std::min(n, segs_[i_].body.size() - at_);
            at_ += take;
            consumed_ += take;
            n -= take;
        }
        return true;
    }
    bool u8(uint8_t& v) {
        char b[1];
        if (!copy(b, 1)) return false;
        v = static_cast<uint8_t>(b[0]);
        return true;
    }
    bool u16(uint16_t& v) {
        char b[2];
        if (!copy(b, 2)) return false;
        v = le16(b);
        return true;
    }
    bool u32(uint32_t& v) {
        char b[4];
        if (!copy(b, 4)) return false;
        v = le32(b);
        return true;
    }
    // `cch` characters, one byte each or two (`wide`), appended to `units` as UTF-16LE. Where
    // the characters go on in the next CONTINUE record, its first byte says their width there.
    bool chars(size_t cch, bool wide, std::string& units) {
        while (cch) {
            if (i_ >= segs_.size() || at_ >= segs_[i_].body.size()) {
                if (!next_segment()) return false;
                uint8_t flags = 0;
                if (!u8(flags)) return false;
                wide = flags & 1;
            }
            std::string_view rest = segs_[i_].body.substr(at_);
            const size_t width = wide ? 2 : 1;
            const size_t take = std::min(cch, rest.size() / width);
            if (take == 0) return false;  // a two-byte character cut by the record end
            if (wide) {
                units.append(rest.data(), take * 2);
            } else {
                for (size_t k = 0; k < take; ++k) {
                    units.push_back(rest[k]);
                    units.push_back('\0');
                }
            }
            at_ += take * width;
            consumed_ += take * width;
            cch -= take;
        }
        return true;
    }

    // `n` bytes as they are, read on across CONTINUE records (8-bit strings carry no option byte).
    bool bytes(size_t n, std::string& out) {
        if (n > remaining()) return false;
        while (n) {
            to_data();
            const size_t take = std::min(n, segs_[i_].body.size() - at_);
            out.append(segs_[i_].body.substr(at_, take));
            at_ += take;
            consumed_ += take;
            n -= take;
        }
        return true;
    }

    // `cch` one-byte characters that lie wholly in the current record, appended as UTF-8; false
    // (nothing read) when they run on into the next one, where `chars` reads them.
    bool narrow_chars(size_t cch, std::string& out) {
        if (cch == 0) return true;
        if (i_ >= segs_.size() || at_ >= segs_[i_].body.size() || cch > segs_[i_].body.size() - at_) return false;
        binary::append_latin1(segs_[i_].body.substr(at_, cch), out);
        at_ += cch;
        consumed_ += cch;
        return true;
    }

private:
    struct Seg {
        std::string_view body;
        size_t offset;
    };
    void to_data() {
        while (i_ < segs_.size() && at_ >= segs_[i_].body.size()) {
            ++i_;
            at_ = 0;
        }
    }
    bool next_segment() {
        if (i_ < segs_.size()) {
            ++i_;
            at_ = 0;
        }
        while (i_ < segs_.size() && segs_[i_].body.empty()) ++i_;
        return i_ < segs_.size();
    }
    bool copy(char* out, size_t n) {
        if (n > remaining()) return false;
        for (size_t k = 0; k < n; ++k) {
            to_data();
            out[k] = segs_[i_].body[at_++];
            ++consumed_;
        }
        return true;
    }

    std::vector<Seg> segs_;
    size_t i_ = 0, at_ = 0, total_ = 0, consumed_ = 0;
};

// The record and every CONTINUE right after it.
Segments gather(const Record& first, Cursor& cur);

// An XLUnicodeString (16-bit count) or, `short_count`, a ShortXLUnicodeString (8-bit count),
// appended to `out` as UTF-8; false, with a message, when the record ends inside it.
bool read_unicode_string(Segments& s, bool short_count, std::string& out, std::string& error);

// A BIFF5 string, kept undecoded in `raw`; false, with a message, when the record ends inside it.
bool read_byte_string(Segments& s, bool short_count, std::string& raw, std::string& error);

// A string in the form the workbook keeps them, appended to `out` as UTF-8.
bool read_string(Segments& s, bool short_count, const TextForm& form, std::string& out, std::string& error);

// One shared string of the SST record, its characters appended to `out` as UTF-8.
bool read_sst_string(Segments& s, std::string& out, std::string& error);

}  // namespace brevora::spreadsheet::reader
