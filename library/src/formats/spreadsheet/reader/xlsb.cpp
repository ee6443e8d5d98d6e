/*
 * Reads binary workbooks as a stream of typed records. RecordReader cuts a part into records,
 * Fields takes typed values from one record's body, and both report damage by returning false
 * rather than throwing. open_xlsb reads the sheet list and the relationships first; load_shared
 * then fills the date styles and the string table, and read_sheet uses both to turn one sheet part
 * into a CellGrid. A record body is a view into the reader's buffer, so its values have to be
 * taken before the next record is asked for.
 */
#include "formats/spreadsheet/reader/xlsb.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "formats/spreadsheet/reader/binary_cells.h"
#include "formats/spreadsheet/reader/cell_ref.h"
#include "codecs/opc/rels.h"

namespace brevora::spreadsheet::reader {

using opc::SheetRef;

namespace {

using binary::le16;
using binary::le32;

const std::string XLSB_PREFIX(error_prefix(Kind::Xlsb));

ChunkError xlsb_fail(std::string detail) { return ChunkError{XLSB_PREFIX + detail}; }

// For text that outgrows its budget; the budget words the message itself, and the part name says
// where the limit was hit.
ChunkError over_budget(const std::string& part, const OutputBudget& budget) {
    return xlsb_fail(fmt::format("{}: {}", part, budget.message()));
}

// Record types.
constexpr uint32_t ROW_HDR = 0;
// The row header and the cell records fill 0 to 11 without a gap. read_sheet relies on this when
// it skips types above FMLA_ERROR, so a new cell type outside the range needs that test changed
// too.
constexpr uint32_t CELL_BLANK = 1;
constexpr uint32_t CELL_RK = 2;
constexpr uint32_t CELL_ERROR = 3;
constexpr uint32_t CELL_BOOL = 4;
constexpr uint32_t CELL_REAL = 5;
constexpr uint32_t CELL_ST = 6;
constexpr uint32_t CELL_ISST = 7;
constexpr uint32_t FMLA_STRING = 8;
constexpr uint32_t FMLA_NUM = 9;
constexpr uint32_t FMLA_BOOL = 10;
constexpr uint32_t FMLA_ERROR = 11;
constexpr uint32_t SST_ITEM = 19;
constexpr uint32_t FMT = 44;
constexpr uint32_t XF = 47;
constexpr uint32_t BEGIN_SHEET_DATA = 145;
constexpr uint32_t END_SHEET_DATA = 146;
constexpr uint32_t WB_PROP = 153;
constexpr uint32_t BUNDLE_SH = 156;
constexpr uint32_t BEGIN_CELL_XFS = 617;
constexpr uint32_t END_CELL_XFS = 618;

constexpr uint32_t MAX_RECORD_SIZE = limits::XLSB_RECORD_MAX_BYTES;

// Bytes of a part held whole, as a pull source.
class BytesSource final : public xml::Source {
public:
    explicit BytesSource(std::string_view bytes) : rest_(bytes) {}
    // Returns 0 once the bytes run out, which RecordReader::fill takes as the end of the part. The
    // bytes are viewed, not owned, so they must outlive the source.
    Expected<size_t, std::string> read(char* out, size_t size) override {
        const size_t n = std::min(size, rest_.size());
        std::copy_n(rest_.data(), n, out);
        rest_.remove_prefix(n);
        return n;
    }

private:
    std::string_view rest_;
};

// The records of one part, pulled through a buffer that holds one record at a time (it grows
// with the record's bytes as they arrive, never from the size field alone).
class RecordReader {
public:
    RecordReader(xml::Source& source, std::string part) : src_(&source), part_(std::move(part)) {}

