// The workbook reader's cell model: one 16-byte cell value, and a sheet's grid stored sparsely.
//
// A grid keeps only the rows that hold a non-empty cell, each trimmed after its last non-empty
// cell; the rows between them, and the columns up to the grid's width, are empty and made by
// whoever writes lines. A declared range of a million rows by 16,384 columns therefore costs
// nothing unless its cells are really there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_limits.h"
#include "formats/spreadsheet/reader/number_format.h"
#include "runtime/huge_pages.h"

namespace brevora::spreadsheet::reader {

enum class CellKind : uint8_t {
    Empty,
    Int,          // 64-bit signed integer
    Float,        // double
    Text,         // text (shared string or the grid's own)
    Bool,
    DateTime,     // serial day number with the workbook's 1904 flag
    DateTimeIso,  // ISO date-time text, printed as stored
    DurationIso,  // ISO duration text, printed as stored
    Error,        // one of the eight error codes
};

// The eight error values a cell can hold, in the order of their texts.
enum class ErrorCode : uint8_t { Div0, NA, Name, Null, Num, Ref, Value, GettingData };

// "#DIV/0!", "#N/A", ...; the code of an error text, or nothing for any other text (#SPILL! ...).
std::string_view error_text(ErrorCode code);
bool error_code_of(std::string_view text, ErrorCode& out);

// Text cells hold an index: into the workbook's shared strings, or into the grid's own arena.
struct CellValue {
    CellKind kind = CellKind::Empty;
    bool date1904 : 1 = false;   // DateTime only
    uint8_t shown : 3 = 0;       // DateTime only: a DateShown, what its format shows
    bool shared : 1 = false;     // text kinds: `text` indexes the shared strings
    uint8_t error = 0;      // Error only: an ErrorCode
    uint32_t text = 0;      // text kinds: the string's index
    union {
        int64_t i;
        double f;
        bool b;
    };
    CellValue() : i(0) {}

    static CellValue integer(int64_t v) {
        CellValue c;
        c.kind = CellKind::Int;
        c.i = v;
        return c;
    }
    static CellValue number(double v) {
        CellValue c;
        c.kind = CellKind::Float;
        c.f = v;
        return c;
    }
    static CellValue boolean(bool v) {
        CellValue c;
        c.kind = CellKind::Bool;
        c.b = v;
        return c;
    }
    static CellValue date_time(double serial, bool is1904, DateShown shown = DateShown::DateTime) {
        CellValue c;
        c.kind = CellKind::DateTime;
        c.f = serial;
        c.date1904 = is1904;
        c.shown = static_cast<uint8_t>(shown) & 7;
        return c;
    }
    DateShown date_shown() const { return static_cast<DateShown>(shown); }
    static CellValue error_value(ErrorCode code) {
        CellValue c;
        c.kind = CellKind::Error;
        c.error = static_cast<uint8_t>(code);
        return c;
    }
    // A text cell whose text is the shared string at `index`.
    static CellValue shared_text(uint32_t index) {
        CellValue c;
        c.kind = CellKind::Text;
        c.shared = true;
        c.text = index;
        return c;
    }
    bool empty() const { return kind == CellKind::Empty; }
    bool is_text_kind() const {
        return kind == CellKind::Text || kind == CellKind::DateTimeIso || kind == CellKind::DurationIso;
    }
};
static_assert(sizeof(CellValue) == 16, "a cell is 16 bytes");

// Strings stored back to back; an index gives a view.
class StringArena {
public:
    uint32_t add(std::string_view s);
    std::string_view get(uint32_t index) const {
        return std::string_view(bytes_).substr(starts_.at(index), starts_.at(index + 1) - starts_.at(index));
    }
    size_t size() const { return starts_.size() - 1; }
    size_t bytes() const { return bytes_.size(); }
    // Room for about this many bytes and strings, made at once rather than grown into (each at
    // most MAX_RESERVED_BYTES, whatever the estimate).
    void reserve(size_t bytes, size_t strings) {
        bytes_.reserve(std::min(bytes, MAX_RESERVED_BYTES));
        starts_.reserve(std::min(strings, MAX_RESERVED_BYTES / sizeof(size_t)) + 1);
    }
    static constexpr size_t MAX_RESERVED_BYTES = limits::SHEET_RESERVED_TEXT_MAX_BYTES;

private:
    std::string bytes_;
    std::vector<size_t> starts_{0};
};

// A row of a grid as stored: its cells from the grid's first column up to its last non-empty one.
struct RowView {
    const CellValue* cells = nullptr;
    size_t size = 0;
    const CellValue* begin() const { return cells; }
    const CellValue* end() const { return cells + size; }
    // The cell at grid column c; an empty cell past the row's end.
    const CellValue& at(size_t c) const;
};

class CellGrid {
public:
    // 0-based sheet coordinates of the grid's first cell (0, 0 for a grid without cells).
    uint32_t origin_row = 0;
    uint32_t origin_col = 0;

    // Rows from the first to the last non-empty one; 0 for a sheet without cells.
    size_t height() const { return height_; }
    // The longest row's length.
    size_t width() const { return width_; }
    // Row r (0 <= r < height): an empty view for a row without cells.
    RowView row(size_t r) const;
    bool row_empty(size_t r) const { return row(r).size == 0; }
    // Positions of the stored (non-empty) rows, ascending.
    const std::vector<uint32_t>& stored_rows() const { return data_->row_pos; }
    size_t stored_cells() const { return data_->cells.size(); }

