/*
 * Turns the record stream of a binary Excel workbook into a sheet list and, on request, into grids
 * of cells. Opening finds the stream in the compound file, stores it in a workbook object and
 * walks the globals once for sheet names and offsets, shared strings, number formats, the date
 * system and the text form. Asking for a grid starts a new cursor at the sheet's stored offset and
 * feeds its records to a cell reader, which relies on that workbook state, so the globals have to
 * be read first. The cursor is shared with the helpers that gather CONTINUE records, so a long
 * string also moves the main walk forward. Failures travel back as error values with a message,
 * mostly naming a stream offset.
 */
#include "formats/spreadsheet/reader/biff8.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "formats/spreadsheet/reader/biff8_records.h"
#include "formats/spreadsheet/reader/binary_cells.h"
#include "formats/spreadsheet/reader/cell_ref.h"
#include "codecs/encoding/encoding.h"
#include "codecs/ole2/ole2.h"

namespace brevora::spreadsheet::reader {

namespace {

const std::string XLS_PREFIX(error_prefix(Kind::Xls));

// Puts the xls prefix before a message. Errors raised here go through this function, except the
// encrypted package one, whose prefix depends on the kind its caller passes.
ChunkError xls_fail(std::string detail) { return ChunkError{XLS_PREFIX + detail}; }

// Record types.
constexpr uint16_t BOF = 0x0809;
constexpr uint16_t EOF_RECORD = 0x000A;
constexpr uint16_t FILEPASS = 0x002F;
constexpr uint16_t DATEMODE = 0x0022;
constexpr uint16_t CODEPAGE = 0x0042;
constexpr uint16_t FORMAT = 0x041E;
constexpr uint16_t XF = 0x00E0;
constexpr uint16_t BOUNDSHEET = 0x0085;
constexpr uint16_t SST = 0x00FC;
constexpr uint16_t WS_BOOL = 0x0081;
constexpr uint16_t DIMENSIONS = 0x0200;
constexpr uint16_t NUMBER = 0x0203;
constexpr uint16_t RK = 0x027E;
constexpr uint16_t MUL_RK = 0x00BD;
constexpr uint16_t LABEL_SST = 0x00FD;
constexpr uint16_t LABEL = 0x0204;
constexpr uint16_t R_STRING = 0x00D6;
constexpr uint16_t BOOL_ERR = 0x0205;
constexpr uint16_t FORMULA = 0x0006;
constexpr uint16_t STRING = 0x0207;
constexpr uint16_t BLANK = 0x0201;
constexpr uint16_t MUL_BLANK = 0x00BE;
constexpr uint16_t SHR_FMLA = 0x04BC;
constexpr uint16_t ARRAY = 0x0221;
constexpr uint16_t TABLE = 0x0236;
// BOF records of BIFF2 to BIFF4.
constexpr uint16_t OLD_BOFS[] = {0x0009, 0x0209, 0x0409};

// The two versions accepted in the first two bytes of a BOF body; the substream type, such as
// GLOBALS, is in the next two.
constexpr uint16_t BIFF8 = 0x0600;
constexpr uint16_t BIFF5 = 0x0500;  // Excel 5.0 and 95
constexpr uint16_t GLOBALS = 0x0005;

// Shared by two checks, because an old workbook can show up as a bare record stream or as a stream
// inside a compound file.
const std::string TOO_OLD = "workbooks older than Excel 5.0 (BIFF2 to BIFF4) are not supported";

// A CODEPAGE value as an encoding; windows-1252 for the ones Excel uses for it (367 ASCII, 32769)
// and for any other it cannot be mapped to.
encoding::Encoding code_page_encoding(uint16_t code_page) {
    std::string label;
    switch (code_page) {
        case 932: label = "shift_jis"; break;
        case 936: label = "gbk"; break;
        case 949: label = "euc-kr"; break;
        case 950: label = "big5"; break;
        case 866: label = "ibm866"; break;
        case 10000:
        case 32768: label = "macintosh"; break;
        case 10007: label = "x-mac-cyrillic"; break;
        case 65001: label = "utf-8"; break;
        default:
            // These code pages have labels that follow from their number: 1251 becomes
            // "windows-1251". Anything else leaves the label unset and ends in the fallback below.
            if (code_page == 874 || (code_page >= 1250 && code_page <= 1258)) label = fmt::format("windows-{}", code_page);
            break;
    }
    return encoding::for_label(label).value_or(encoding::WINDOWS_1252);
}

struct SheetEntry {
    // For BIFF5 this holds undecoded bytes until the end of read_globals, since the code page may
    // not be known when the BOUNDSHEET record is read.
    std::string name;
    // Position of the sheet's BOF record, counted from the start of the stream, not from the
    // BOUNDSHEET record.
    uint32_t offset = 0;
};

// Keeps the whole stream plus what the globals say about it. Sheets are kept as offsets, and a
// grid is read anew from the stream at each call; nothing is cached here.
class XlsWorkbook final : public Workbook {
public:
    Kind kind() const override { return Kind::Xls; }
    Result<CellGrid> grid(std::string_view name) override;