    // Gives the next record, or false at the end of the part and on damage alike; error() is empty
    // only in the first case, so callers test it after their loop. `body` points into buf_ and is
    // valid until the next call, which may erase or reallocate the buffer.
    bool next(uint32_t& type, std::string_view& body) {
        start_ = pos_;  // the record handed out last is done with
        // Position of the record in the whole part, fixed before fill can shift the buffer. With
        // 65000 bytes already erased and the record at 200 in the buffer, it is 65200.
        offset_ = base_ + start_;
        if (!fill(1)) return false;  // the end of the part, or its read error
        size_t at = 0;
        uint32_t t = 0, size = 0;
        if (!header_number(at, 2, "type", "two", t) || !header_number(at, 4, "size", "four", size)) return false;
        // Tested before the body is fetched, so an oversized declaration fails without buffering
        // its bytes.
        if (size >= MAX_RECORD_SIZE)
            return bad(fmt::format("record {} at offset {} declares {} bytes", t, offset_, size));
        if (!fill(at + size)) {
            // A read error stored by fill is the real cause and is kept; the message about the
            // part's end is for a clean end of input inside the body.
            if (error_.empty())
                error_ = fmt::format("record {} at offset {} runs past the end of the part ({} bytes declared)", t,
                                     offset_, size);
            return false;
        }
        type = t;
        body = std::string_view(buf_).substr(start_ + at, size);
        // Marks where the next record starts. start_ stays on this one until then, which keeps the
        // body's bytes in the buffer.
        pos_ = start_ + at + size;
        return true;
    }
    uint64_t offset() const { return offset_; }
    const std::string& error() const { return error_; }
    const std::string& part() const { return part_; }

private:
    // One number of the record header at `at`: seven bits a byte, low first, at most `max_bytes`.
    bool header_number(size_t& at, int max_bytes, const char* field, const char* most, uint32_t& value) {
        value = 0;
        for (int k = 0;; ++k) {
            if (!fill(at + 1)) return cut(field);
            const auto byte = static_cast<uint8_t>(buf_[start_ + at++]);
            // The bytes 0x9C 0x01 give 0x1C + (1 << 7) = 28 + 128 = 156, the type BUNDLE_SH. With
            // at most four bytes the largest shift is 21, so the value stays below 2^28 and cannot
            // overflow.
            value |= uint32_t{byte & 0x7Fu} << (7 * k);
            if (!(byte & 0x80)) return true;
            if (k == max_bytes - 1)
                return bad(fmt::format("record at offset {} has a {} of more than {} bytes", offset_, field, most));
        }
    }
    // At least `need` bytes of the current record in the buffer.
    bool fill(size_t need) {
        // `need` counts from start_, not from the buffer's front. One read may bring in several
        // records; the later ones stay in the buffer and are handed out without touching the
        // source.
        while (buf_.size() - start_ < need) {
            if (eof_) return false;
            if (start_) {  // bytes of finished records go before the buffer grows
                buf_.erase(0, start_);
                // The three positions move together: base_ gains what the buffer loses, so base_ +
                // start_ still names the same byte of the part.
                base_ += start_;
                pos_ -= start_;
                start_ = 0;
            }
            char chunk[65536];
            auto n = src_->read(chunk, sizeof chunk);
            if (!n) {
                error_ = n.error();
                // A failed read also ends the input, so the source is not read again after an
                // error.
                eof_ = true;
                return false;
            }
            if (*n == 0) {
                eof_ = true;
                return false;
            }
            buf_.append(chunk, *n);
        }
        return true;
    }
    bool cut(const char* field) {
        // Keeps an error that fill has just stored, so a failed read is not reported as a
        // truncated header.
        if (error_.empty()) error_ = fmt::format("record at offset {} is cut inside its {}", offset_, field);
        return false;
    }
    bool bad(std::string message) {
        error_ = std::move(message);
        return false;
    }