    // The text of a text-kind cell.
    std::string_view text(const CellValue& c) const {
        return c.shared ? shared_->get(c.text) : data_->own.get(c.text);
    }

private:
    friend class GridBuilder;
    // The stored rows, cells and texts. A grid does not change once built, so its copies share
    // them: a workbook that keeps its grids hands out copies without copying the cells.
    struct Storage {
        std::vector<uint32_t> row_pos;    // grid row of each stored row
        std::vector<size_t> row_start;    // its first cell in cells; one more entry at the end
        std::vector<uint32_t> slot;       // per grid row: its stored row + 1, 0 for an empty row
        std::vector<CellValue> cells;
        StringArena own;
    };
    static std::shared_ptr<const Storage> empty_storage();

    size_t height_ = 0;
    size_t width_ = 0;
    std::shared_ptr<const Storage> data_ = empty_storage();
    std::shared_ptr<const StringArena> shared_;
};

// Collects the non-empty cells of one sheet in any order and builds its grid. Cells out of order
// are sorted; of two cells at one place the later one wins.
//
// Writers put cells in order (rows ascending, columns ascending within a row): those are laid out
// as the grid stores them as they come, each row from its own first column, and the grid takes
// that storage as it is (moved once more only when rows start at different columns). A sheet's
// cells are then held once, not listed with their places and copied again. The first cell out of
// order, or gaps past what the cells laid out may bring (see core_limits.h), turns what was laid
// out into that list instead.
class GridBuilder {
public:
    // `max_cells`: stored cells (non-empty ones plus the empty ones between them in a row) a
    // grid may hold; past it `build` fails.
    GridBuilder(std::shared_ptr<const StringArena> shared, size_t max_cells);

    // Adds a cell at 0-based sheet coordinates; empty cells are ignored. False once the cell
    // count passed the cap (the caller stops reading and reports it).
    bool add(uint32_t row, uint32_t col, const CellValue& value) {
        if (value.empty()) return !over_cap_;
        if (added_ >= max_cells_) {
            over_cap_ = true;
            return false;
        }
        ++added_;
        return (in_order_ && laid_.next(row, col, value, laid_room())) || add_placed(row, col, value);
    }
    // Adds a text cell whose text lives in the grid's arena.
    bool add_text(uint32_t row, uint32_t col, CellKind kind, std::string_view text);
    bool over_cap() const { return over_cap_; }
    size_t max_cells() const { return max_cells_; }
    // Room for about this many cells, made at once rather than grown into (at most the cap and
    // MAX_RESERVED_CELLS, whatever the estimate).
    void reserve(size_t cells) {
        const size_t n = std::min({cells, max_cells_, MAX_RESERVED_CELLS});
        if (in_order_) laid_.cells.reserve(n);
        else placed_.reserve(n);
    }
    static constexpr size_t MAX_RESERVED_CELLS = limits::SHEET_RESERVED_CELLS_MAX;

    // The grid, or false when it would store more than the cap.
    bool build(CellGrid& out);

private:
    struct Placed {
        uint32_t row;
        uint32_t col;
        CellValue value;
    };
    // Cells in order as they are laid out: each row's cells from its first column, the empty ones
    // between them included.
    struct Laid {
        std::vector<CellValue> cells;
        std::vector<uint32_t> rows;        // each row's sheet row, ascending
        std::vector<uint32_t> first_cols;  // each row's first column
        std::vector<size_t> starts;        // each row's first cell in `cells`
        uint32_t last_col = 0;             // of the last cell

        // Lays out a cell that goes after every one laid out, its gaps keeping them within
        // `cap`; false (nothing changed) for any other.
        // Large lists grow as runtime::grow_huge grows them.
        bool next(uint32_t row, uint32_t col, const CellValue& value, size_t cap) {
            if (!rows.empty() && row == rows.back()) {
                if (col <= last_col || col - last_col > cap - std::min(cap, cells.size())) return false;
                runtime::grow_huge(cells, col - last_col);
                if (col - last_col > 1) cells.resize(cells.size() + (col - last_col - 1));
            } else {
                if ((!rows.empty() && row < rows.back()) || cells.size() >= cap) return false;
                runtime::grow_huge(cells, 1);
                runtime::grow_huge(rows, 1);
                runtime::grow_huge(first_cols, 1);
                runtime::grow_huge(starts, 1);
                rows.push_back(row);
                first_cols.push_back(col);
                starts.push_back(cells.size());
            }
            cells.push_back(value);
            last_col = col;
            return true;
        }
    };
    // How many cells, empty ones included, may be laid out for the non-empty ones added.
    size_t laid_room() const {
        return std::min(max_cells_, added_ * limits::XLSX_LAID_CELLS_PER_CELL + limits::XLSX_LAID_CELLS_SLACK);
    }
    // Adds a cell to `placed_`, first moving the laid-out ones there.
    bool add_placed(uint32_t row, uint32_t col, const CellValue& value);
    // Turns the laid-out cells into `placed_`, in the order they came.
    void list_laid();
    bool build_laid(CellGrid& out);

    bool in_order_ = true;
    Laid laid_;
    std::vector<Placed> placed_;
    size_t added_ = 0;  // non-empty cells added, whichever way they are held
    StringArena own_;
    std::shared_ptr<const StringArena> shared_;
    size_t max_cells_;
    bool over_cap_ = false;
    bool sorted_ = true;
};

}  // namespace brevora::spreadsheet::reader