    // Call once, after stream_ is set and before grid. A second call would append the strings,
    // sheets and names again.
    std::optional<ChunkError> read_globals();

private:
    bool is_dialog(uint32_t offset) const;

public:
    // Cursors and record bodies are views into this string, and sheet offsets index it, so it must
    // stay unchanged for as long as grids can be asked for.
    std::string stream_;

private:
    std::vector<SheetEntry> sheets_;
    // Filled by read_globals; each sheet reader then gets its own reference to it as const, so
    // reading a sheet cannot add to the table.
    std::shared_ptr<StringArena> strings_ = std::make_shared<StringArena>();
    binary::DateStyles styles_;
    bool date1904_ = false;
    // Set from the first BOF and the CODEPAGE record; without a CODEPAGE record, BIFF5 text is
    // decoded as windows-1252.
    TextForm form_;
};

// The substream type of a BOF record; false when the record is no BOF of BIFF5 or BIFF8.
bool known_bof(const Record& r, uint16_t& dt) {
    // Four bytes cover the version and the substream type, the two fields read here. The type is
    // stored in dt even when the version is then refused.
    if (r.type != BOF || r.body.size() < 4) return false;
    dt = le16(r.body.data() + 2);
    const uint16_t version = le16(r.body.data());
    return version == BIFF8 || version == BIFF5;
}

// Checks the opening BOF, then takes what it needs from each record up to EOF. Decoding of BIFF5
// text and the removal of dialog sheets wait until the loop is over, because both need facts that
// may come later in the stream.
std::optional<ChunkError> XlsWorkbook::read_globals() {
    Cursor cur(stream_, 0);
    Record r;
    // The cursor leaves its error empty when it is simply at the end, so a failure without a
    // message here means there are no bytes at all.
    if (!cur.next(r)) return xls_fail(cur.error().empty() ? "the Workbook stream is empty" : cur.error());
    if (std::find(std::begin(OLD_BOFS), std::end(OLD_BOFS), r.type) != std::end(OLD_BOFS)) return xls_fail(TOO_OLD);
    if (r.type != BOF) return xls_fail("the Workbook stream does not start with a BOF record");
    if (r.body.size() < 4) return xls_fail("the BOF record at offset 0 is too short");
    uint16_t dt = 0;
    // Type and length have been checked above, so a refusal at this point can only be about the
    // version.
    if (!known_bof(r, dt))
        return xls_fail(fmt::format("the BOF record names version 0x{:04X}, neither BIFF5 (0x0500) nor BIFF8 (0x0600)",
                                le16(r.body.data())));
    // Has to be set before the loop: the layout of FORMAT and BOUNDSHEET records depends on it.
    form_.biff5 = le16(r.body.data()) == BIFF5;
    // BIFF5 names and formats are decoded once the CODEPAGE record, wherever it stands, is read.
    std::vector<std::pair<uint16_t, std::string>> raw_formats;
    if (dt != GLOBALS) return xls_fail(fmt::format("the Workbook stream starts with substream type 0x{:04X}, not the workbook globals", dt));
    bool sst_seen = false;
    bool at_eof = false;
    while (!at_eof && cur.next(r)) {
        const std::string_view b = r.body;
        switch (r.type) {
            // The records after FILEPASS are encrypted, so the walk stops before any of them is
            // taken for plain data.
            case FILEPASS: return xls_fail("workbook is encrypted");
            case DATEMODE:
                if (b.size() >= 2) date1904_ = le16(b.data()) == 1;
                break;
            case CODEPAGE:
                if (b.size() >= 2) form_.code_page = code_page_encoding(le16(b.data()));
                break;
            case FORMAT: {
                // A format that cannot be read is left out, so its cells show as General: one bad
                // number format is no reason to lose the workbook.
                if (b.size() < 2) break;
                const uint16_t id = le16(b.data());
                Segments s = gather(r, cur);
                s.skip(2);
                std::string code, error;
                if (form_.biff5) {
                    // BIFF5 counts the characters of a format in 8 bits, BIFF8 in 16, hence the
                    // different second argument in the two branches.
                    if (read_byte_string(s, true, code, error)) raw_formats.emplace_back(id, std::move(code));
                } else if (read_unicode_string(s, false, code, error)) {
                    styles_.add_format(id, code);
                }
                break;
            }
            case XF:
                // Cells refer to an XF by its position in the sequence. Leaving out a bad one
                // would shift the later ones and give cells the wrong format, so this is an error,
                // unlike a bad FORMAT.
                if (b.size() < 4) return xls_fail(fmt::format("XF record at offset {} is too short", r.offset));
                styles_.add_xf(le16(b.data() + 2));
                break;
            case BOUNDSHEET: {
                // Six fixed bytes come before the name. BIFF5 adds a count byte (7), BIFF8 a count
                // and an option byte (8), so even an empty name needs this much.
                if (b.size() < (form_.biff5 ? 7u : 8u))
                    return xls_fail(fmt::format("BOUNDSHEET record at offset {} is too short", r.offset));
                SheetEntry e;
                e.offset = le32(b.data());
                const uint8_t sheet_type = static_cast<uint8_t>(b[5]);
                Segments s;
                s.add(b, r.offset);
                s.skip(6);
                std::string error;
                const bool ok = form_.biff5 ? read_byte_string(s, true, e.name, error)
                                            : read_unicode_string(s, true, e.name, error);
                if (!ok) return xls_fail("BOUNDSHEET record: " + error);
                // Worksheets only (dialog sheets are worksheets with a flag, sorted out below);
                // macro, chart and module sheets hold no cells to read.
                if (sheet_type == 0) sheets_.push_back(std::move(e));
                break;
            }
            case SST: {
                // A further SST is ignored, so the shared string indexes keep pointing into the
                // first table.
                if (sst_seen) break;
                sst_seen = true;
                Segments s = gather(r, cur);
                uint32_t total = 0, unique = 0;
                if (!s.u32(total) || !s.u32(unique))
                    return xls_fail(fmt::format("SST record at offset {} is too short", r.offset));
                // Every string takes three bytes at least.
                if (unique > s.remaining() / 3)
                    return xls_fail(fmt::format("SST record at offset {} counts {} strings, more than its {} bytes can hold",
                                            r.offset, unique, s.remaining()));
                std::string text, error;
                for (uint32_t k = 0; k < unique; ++k) {
                    // read_sst_string appends, so without this each entry would also contain the
                    // ones before it.
                    text.clear();
                    if (!read_sst_string(s, text, error)) return xls_fail(error);
                    // Empty strings are added too: a cell finds its text by position, and a gap
                    // would shift the rest.
                    strings_->add(text);
                }
                break;
            }
            case EOF_RECORD:
                at_eof = true;
                break;
            default: break;
        }
    }
    // A stream that ends cleanly between two records without an EOF record is accepted; a cut
    // record is not. A CONTINUE that gather could not read is caught here as well, since the
    // cursor stays in front of it and fails again.
    if (!at_eof && !cur.error().empty()) return xls_fail(cur.error());
    // BIFF5 formats thus reach styles_ after the XF records that refer to them, so add_xf cannot
    // count on the format being there yet. finish() follows the last addition in both forms.
    for (const auto& [id, code] : raw_formats) styles_.add_format(id, encoding::decode(code, form_.code_page));
    styles_.finish();
    // The list is moved into a temporary that lives as long as the loop, which leaves sheets_
    // empty to take back the entries that are kept, in their old order.
    for (SheetEntry& e : std::vector<SheetEntry>(std::move(sheets_))) {
        if (is_dialog(e.offset)) continue;
        if (form_.biff5) e.name = encoding::decode(e.name, form_.code_page);
        sheets_.push_back(std::move(e));
    }
    // Done after the filtering and decoding, so the listed names are exactly those that grid
    // compares with.
    for (const SheetEntry& e : sheets_) names_.push_back(e.name);
    return std::nullopt;
}

// A dialog sheet is a worksheet substream whose WSBOOL record sets fDialog; WSBOOL comes before
// the first cell, so the look stops there. A substream that cannot be read stays listed (and
// fails when read).
bool XlsWorkbook::is_dialog(uint32_t offset) const {
    Cursor cur(stream_, offset);
    Record r;
    uint16_t dt = 0;
    if (!cur.next(r) || !known_bof(r, dt)) return false;
    // The cap of 256 records bounds the look for a sheet in which none of the stopping records
    // turns up. Reaching it counts as "no dialog".
    for (int k = 0; k < 256 && cur.next(r); ++k) {
        if (r.type == WS_BOOL) return r.body.size() >= 2 && (le16(r.body.data()) & 0x0010);
        if (r.type == EOF_RECORD || r.type == BOF || r.type == DIMENSIONS) return false;
    }
    return false;
}

// Decides for which records SheetCells::record parses the cell head. A cell type handled there but
// missing here would keep a zeroed head and land in row 0, column 0.
bool is_cell_record(uint16_t type) {
    switch (type) {
        case NUMBER:
        case RK:
        case MUL_RK:
        case LABEL_SST:
        case LABEL:
        case R_STRING:
        case BOOL_ERR:
        case FORMULA:
        case BLANK:
        case MUL_BLANK: return true;
        default: return false;
    }
}

// The place and format every cell record starts with.
struct CellHead {
    // Row and column count from zero; messages add one to the column.
    uint32_t row = 0;
    uint32_t col = 0;
    uint32_t xf = 0;
};

// Reads the cell records of one worksheet substream, after its BOF, into a grid. Charts embedded
// in the sheet bring their own BOF ... EOF, whose records are skipped.
class SheetCells {
public:
    SheetCells(Cursor& cur, std::shared_ptr<const StringArena> strings, const binary::DateStyles& styles,
               bool date1904, const TextForm& form)
        : cur_(cur), shared_count_(strings->size()), builder_(std::move(strings), limits::XLSX_MAX_CELLS_PER_SHEET),
          styles_(styles), date1904_(date1904), form_(form) {}