    xml::Source* src_;
    std::string part_;
    std::string buf_;
    size_t start_ = 0, pos_ = 0;
    uint64_t base_ = 0, offset_ = 0;
    bool eof_ = false;
    std::string error_;
};

// Fields of one record body, each checked against the bytes left.
class Fields {
public:
    explicit Fields(std::string_view body) : rest_(body) {}
    // The readers below consume their bytes on success and return false, leaving `v` as it was,
    // when too few remain. Calls chained with || therefore stop at the first missing field.
    bool u8(uint8_t& v) {
        if (rest_.empty()) return false;
        v = static_cast<uint8_t>(rest_[0]);
        rest_.remove_prefix(1);
        return true;
    }
    bool u16(uint16_t& v) {
        if (rest_.size() < 2) return false;
        v = le16(rest_.data());
        rest_.remove_prefix(2);
        return true;
    }
    bool u32(uint32_t& v) {
        if (rest_.size() < 4) return false;
        v = le32(rest_.data());
        rest_.remove_prefix(4);
        return true;
    }
    bool f64(double& v) {
        if (rest_.size() < 8) return false;
        v = binary::le_double(rest_.data());
        rest_.remove_prefix(8);
        return true;
    }
    // An XLWideString: a 32-bit character count and UTF-16 characters. With `nullable`, the
    // count 0xFFFFFFFF is the null string.
    bool wide_string(std::string& out, bool nullable = false) {
        uint32_t cch = 0;
        if (!u32(cch)) return false;
        // A null string succeeds and leaves `out` untouched, so the caller sees what it held
        // before.
        if (nullable && cch == 0xFFFFFFFFu) return true;
        // Dividing the bytes left, rather than doubling the count, keeps the test free of
        // overflow: with 10 bytes left a count of 5 passes and 6 fails.
        if (cch > rest_.size() / 2) return false;
        binary::append_utf16le(rest_.substr(0, size_t{cch} * 2), out);
        rest_.remove_prefix(size_t{cch} * 2);
        return true;
    }

private:
    std::string_view rest_;
};

ChunkError record_error(const RecordReader& r) { return xlsb_fail(r.part() + ": " + r.error()); }

// For a record that is complete in the part but whose body ends before a needed field. It uses the
// reader's current offset, so it must be called before the next record is read.
ChunkError short_record(const RecordReader& r, uint32_t type) {
    return xlsb_fail(fmt::format("{}: record {} at offset {} is too short for its fields", r.part(), type, r.offset()));
}

using SheetEntry = SheetRef;

// Reads workbook.bin: the sheet records and the 1904 flag. False with `error` on damage.
bool read_workbook_bin(std::string_view bytes, std::vector<SheetEntry>& sheets, bool& date1904,
                       std::string& error) {
    BytesSource src(bytes);
    RecordReader rr(src, "xl/workbook.bin");
    uint32_t type = 0;
    std::string_view body;
    while (rr.next(type, body)) {
        Fields f(body);
        if (type == WB_PROP) {
            uint32_t flags = 0;
            // Bit 0 selects the 1904 date system. A record too short to hold the flags leaves the
            // caller's value in place and is not treated as damage.
            if (f.u32(flags)) date1904 = flags & 1;
        } else if (type == BUNDLE_SH) {
            uint32_t state = 0, tab = 0;
            SheetEntry e;
            // Field order is the record's layout: state, tab id, relationship id, name. The
            // relationship id may be null, the name may not. The state is read to get past it and
            // is not used, so hidden sheets are listed too.
            if (!f.u32(state) || !f.u32(tab) || !f.wide_string(e.rel_id, true) || !f.wide_string(e.name)) {
                error = short_record(rr, type).message;
                return false;
            }
            sheets.push_back(std::move(e));
        }
    }
    // next returns false for damage as well as for the end. The sheets collected so far stay in
    // `sheets`, which xlsb_sheet_records depends on.
    if (!rr.error().empty()) {
        error = record_error(rr).message;
        return false;
    }
    return true;
}

// Shared state is filled in order: list adds the sheets, load_shared fills styles_ and strings_,
// and read_sheet reads them with date1904. Reading a sheet before load_shared would find neither
// its date formats nor its shared strings.
class XlsbWorkbook final : public ZipWorkbook {
public:
    Kind kind() const override { return Kind::Xlsb; }


    void list(SheetEntry e) {
        // The name is copied before the entry is moved away; swapping the two lines would store a
        // moved-from name. Both lists grow together, so the same index means the same sheet.
        names_.push_back(e.name);
        sheets.push_back(std::move(e));
    }

private:
    std::optional<ChunkError> load_shared() override;
    Result<CellGrid> read_sheet(const std::string& part) override;

