// The walker's tables: grid, rows, cells, spans and merges, the links and pictures inside a cell,
// and the record a table becomes when it ends.
#include "formats/docx/walker/state.h"

namespace brevora::docx::walker {

void Walker::cell_link_start(const xml::Event& ev) {
    TableState& t = tables_.back();
    cell_link_ = tables_.size() == 1 && t.in_cell;
    if (!cell_link_) return;
    cell_link_from_ = t.cell.size();
    std::optional<std::string_view> id = first_attr(ev, "id");
    cell_link_id_ = id ? attr_text(*id) : std::string();
}

void Walker::cell_link_end() {
    TableState& t = tables_.back();
    if (!cell_link_ || tables_.size() != 1 || !t.in_cell || cell_link_from_ > t.cell.size()) {
        cell_link_ = false;
        return;
    }
    cell_link_ = false;
    std::string_view all = t.cell;
    std::string_view text = all.substr(cell_link_from_);
    std::string_view kept = unicode::trim(text);
    if (kept.empty() || cell_link_id_.empty()) return;
    const size_t start = static_cast<size_t>(kept.data() - all.data());
    t.cell_links.push_back({start, start + kept.size(), std::move(cell_link_id_)});
    cell_link_id_.clear();
}

void Walker::table_picture_description(const xml::Event& ev) {
    std::optional<std::string> d = harvest_image_alt(ev);
    if (d && !table_pending_desc_) table_pending_desc_ = std::move(d);
}

void Walker::table_picture(const xml::Event& ev) {
    std::optional<std::string> id = harvest_blip_embed(ev);
    if (!id) return;
    if (!table_picture_ids_.insert(*id).second) return;
    table_pictures_.emplace_back(std::move(*id), std::move(table_pending_desc_));
    table_pending_desc_.reset();
}

bool Walker::start_table_element(Tag tag, const xml::Event& ev, bool empty) {
    if (tag == Tag::tbl) {
        if (!empty) tables_.emplace_back();
        return true;
    }
    if (!table_open()) return false;
    TableState& t = tables_.back();
    if (tag == Tag::tblGrid) {
        if (!empty) t.in_grid = true;
    } else if (tag == Tag::gridCol) {
        if (t.in_grid) ++t.grid_columns;
    } else if (tag == Tag::tr) {
        if (!empty) {
            t.row.clear();
            t.in_row_props = t.row_is_header = false;
        }
    } else if (tag == Tag::trPr) {
        if (!empty) t.in_row_props = true;
    } else if (tag == Tag::tblHeader) {
        if (t.in_row_props) t.row_is_header = true;
    } else if (tag == Tag::tc) {
        if (!empty) {
            t.in_cell = true;
            t.cell.clear();
            t.grid_span = 1;
            t.v_merge_continue = false;
        }
    } else if (tag == Tag::gridSpan) {
        if (!t.in_cell) return true;
        std::optional<std::string_view> v = first_attr(ev, "val");
        uint64_t n = 0;
        if (v && parse_unsigned(*v, UINT64_MAX, n) && n > 1)
            t.grid_span = static_cast<unsigned long>(std::min<uint64_t>(n, limits::DOCX_TABLE_MAX_COLUMNS));
    } else if (tag == Tag::vMerge) {
        if (!t.in_cell) return true;
        std::optional<std::string_view> v = first_attr(ev, "val");
        t.v_merge_continue = !v || unicode::trim(*v) != "restart";
    } else {
        return false;
    }
    return true;
}

void Walker::cell_end() {
    TableState& t = tables_.back();
    std::string_view kept = unicode::trim(t.cell);
    const size_t cut = static_cast<size_t>(kept.data() - t.cell.data());
    std::string value(kept);
    t.cell.clear();
    const size_t column = t.row.size();
    // The cell's links, placed in the finished rows; a merged continuation shows the text above.
    if (!t.v_merge_continue && column < limits::DOCX_TABLE_MAX_COLUMNS) {
        for (CellLink& l : t.cell_links) {
            if (l.start < cut || l.end - cut > value.size()) continue;
            t.links.push_back({t.rows.size(), column, l.start - cut, l.end - cut, std::move(l.rel_id)});
        }
    }
    t.cell_links.clear();
    cell_link_ = false;
    size_t span = std::max<unsigned long>(t.grid_span, 1);
    // Hostile spans: never past the column cap, nor past the grid when the table declares one.
    if (column < limits::DOCX_TABLE_MAX_COLUMNS) {
        span = std::min(span, limits::DOCX_TABLE_MAX_COLUMNS - column);
        if (t.grid_columns > 0) span = column < t.grid_columns ? std::min(span, t.grid_columns - column) : 1;
        std::string shown;
        if (t.v_merge_continue) {
            if (column < t.above.size()) shown = t.above[column];
        } else {
            shown = value;
        }
        for (size_t k = 0; k < span; ++k) {
            if (!t.v_merge_continue) {
                if (t.above.size() < column + k + 1) t.above.resize(column + k + 1);
                t.above[column + k] = value;
            }
            // Every shown text but a cell's own first one is a copy; copies are bounded.
            const bool copy = k > 0 || t.v_merge_continue;
            if (copy && repeated_cell_bytes_ + shown.size() > limits::DOCX_MAX_REPEATED_CELL_BYTES) {
                t.row.emplace_back();
                continue;
            }
            if (copy) repeated_cell_bytes_ += shown.size();
            t.row.push_back(shown);
        }
        // Until the table becomes a record, each column it holds counts as a string of its own,
        // so spans repeated over many rows stop at the budget rather than fill memory.
        unrecorded_ += span * sizeof(std::string);
        if (budget_.used() + unrecorded_ > budget_.limit()) over_budget_ = true;
    }
    t.in_cell = false;
    t.grid_span = 1;
    t.v_merge_continue = false;
}

void Walker::row_end() {
    TableState& t = tables_.back();
    if (!t.row.empty()) {
        t.header_rows.push_back(t.row_is_header);
        t.rows.push_back(std::move(t.row));
        t.row.clear();
    }
    t.in_row_props = t.row_is_header = false;
}

void Walker::table_end() {
    TableState done = std::move(tables_.back());
    tables_.pop_back();
    if (tables_.empty()) {
        // Every row is padded to the widest one: one wide row over many narrow ones asks for far
        // more text than the document holds, so the table is measured before it is written.
        if (budget_.used() + table_markdown_bytes(done) > budget_.limit()) {
            over_budget_ = true;
            return;
        }
        std::vector<TableLinkSpan> links;
        std::string text = render_table_markdown(done, &links);
        if (text.empty() && table_pictures_.empty()) return;
        DocxBlock b;
        b.text = std::move(text);
        b.table_links = std::move(links);
        b.images = std::move(table_pictures_);
        table_pictures_.clear();
        table_picture_ids_.clear();
        b.is_table = true;
        b.has_drawing = !b.images.empty();
        emit(std::move(b));
        return;
    }
    std::string line = render_table_inline(done);
    if (line.empty()) return;
    std::string& cell = tables_.back().cell;
    if (!cell.empty() && cell.back() != ' ') cell.push_back(' ');
    cell.append(line);
    // The table ends like a paragraph: what follows it in the cell is a word of its own.
    push_separator(cell);
}

}  // namespace brevora::docx::walker