    Result<CellGrid> read();

private:
    std::optional<ChunkError> record(const Record& r);
    std::optional<ChunkError> mul_rk(const Record& r, const CellHead& at);
    std::optional<ChunkError> label_sst(const Record& r, const CellHead& at);
    std::optional<ChunkError> label(const Record& r, const CellHead& at);
    std::optional<ChunkError> formula(const Record& r, const CellHead& at);
    std::optional<ChunkError> string_result(const Record& r);

    std::optional<ChunkError> add(uint32_t row, uint32_t col, const CellValue& value) {
        if (!builder_.add(row, col, value)) return too_many();
        return std::nullopt;
    }
    std::optional<ChunkError> add_text(uint32_t row, uint32_t col, const std::string& text) {
        if (!builder_.add_text(row, col, CellKind::Text, text)) return too_many();
        return std::nullopt;
    }
    CellValue number(double d, uint32_t xf) const { return styles_.number(d, xf, date1904_); }
    ChunkError too_many() const { return xls_fail(fmt::format("sheet holds more than {} cells", builder_.max_cells())); }
    static ChunkError short_record(const Record& r, const char* what) {
        return xls_fail(fmt::format("{} record at offset {} is too short ({} bytes)", what, r.offset, r.body.size()));
    }

    // A reference, not a copy: gather moves this cursor past the CONTINUE records it takes, and
    // read() must go on behind them.
    Cursor& cur_;
    // Must stay declared before builder_. Members are initialised in declaration order, and the
    // constructor moves the strings pointer into builder_, after which its size can no longer be
    // asked for.
    const size_t shared_count_;
    GridBuilder builder_;
    const binary::DateStyles& styles_;
    const bool date1904_;
    const TextForm& form_;
    // Stays set across SHRFMLA, ARRAY and TABLE records and is cleared by the next cell record or
    // other unrelated record. So FORMULA, SHRFMLA, STRING gives a text, while in FORMULA, NUMBER,
    // STRING the text is ignored.
    bool pending_string_ = false;  // a FORMULA whose text is in the next STRING record
    uint32_t pending_row_ = 0, pending_col_ = 0;
};

Result<CellGrid> SheetCells::read() {
    // Starts at 1 because grid has already consumed the sheet's own BOF. An embedded chart raises
    // it to 2 and its EOF brings it back to 1; the sheet's own EOF makes it 0 and ends the loop.
    int depth = 1;
    Record r;
    while (depth > 0 && cur_.next(r)) {
        if (r.type == BOF) ++depth;
        else if (r.type == EOF_RECORD) --depth;
        else if (depth == 1)
            if (auto err = record(r)) return *err;
    }
    // As in the globals, a missing EOF at a clean end of the stream is no error, and the cells
    // read so far are returned.
    if (!cur_.error().empty()) return xls_fail(cur_.error());
    CellGrid grid;
    if (!builder_.build(grid)) return too_many();
    return grid;
}

std::optional<ChunkError> SheetCells::record(const Record& r) {
    const std::string_view b = r.body;
    CellHead at;
    if (is_cell_record(r.type)) {
        pending_string_ = false;
        // Row, column and XF take two bytes each. The handlers called below rely on this check
        // when they read or skip the head.
        if (b.size() < 6) return short_record(r, "a cell");
        at.row = le16(b.data());
        at.col = le16(b.data() + 2);
        at.xf = le16(b.data() + 4);
        // Rows need no such check: 16 bits reach 65535 at most, far below the limit of 1048576.
        if (at.col > MAX_SHEET_COL)
            return xls_fail(fmt::format("the cell at offset {} lies beyond XFD1048576 (column {})", r.offset, at.col + 1));
    }
    switch (r.type) {
        case NUMBER:
            if (b.size() < 14) return short_record(r, "NUMBER");
            return add(at.row, at.col, number(binary::le_double(b.data() + 6), at.xf));
        case RK:
            if (b.size() < 10) return short_record(r, "RK");
            return add(at.row, at.col, number(binary::rk_number(le32(b.data() + 6)), at.xf));
        case MUL_RK: return mul_rk(r, at);
        case LABEL_SST: return label_sst(r, at);
        case LABEL:
        case R_STRING: return label(r, at);
        case BOOL_ERR:
            if (b.size() < 8) return short_record(r, "BOOLERR");
            // Byte 7 says what byte 6 holds: an error code when it is nonzero, otherwise a
            // boolean.
            return add(at.row, at.col,
                       b[7] ? CellValue::error_value(binary::error_of_byte(static_cast<uint8_t>(b[6])))
                            : CellValue::boolean(b[6] != 0));
        case FORMULA: return formula(r, at);
        case STRING: return string_result(r);
        case SHR_FMLA:
        case ARRAY:
        case TABLE: return std::nullopt;  // between a FORMULA and its STRING
        default:
            // BLANK, MULBLANK and every record that holds no cell value.
            pending_string_ = false;
            return std::nullopt;
    }
}

// The body is row and first column (4 bytes), then 6 bytes for each cell, then the last column (2
// bytes). The XF in `at` is just that of the first cell, so each cell's own is read in the loop.
std::optional<ChunkError> SheetCells::mul_rk(const Record& r, const CellHead& at) {
    const std::string_view b = r.body;
    if (b.size() < 8) return short_record(r, "MULRK");
    // The last column stands at the very end, so it is found from the record's length.
    const uint32_t last = le16(b.data() + b.size() - 2);
    // Checked before the unsigned subtraction below: a first column of 3 and a last of 2 would
    // give a count of 0 and drop the record silently.
    if (last < at.col)
        return xls_fail(fmt::format("MULRK record at offset {} has its column range reversed ({} to {})", r.offset, at.col,
                                last));
    const size_t count = size_t{last} - at.col + 1;
    // Columns 2 to 4 make 3 cells and need 24 bytes: (24 - 6) / 6 = 3. This keeps the loop inside
    // the body.
    if (count > (b.size() - 6) / 6)
        return xls_fail(fmt::format("MULRK record at offset {} counts {} cells, more than its {} bytes hold", r.offset,
                                count, b.size()));
    // record() has checked the first column alone; the range may still run over the edge.
    if (last > MAX_SHEET_COL)
        return xls_fail(fmt::format("the cell at offset {} lies beyond XFD1048576 (column {})", r.offset, last + 1));
    for (size_t k = 0; k < count; ++k) {
        // Each entry is a 2-byte XF and a 4-byte RK value. For k = 2 it starts at byte 16, with
        // the RK value at 18.
        const char* p = b.data() + 4 + k * 6;
        if (auto err = add(at.row, at.col + static_cast<uint32_t>(k), number(binary::rk_number(le32(p + 2)), le16(p))))
            return err;
    }
    return std::nullopt;
}

std::optional<ChunkError> SheetCells::label_sst(const Record& r, const CellHead& at) {
    if (r.body.size() < 10) return short_record(r, "LABELSST");
    const uint32_t idx = le32(r.body.data() + 6);
    // The index comes from the file and the cell stores it without its text, so it must be checked
    // here. A workbook without an SST has a count of 0, which refuses every index.
    if (idx >= shared_count_)
        return xls_fail(fmt::format("shared string index {} at offset {} is out of range (the table holds {})", idx,
                                r.offset, shared_count_));
    return add(at.row, at.col, CellValue::shared_text(idx));
}

// LABEL and RSTRING: the text in the record (and its CONTINUE records); RSTRING's runs are skipped.
std::optional<ChunkError> SheetCells::label(const Record& r, const CellHead& at) {
    Segments s = gather(r, cur_);
    // Steps over the cell head, whose six bytes record() has already found to be there.
    s.skip(6);
    std::string text, error;
    if (!read_string(s, false, form_, text, error)) return xls_fail(error);
    return add_text(at.row, at.col, text);
}

// A formula's cached result: a number, or a marker for a boolean, an error, an empty text or a
// text that follows in a STRING record.
std::optional<ChunkError> SheetCells::formula(const Record& r, const CellHead& at) {
    const std::string_view b = r.body;
    if (b.size() < 20) return short_record(r, "FORMULA");
    // Bytes 12 and 13 are the top of the little-endian double. 0xFFFF there would be a NaN, so it
    // can serve as the marker for other results; 1.0, for example, has 0x3FF0.
    if (le16(b.data() + 12) != 0xFFFF) return add(at.row, at.col, number(binary::le_double(b.data() + 6), at.xf));
    switch (static_cast<uint8_t>(b[6])) {
        case 0:
            pending_string_ = true;
            // The STRING record carries no row or column of its own, so the place is kept here.
            // The XF is not needed for a text.
            pending_row_ = at.row;
            pending_col_ = at.col;
            return std::nullopt;
        case 1: return add(at.row, at.col, CellValue::boolean(b[8] != 0));
        case 2: return add(at.row, at.col, CellValue::error_value(binary::error_of_byte(static_cast<uint8_t>(b[8]))));
        // No cell is added, so such a formula leaves its place empty in the grid.
        default: return std::nullopt;  // 3: an empty text
    }
}

std::optional<ChunkError> SheetCells::string_result(const Record& r) {
    // A STRING that follows no waiting formula has no place to go and is passed over.
    if (!pending_string_) return std::nullopt;
    // Cleared before reading, so a second STRING cannot write to the same cell.
    pending_string_ = false;
    // Nothing is skipped here, unlike in label: the text starts at the first byte of the body.
    Segments s = gather(r, cur_);
    std::string text, error;
    if (!read_string(s, false, form_, text, error)) return xls_fail(error);
    return add_text(pending_row_, pending_col_, text);
}

Result<CellGrid> XlsWorkbook::grid(std::string_view name) {
    const SheetEntry* entry = nullptr;
    // If two sheets have the same name, the first in workbook order is taken.
    for (const SheetEntry& s : sheets_)
        if (s.name == name) {
            entry = &s;
            break;
        }
    if (!entry) return xls_fail(fmt::format("no sheet named '{}'", std::string(name)));
    Cursor cur(stream_, entry->offset);
    Record r;
    uint16_t dt = 0;
    if (entry->offset >= stream_.size() || !cur.next(r) || r.type != BOF)
        return xls_fail(fmt::format("the sheet's substream at offset {} does not start with a BOF record", entry->offset));
    // Just the version is checked; the substream type put in dt is not looked at.
    if (!known_bof(r, dt))
        return xls_fail(fmt::format("the sheet's substream at offset {} starts with a BOF of an unknown version",
                                entry->offset));
    SheetCells cells(cur, strings_, styles_, date1904_, form_);
    return cells.read();
}

}  // namespace

std::optional<ChunkError> encrypted_package_error(std::string_view bytes, Kind kind) {
    // Takes the kind as an argument because the package inside is not an xls file: open_xls passes
    // Kind::Xlsx, so the message speaks of that format.
    if (!ole2::is_encrypted_package(bytes)) return std::nullopt;
    return ChunkError{std::string(error_prefix(kind)) + "workbook is encrypted (password protected)"};
}

Result<WorkbookPtr> open_biff8_stream(std::string stream) {
    auto wb = std::make_unique<XlsWorkbook>();
    // The stream moves into the workbook before the globals are read, because read_globals and the
    // later grid calls work on this member.
    wb->stream_ = std::move(stream);
    if (auto err = wb->read_globals()) return *err;
    return WorkbookPtr(std::move(wb));
}

Result<WorkbookPtr> open_xls(Package package) {
    auto cf = ole2::CompoundFile::open(package.bytes);
    // Excel 2 to 4 wrote a workbook as its bare record stream, no compound file around it.
    if (!cf && package.bytes.size() >= 4 &&
        std::find(std::begin(OLD_BOFS), std::end(OLD_BOFS), le16(package.bytes.data())) != std::end(OLD_BOFS))
        return xls_fail(TOO_OLD);
    if (!cf) return xls_fail(cf.error());
    // Comes before the search for a stream, so that an encrypted package is reported as such and
    // not as a compound file without a workbook.
    if (auto enc = encrypted_package_error(package.bytes, Kind::Xlsx)) return *enc;
    // Excel 5.0 and 95 name the stream "Book".
    const char* name = cf->is_stream("/Workbook") ? "/Workbook" : cf->is_stream("/Book") ? "/Book" : nullptr;
    // If a file holds both streams, "Workbook" has been chosen above and "Book" is not read.
    if (!name) return xls_fail("no Workbook stream in the compound file");
    auto stream = cf->read_stream(name);
    // name + 1 drops the leading slash from the path for the message.
    if (!stream) return xls_fail(fmt::format("{} stream: ", name + 1) + stream.error().message);
    return open_biff8_stream(std::move(stream).value());
}

}  // namespace brevora::spreadsheet::reader