    binary::DateStyles styles_;
};

std::optional<ChunkError> XlsbWorkbook::load_shared() {
    // Runs once: later calls return the first outcome, including its error, without reading the
    // parts again.
    if (shared_loaded_) return shared_error_;
    shared_loaded_ = true;
    const auto [styles_path, strings_path] = shared_parts("xl/styles.bin", "xl/sharedStrings.bin");
    // Styles: number formats and the cell formats of cellXfs. A missing part shows no dates; a
    // damaged one keeps what it gave before the damage.
    if (archive->has(styles_path)) {
        auto stream = archive->archive().open_entry(styles_path);
        if (stream) {
            RecordReader rr(*stream, styles_path);
            uint32_t type = 0;
            std::string_view body;
            // XF records also occur outside the cell formats, but a cell's style number counts
            // those inside cellXfs. Adding the others would shift each later index.
            bool in_cell_xfs = false;
            while (rr.next(type, body)) {
                Fields f(body);
                if (type == BEGIN_CELL_XFS) {
                    in_cell_xfs = true;
                } else if (type == END_CELL_XFS) {
                    in_cell_xfs = false;
                } else if (type == FMT) {
                    uint16_t id = 0;
                    std::string code;
                    if (f.u16(id) && f.wide_string(code)) styles_.add_format(id, code);
                } else if (type == XF && in_cell_xfs) {
                    uint16_t parent = 0, fmt_id = 0;
                    // A format record too short for its fields still takes its place, with number
                    // format 0, so the formats after it keep their indices.
                    if (!f.u16(parent) || !f.u16(fmt_id)) fmt_id = 0;
                    styles_.add_xf(fmt_id);
                }
            }
        }
    }
    styles_.finish();
    // Shared strings: each item's text (rich runs and phonetic data after it are not read).
    if (!archive->has(strings_path)) return std::nullopt;
    auto stream = archive->archive().open_entry(strings_path);
    // Unlike the styles part, a string table that is present but cannot be opened is an error,
    // since cells refer to its items by index and would lose their text.
    if (!stream) {
        shared_error_ = xlsb_fail(strings_path + ": " + stream.error().message);
        return shared_error_;
    }
    RecordReader rr(*stream, strings_path);
    const OutputBudget budget = package->table_text_budget();
    uint32_t type = 0;
    std::string_view body;
    std::string text;
    while (rr.next(type, body)) {
        if (type != SST_ITEM) continue;
        Fields f(body);
        uint8_t flags = 0;
        // `text` is reused between items, and wide_string appends, so it has to be emptied first.
        text.clear();
        if (!f.u8(flags) || !f.wide_string(text)) {
            shared_error_ = short_record(rr, type);
            break;
        }
        strings_->add(text);
        // Tested after the item is stored, so the table can pass the limit by one string before
        // reading stops.
        if (strings_->bytes() > budget.limit()) {
            shared_error_ = over_budget(strings_path, budget);
            break;
        }
    }
    if (!shared_error_ && !rr.error().empty()) shared_error_ = record_error(rr);
    // Discards a partly read table, so no strings from a failed load remain in use.
    if (shared_error_) strings_ = std::make_shared<StringArena>();
    return shared_error_;
}

Result<CellGrid> XlsbWorkbook::read_sheet(const std::string& part) {
    auto stream = archive->archive().open_entry(part);
    if (!stream) return xlsb_fail(part + ": " + stream.error().message);
    RecordReader rr(*stream, part);
    GridBuilder builder(strings_, limits::XLSX_MAX_CELLS_PER_SHEET);
    // Taken before the cells are read, so the index check below compares against the table as it
    // was loaded.
    const size_t shared_count = strings_->size();
    const OutputBudget budget = package->table_text_budget();
    uint64_t text_held = 0;
    auto too_many = [&] { return xlsb_fail(fmt::format("{}: sheet holds more than {} cells", part, builder.max_cells())); };
    uint32_t type = 0;
    std::string_view body;
    bool in_data = false;
    // Cell records carry a column but no row; they belong to the last row header read, so this
    // value lasts from one record to the next.
    uint32_t row = 0;
    while (rr.next(type, body)) {
        if (type == BEGIN_SHEET_DATA) {
            in_data = true;
            continue;
        }
        if (type == END_SHEET_DATA) {
            in_data = false;
            continue;
        }
        if (!in_data || type > FMLA_ERROR) continue;
        Fields f(body);
        if (type == ROW_HDR) {
            if (!f.u32(row)) return short_record(rr, type);
            // Rows are zero-based in the file and the message counts from one. The sum is widened
            // to 64 bits because row 0xFFFFFFFF would otherwise be shown as 0.
            if (row > MAX_SHEET_ROW)
                return xlsb_fail(fmt::format("{}: row {} at offset {} lies beyond row 1048576", part, uint64_t{row} + 1,
                                        rr.offset()));
            continue;
        }
        uint32_t col = 0, style = 0;
        if (!f.u32(col) || !f.u32(style)) return short_record(rr, type);
        // The style index is the low 24 bits; the top byte holds other bits. 0x01000005 means cell
        // format 5.
        style &= 0xFFFFFF;
        if (col > MAX_SHEET_COL)
            return xlsb_fail(fmt::format("{}: the cell at offset {} lies beyond XFD1048576 (column {})", part, rr.offset(),
                                    uint64_t{col} + 1));
        CellValue value;
        bool ok = true;
        switch (type) {
            // Here `continue` goes on to the next record, past the shared checks after the switch.
            // Blank cells carry formatting without a value and are not stored.
            case CELL_BLANK: continue;
            case CELL_RK: {
                uint32_t rk = 0;
                ok = f.u32(rk);
                // Computed even when the read failed, from an rk of 0; the test of `ok` after the
                // switch discards it before it reaches the grid.
                value = styles_.number(binary::rk_number(rk), style, date1904);
                break;
            }
            case CELL_REAL:
            // For formula cells the stored result is read; the formula that follows it in the
            // record is ignored. The style decides whether the number is shown as a date.
            case FMLA_NUM: {
                double d = 0;
                ok = f.f64(d);
                value = styles_.number(d, style, date1904);
                break;
            }
            case CELL_BOOL:
            case FMLA_BOOL: {
                uint8_t b = 0;
                ok = f.u8(b);
                value = CellValue::boolean(b != 0);
                break;
            }
            case CELL_ERROR:
            case FMLA_ERROR: {
                uint8_t e = 0;
                ok = f.u8(e);
                value = CellValue::error_value(binary::error_of_byte(e));
                break;
            }
            case CELL_ISST: {
                uint32_t idx = 0;
                if (!f.u32(idx)) return short_record(rr, type);
                if (idx >= shared_count)
                    return xlsb_fail(fmt::format("{}: shared string index {} at offset {} is out of range (the table holds {})",
                                            part, idx, rr.offset(), shared_count));
                value = CellValue::shared_text(idx);
                break;
            }
            case CELL_ST:
            case FMLA_STRING: {
                std::string text;
                if (!f.wide_string(text)) return short_record(rr, type);
                // Counts the inline text of the whole sheet, not of one cell, and is tested before
                // the builder takes the string.
                if ((text_held += text.size()) > budget.limit()) return over_budget(part, budget);
                if (!builder.add_text(row, col, CellKind::Text, text)) return too_many();
                continue;
            }
            default: continue;
        }
        if (!ok) return short_record(rr, type);
        if (!builder.add(row, col, value)) return too_many();
    }
    // Damage partway through fails the whole sheet; the cells already collected are not returned.
    if (!rr.error().empty()) return record_error(rr);
    CellGrid grid;
    if (!builder.build(grid)) return too_many();
    return grid;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> xlsb_sheet_records(std::string_view workbook_bin) {
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    std::string error;
    // The result and the error are ignored on purpose: the sheets read before any damage are still
    // returned.
    read_workbook_bin(workbook_bin, sheets, date1904, error);
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(sheets.size());
    for (SheetEntry& s : sheets) out.emplace_back(std::move(s.name), std::move(s.rel_id));
    return out;
}

Result<WorkbookPtr> open_xlsb(Package package) {
    auto opened = open_zip_workbook(std::move(package), Kind::Xlsb, "xl/workbook.bin");
    if (!opened) return opened.error();
    auto wb = std::make_unique<XlsbWorkbook>();
    wb->adopt(*opened);
    std::vector<SheetEntry> all;
    std::string error;
    // The error text already has the format's prefix from xlsb_fail, so it is wrapped as it is.
    if (!read_workbook_bin(opened->workbook_part, all, wb->date1904, error)) return ChunkError{error};
    // Must come before the loop below, which looks up each sheet's relationship type in wb->rels.
    wb->read_rels("xl/_rels/workbook.bin.rels");
    // Worksheets only: chart, dialog and macro sheets hold no cells to read. A sheet whose
    // relationship is missing stays listed, and fails when read.
    for (SheetEntry& s : all) {
        auto rel = wb->rels.find(s.rel_id);
        if (rel != wb->rels.end() && !rel->second.type.ends_with("/worksheet")) continue;
        wb->list(std::move(s));
    }
    return WorkbookPtr(std::move(wb));
}

}  // namespace brevora::spreadsheet::reader
