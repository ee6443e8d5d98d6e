/*
 * Builds a sheet's sparse grid and reads it back. GridBuilder keeps cells laid out row by row
 * while they arrive in order; the first that doesn't fit moves them all into a list of placed
 * cells, and the builder stays with that list. build then either takes over the laid-out storage
 * or sorts the list and lays it out. Either way the result is one Storage block that copies of the
 * grid share, where `slot` leads from a grid row to its stored row and `row_start` to its cells.
 */
#include <algorithm>

#include "formats/spreadsheet/reader/cell.h"
#include "runtime/huge_pages.h"

namespace brevora::spreadsheet::reader {

namespace {

// Indexed by ErrorCode's numeric value, so both must keep the same order.
constexpr std::string_view ERROR_TEXTS[] = {"#DIV/0!", "#N/A", "#NAME?", "#NULL!", "#NUM!", "#REF!", "#VALUE!", "#DATA!"};

// RowView::at returns a reference, so columns past a row's end need an object that outlives the
// call.
const CellValue EMPTY;

}  // namespace

std::string_view error_text(ErrorCode code) {
    size_t i = static_cast<size_t>(code);
    return i < std::size(ERROR_TEXTS) ? ERROR_TEXTS[i] : std::string_view();
}

bool error_code_of(std::string_view text, ErrorCode& out) {
    for (size_t i = 0; i < std::size(ERROR_TEXTS); ++i)
        if (text == ERROR_TEXTS[i]) {
            out = static_cast<ErrorCode>(i);
            return true;
        }
    return false;
}

// A large sheet's lists and texts take their room as runtime::grow_huge and reserve_huge give it:
// freed, none of them leaves a thread's heap holding its size.

uint32_t StringArena::add(std::string_view s) {
    runtime::grow_huge(bytes_, s.size());
    runtime::grow_huge(starts_, 1);
    bytes_.append(s);
    starts_.push_back(bytes_.size());
    // starts_ begins with a 0 and gains one end per string: after the first add it holds two
    // entries, and the index is 0.
    return static_cast<uint32_t>(starts_.size() - 2);
}

const CellValue& RowView::at(size_t c) const { return c < size ? cells[c] : EMPTY; }

std::shared_ptr<const CellGrid::Storage> CellGrid::empty_storage() {
    // Grids without data of their own share this one block; its empty `slot` makes row() return an
    // empty view.
    static const std::shared_ptr<const Storage> empty = std::make_shared<const Storage>();
    return empty;
}

RowView CellGrid::row(size_t r) const {
    const Storage& d = *data_;
    if (r >= d.slot.size() || d.slot[r] == 0) return {};
    // Slots hold the stored row plus 1, leaving 0 to mean an empty row.
    size_t s = d.slot[r] - 1;
    return RowView{d.cells.data() + d.row_start[s], d.row_start[s + 1] - d.row_start[s]};
}

GridBuilder::GridBuilder(std::shared_ptr<const StringArena> shared, size_t max_cells)
    : shared_(std::move(shared)), max_cells_(max_cells) {}

void GridBuilder::list_laid() {
    Laid& l = laid_;
    // added_ already counts the cell whose arrival caused the move, so there is room for it too.
    runtime::reserve_huge(placed_, added_);
    for (size_t r = 0; r < l.rows.size(); ++r) {
        const size_t end = r + 1 < l.rows.size() ? l.starts[r + 1] : l.cells.size();
        for (size_t i = l.starts[r]; i < end; ++i)
            if (!l.cells[i].empty())
                placed_.push_back(Placed{l.rows[r], l.first_cols[r] + static_cast<uint32_t>(i - l.starts[r]), l.cells[i]});
    }
    l = Laid{};
    in_order_ = false;
}

bool GridBuilder::add_placed(uint32_t row, uint32_t col, const CellValue& value) {
    if (in_order_) list_laid();
    if (!placed_.empty()) {
        const Placed& last = placed_.back();
        // A repeated place also counts as unsorted, because build removes duplicates only after
        // sorting.
        if (row < last.row || (row == last.row && col <= last.col)) sorted_ = false;
    }
    runtime::grow_huge(placed_, 1);
    placed_.push_back(Placed{row, col, value});
    return true;
}

bool GridBuilder::add_text(uint32_t row, uint32_t col, CellKind kind, std::string_view text) {
    // Checked before the arena is touched, so a refused cell leaves no text behind.
    if (added_ >= max_cells_) {
        over_cap_ = true;
        return false;
    }
    CellValue v;
    v.kind = kind;
    v.text = own_.add(text);
    return add(row, col, v);
}

// The laid-out cells as the grid: taken as they are when every row starts at the leftmost column,
// else moved once so that each row starts there.
bool GridBuilder::build_laid(CellGrid& out) {
    Laid& l = laid_;
    CellGrid g;
    auto d = std::make_shared<CellGrid::Storage>();
    d->own = std::move(own_);
    g.shared_ = shared_;
    if (l.rows.empty()) {
        g.data_ = std::move(d);
        out = std::move(g);
        return true;
    }
    const size_t rows = l.rows.size();
    // The extra end entry lets starts[r + 1] work for the last row, and gives `starts` the form
    // row_start needs.
    l.starts.push_back(l.cells.size());
    const uint32_t min_col = *std::min_element(l.first_cols.begin(), l.first_cols.end());
    // Stored cells: each row from the leftmost column to its last cell. Counted before allocating.
    size_t stored = 0;
    size_t width = 0;
    bool aligned = true;
    for (size_t r = 0; r < rows; ++r) {
        // With column B leftmost, a row laid out from D to F counts 2 + 3 = 5 cells.
        const size_t len = (l.first_cols[r] - min_col) + (l.starts[r + 1] - l.starts[r]);
        aligned = aligned && l.first_cols[r] == min_col;
        stored += len;
        width = std::max(width, len);
        if (stored > max_cells_) return false;
    }
    g.origin_row = l.rows.front();
    g.origin_col = min_col;
    // Empty rows in between count too: sheet rows 4 and 9 give a height of 6.
    g.height_ = static_cast<size_t>(l.rows.back() - g.origin_row) + 1;
    g.width_ = width;
    runtime::reserve_huge(d->slot, g.height_);
    d->slot.assign(g.height_, 0);
    runtime::reserve_huge(d->row_pos, rows);
    for (size_t r = 0; r < rows; ++r) {
        d->row_pos.push_back(l.rows[r] - g.origin_row);
        d->slot[l.rows[r] - g.origin_row] = static_cast<uint32_t>(r + 1);
    }
    if (aligned) {
        d->cells = std::move(l.cells);
        d->row_start = std::move(l.starts);
    } else {
        runtime::reserve_huge(d->cells, stored);
        // Resizing fills the storage with empty cells, so the copy below can skip each row's
        // leading gap.
        d->cells.resize(stored);
        runtime::reserve_huge(d->row_start, rows + 1);
        size_t at = 0;
        for (size_t r = 0; r < rows; ++r) {
            // Recorded before the gap is added, so the row's view starts at the grid's first
            // column.
            d->row_start.push_back(at);
            at += l.first_cols[r] - min_col;
            std::copy(l.cells.begin() + static_cast<ptrdiff_t>(l.starts[r]),
                      l.cells.begin() + static_cast<ptrdiff_t>(l.starts[r + 1]), d->cells.begin() + static_cast<ptrdiff_t>(at));
            at += l.starts[r + 1] - l.starts[r];
        }
        d->row_start.push_back(at);
    }
    l = Laid{};
    g.data_ = std::move(d);
    out = std::move(g);
    return true;
}

bool GridBuilder::build(CellGrid& out) {
    if (over_cap_) return false;
    if (in_order_) return build_laid(out);
    if (!sorted_) {
        // The sort must be stable: equal places have to stay in the order they were added for the
        // later one to win.
        std::stable_sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        // Of equal places the last added wins: keep the last of each run.
        size_t w = 0;
        // Compacts in place, as w never passes i. A1=1, A1=2, B1=5 becomes A1=2, B1=5.
        for (size_t i = 0; i < placed_.size(); ++i) {
            if (w > 0 && placed_[w - 1].row == placed_[i].row && placed_[w - 1].col == placed_[i].col)
                placed_[w - 1] = placed_[i];
            else
                placed_[w++] = placed_[i];
        }
        placed_.resize(w);
    }
    CellGrid g;
    auto d = std::make_shared<CellGrid::Storage>();
    d->own = std::move(own_);
    g.shared_ = shared_;
    if (placed_.empty()) {
        g.data_ = std::move(d);
        out = std::move(g);
        return true;
    }
    uint32_t min_col = placed_.front().col;
    // The order gives the first row at the front, but the leftmost column may be in any row.
    for (const Placed& p : placed_) min_col = std::min(min_col, p.col);
    g.origin_row = placed_.front().row;
    g.origin_col = min_col;
    // Stored cells: each row from the first column to its last cell. Counted before allocating.
    size_t stored = 0;
    size_t width = 0;
    size_t rows = 0;
    for (size_t i = 0; i < placed_.size();) {
        size_t j = i;
        while (j + 1 < placed_.size() && placed_[j + 1].row == placed_[i].row) ++j;
        // placed_[j] ends its row and has its highest column, so it alone sets the length.
        size_t len = static_cast<size_t>(placed_[j].col - min_col) + 1;
        stored += len;
        width = std::max(width, len);
        ++rows;
        if (stored > max_cells_) return false;
        i = j + 1;
    }
    g.height_ = static_cast<size_t>(placed_.back().row - g.origin_row) + 1;
    g.width_ = width;
    runtime::reserve_huge(d->cells, stored);
    d->cells.resize(stored);
    runtime::reserve_huge(d->slot, g.height_);
    d->slot.assign(g.height_, 0);
    runtime::reserve_huge(d->row_pos, rows);
    runtime::reserve_huge(d->row_start, rows + 1);
    size_t at = 0;
    for (size_t i = 0; i < placed_.size();) {
        uint32_t r = placed_[i].row;
        d->row_pos.push_back(r - g.origin_row);
        d->row_start.push_back(at);
        // The size after the push is the stored row plus 1, as row() expects.
        d->slot[r - g.origin_row] = static_cast<uint32_t>(d->row_pos.size());
        size_t last = at;
        for (; i < placed_.size() && placed_[i].row == r; ++i) {
            size_t pos = at + (placed_[i].col - min_col);
            d->cells[pos] = placed_[i].value;
            // With B leftmost, cells in C and E land at at + 1 and at + 3, so the next row starts
            // at at + 4, matching the length counted earlier.
            last = pos + 1;
        }
        at = last;
    }
    // Closes the last row, whose length row() takes from the next start.
    d->row_start.push_back(at);
    placed_.clear();
    placed_.shrink_to_fit();
    g.data_ = std::move(d);
    out = std::move(g);
    return true;
}

}  // namespace brevora::spreadsheet::reader
