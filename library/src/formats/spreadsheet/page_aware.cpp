// The page-aware mode: sheets cut along their print areas, or by their used range.
#include <algorithm>

#include <fmt/format.h>

#include "codecs/encoding/entities.h"
#include "formats/spreadsheet/modes.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"

namespace brevora::spreadsheet::page_aware {

using spreadsheet::CellGrid;
using spreadsheet::RowView;
using spreadsheet::SlicedRow;

namespace {

// An unsigned decimal: an optional "+" and digits only, within 64 bits.
std::optional<uint64_t> parse_sheet_id(std::string_view s) {
    // The empty check comes after the sign is dropped, so both "" and a lone "+" give nothing; a
    // second sign fails the digit test.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests for overflow before the multiplication, because unsigned arithmetic would wrap
        // silently. With v = 1844674407370955161, a next digit of 5 just reaches the 64-bit
        // maximum and passes, while 6 is rejected.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Column letters have no zero digit, so each step works on n - 1 rather than n. Column 27 starts
// as n = 28: remainder 1 gives B, then n = 1 gives A in front, hence "AB"; column 25 gives "Z" and
// stops.
std::string column_letters(uint64_t col) {  // 0-based
    std::string out;
    uint64_t n = col + 1;
    while (n > 0) {
        const uint64_t r = (n - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + r));
        n = (n - 1) / 26;
    }
    return out;
}

// Compares the local name only, so an element matches with or without a namespace prefix.
bool is_tag(const xml::Event& ev, xml::EventKind kind, std::string_view local) {
    return ev.kind == kind && xml::local_name(ev.name) == local;
}

}  // namespace

// Turns the 0-based inclusive bounds into 1-based row numbers: rows 0 to 19 and columns 0 to 3
// give "A1:D20". The result carries neither a sheet name nor "$" signs.
std::string area_ref(const PrintArea& a) {
    return fmt::format("{}{}:{}{}", column_letters(a.first_col), a.first_row + 1, column_letters(a.last_col),
                       a.last_row + 1);
}

Result<std::vector<std::pair<std::string, std::vector<PrintArea>>>> read_print_areas(std::string_view bytes) {
    std::vector<std::pair<std::string, std::vector<PrintArea>>> table;
    zip::DecompressionBudget zip_budget = zip::DecompressionBudget::for_package(bytes.size());
    auto archive = zip::Archive::open(bytes, zip_budget, zip::Names::Parts);
    // Bytes that do not open as an archive, like a package without the workbook part below, give
    // an empty table and not an error, so build_page_aware_chunks cuts by used range. Only a
    // failed read or malformed XML is an error.
    if (!archive) return table;
    auto part = spreadsheet::read_zip_entry(*archive, "xl/workbook.xml");
    if (!part) return std::move(part).error();
    if (!*part) return table;

    // localSheetId names a position of this part's own sheet list (chart sheets included), which
    // the repaired list the reader opens may no longer match; areas are kept by sheet name.
    std::vector<std::string> sheets;
    // Areas wait here under their position and are joined to sheet names only after the whole part
    // is read, so the pass does not depend on sheets coming before the defined names.
    std::vector<std::pair<uint64_t, std::vector<PrintArea>>> by_position;
    xml::Reader r(**part);
    xml::Event ev;
    bool inside = false;
    std::optional<uint64_t> position;
    std::string text;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (is_tag(ev, xml::EventKind::Start, "sheet") || is_tag(ev, xml::EventKind::Empty, "sheet")) {
            std::string name;
            for (const xml::Attribute& a : ev.attributes())
                if (a.ok() && xml::local_name(a.name) == "name") name = encoding::decode_attr_value(a.value);
            // A sheet without a name attribute still takes a slot, with an empty name; leaving it
            // out would shift every later position and attach areas to the wrong sheets.
            sheets.push_back(std::move(name));
        } else if (is_tag(ev, xml::EventKind::Start, "definedName")) {
            bool print_area = false;
            std::optional<uint64_t> id;
            // Both attributes are gathered before anything is decided, since they may come in
            // either order. An id that is not a plain number leaves the position empty, and the
            // name's areas are then dropped at the end tag.
            for (const xml::Attribute& a : ev.attributes()) {
                if (!a.ok()) continue;
                const std::string_view key = xml::local_name(a.name);
                if (key == "name") print_area = a.value == "_xlnm.Print_Area";
                else if (key == "localSheetId") id = parse_sheet_id(a.value);
            }
            if (print_area) {
                text.clear();
                position = id;
                inside = true;
            }
        } else if (inside && ev.kind == xml::EventKind::Text) {
            // The reader hands over character data in pieces, with entity references as events of
            // their own, so the reference is only parsed once the end tag shows that the text is
            // complete.
            text.append(ev.content);
        } else if (inside && ev.kind == xml::EventKind::Reference) {
            text += encoding::resolve_entity(ev.name);
        } else if (inside && is_tag(ev, xml::EventKind::End, "definedName")) {
            if (position) {
                std::string_view rest = text;
                // Takes one comma-separated area per turn: "Data!$A$1:$B$5,Data!$D$1:$E$9" gives
                // A1:B5 and then D1:E9. The last "!" ends the sheet part, as a quoted sheet name
                // may hold one itself. The break must come before remove_prefix, because npos + 1
                // wraps to 0 and the loop would never end.
                while (true) {
                    const size_t comma = rest.find(',');
                    std::string_view piece = unicode::trim(rest.substr(0, comma));
                    const size_t bang = piece.rfind('!');
                    if (bang != std::string_view::npos) piece = piece.substr(bang + 1);
                    std::string ref;
                    for (char c : piece)
                        if (c != '$') ref += c;
                    // A piece that does not parse as a range is skipped and the others are kept. A
                    // position is entered only together with its first area, so no entry in the
                    // returned table has an empty list.
                    if (auto range = spreadsheet::parse_range_ref(ref)) {
                        const auto [r0, c0, r1, c1] = *range;
                        auto it = std::find_if(by_position.begin(), by_position.end(),
                                               [&](const auto& e) { return e.first == *position; });
                        if (it == by_position.end()) it = by_position.insert(by_position.end(), {*position, {}});
                        it->second.push_back(PrintArea{r0, c0, r1, c1});
                    }
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            }
            text.clear();
            inside = false;
        }
    }
    // The loop also ends when the reader fails, so the error is checked here, before any area
    // collected so far can be returned.
    if (r.error()) return ChunkError{fmt::format("Failed to parse workbook XML: {}", r.error()->describe())};
    for (auto& [pos, areas] : by_position) {
        // An id beyond the sheet list names no sheet, and its areas are dropped. Positions whose
        // sheets share a name are merged into one entry below, since callers look areas up by
        // name.
        if (pos >= sheets.size()) continue;
        const std::string& name = sheets[pos];
        auto it = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == name; });
        if (it == table.end()) table.emplace_back(name, std::move(areas));
        else it->second.insert(it->second.end(), areas.begin(), areas.end());
    }
    return table;
}

std::vector<std::string> build_headers(const CellGrid& grid, const SlicedRow* header_row, size_t col_count) {
    std::vector<std::string> names;
    names.reserve(col_count);
    // p counts from the region's first column, not the sheet's, so a region starting at column D
    // with no header row names that column "Column 1".
    for (size_t p = 0; p < col_count; ++p)
        names.push_back(spreadsheet::header_name(header_row ? spreadsheet::cell_to_string(grid, header_row->at(p)) : std::string(), p));
    return names;
}

SlicedRow row_slice_with_fill(const CellGrid& grid, RowView row, uint64_t first_col, uint64_t last_col) {
    return spreadsheet::slice_row(row, grid.origin_col, first_col, last_col);
}

namespace {

// Rows are a half-open range of grid positions, but columns are inclusive sheet columns. The
// bounds keep the print area as declared, even where it reaches past the data, and are read only
// when print_area is set.
struct Region {
    bool print_area = false;
    PrintArea bounds{};
    size_t begin = 0, end = 0;  // grid rows
    uint64_t first_col = 0, last_col = 0;  // sheet columns
};

// The base holds references, so the budget, the chunk counter and the output carry on from one
// region and sheet to the next. It is filled by position, so the initializer in
// build_page_aware_chunks must follow the field order of SheetCut.
struct Cutter : spreadsheet::SheetCut {
    SlicedRow slice(const Region& r, size_t pos) const {
        return row_slice_with_fill(grid, grid.row(pos), r.first_col, r.last_col);
    }
    bool filled(const Region& r, size_t pos) const { return spreadsheet::any_nonempty(slice(r, pos).visible()); }

    // The grid rows of the region holding a non-empty cell in its columns, in order.
    template <typename F>
    bool each_filled(const Region& r, size_t from, F&& f) const {
        // The binary search relies on the stored rows being in ascending order. The result is
        // false only when the callback asked to stop.
        const auto& stored = grid.stored_rows();
        for (auto it = std::lower_bound(stored.begin(), stored.end(), from); it != stored.end() && *it < r.end; ++it)
            if (filled(r, *it) && !f(static_cast<size_t>(*it))) return false;
        return true;
    }

    // RecordList of one region; false when the output budget ran out.
    bool cut(const Region& r, uint64_t region_index) {
        const size_t cols = static_cast<size_t>(r.last_col - r.first_col + 1);
        std::optional<size_t> header;
        // The callback always returns false, so only the first filled row is judged as a header;
        // if it fails the verdict, the region has none and later rows are not tried.
        each_filled(r, r.begin, [&](size_t pos) {
            if (spreadsheet::header_verdict(slice(r, pos).visible())) header = pos;
            return false;
        });
        std::optional<SlicedRow> header_cells;
        if (header) header_cells = slice(r, *header);
        const std::vector<std::string> names = build_headers(grid, header_cells ? &*header_cells : nullptr, cols);
        const uint64_t names_total = spreadsheet::names_bytes(names);
        size_t first = r.begin;
        if (header) {
            // Rows above the header are never written. With the header at row 2, writing starts at
            // row 3 if a row follows, else at row 2, so a lone header still gives output. When
            // empty rows are skipped, only a filled row counts as following; otherwise a blank one
            // does too.
            bool later = false;
            if (skip_empty_rows) each_filled(r, *header + 1, [&](size_t) { return !(later = true); });
            else later = *header + 1 < r.end;
            first = later ? *header + 1 : *header;
        }
        // The rows to write, counted against the output budget before any is written.
        std::vector<size_t> wanted;
        if (skip_empty_rows) {
            each_filled(r, first, [&](size_t pos) {
                wanted.push_back(pos);
                return true;
            });
        } else {
            for (size_t p = first; p < r.end; ++p) wanted.push_back(p);
        }
        uint64_t bound = 0;
        for (size_t p : wanted)
            bound += spreadsheet::line_bound(grid, names_total, cols, include_headers, slice(r, p).visible()) + 1;
        if (!budget.take(bound)) return false;
        std::vector<std::string> lines;
        lines.reserve(wanted.size());
        for (size_t p : wanted) lines.push_back(spreadsheet::row_line(grid, names, slice(r, p), include_headers, cols));
        auto parts = spreadsheet::split_content_lines(std::move(lines), max_chunk_chars);
        // Every part repeats the header names in its metadata, so they are charged once per part:
        // 3 parts with 40 bytes of names take 120. This has to wait for the split, which settles
        // the number of parts.
        if (!budget.take(parts.size() * names_total)) return false;
        const Json header_json = spreadsheet::names_json(names);
        for (size_t p = 0; p < parts.size(); ++p) {
            ChunkRecordInput rec =
                spreadsheet::sheet_record(spreadsheet::join_lines(parts[p]), RecordKind::SheetRegion, sheet_name, sheet_index);
            Meta& m = rec.metadata;
            m.set(MetaKey::has_print_area, r.print_area);
            m.set(MetaKey::print_area_ref, MetaValue(r.print_area ? Json(area_ref(r.bounds)) : Json(nullptr)));
            // The four bounds describe the whole region, not the rows of this part. An area over
            // rows 0 to 99 reports 0 and 99 even if the data fills only rows 4 to 9. Without an
            // area, height and width must be above 0 or the subtractions would wrap; the caller
            // checks both.
            m.set(MetaKey::start_row, r.print_area ? r.bounds.first_row : uint64_t{grid.origin_row});
            m.set(MetaKey::end_row, r.print_area ? r.bounds.last_row : uint64_t{grid.origin_row} + grid.height() - 1);
            m.set(MetaKey::start_col, r.print_area ? r.bounds.first_col : uint64_t{grid.origin_col});
            m.set(MetaKey::end_col, r.print_area ? r.bounds.last_col : uint64_t{grid.origin_col} + grid.width() - 1);
            m.set(MetaKey::row_count, static_cast<uint64_t>(parts[p].size()));
            m.set(MetaKey::col_count, static_cast<uint64_t>(cols));
            m.set(MetaKey::header_row, MetaValue(header_json));
            // For a print area this is the area's index, shared by all its parts; for a used range
            // it is the part number, so a sheet split in three gives 0, 1 and 2.
            m.set(MetaKey::region_index, r.print_area ? region_index : static_cast<uint64_t>(p));
            m.set(MetaKey::chunk_index, chunk_index++);
            m.set(MetaKey::is_split, parts.size() > 1);
            m.set(MetaKey::split_part, MetaValue(parts.size() > 1 ? Json(static_cast<uint64_t>(p)) : Json(nullptr)));
            out.push_back(std::move(rec));
        }
        return true;
    }
};

}  // namespace

Result<RecordList> build_page_aware_chunks(std::string_view bytes, std::string_view extension,
                                                         const SheetOptions& sheets, uint64_t max_chunk_chars,
                                                         OutputBudget& budget) {
    const bool include_headers = sheets.include_headers, skip_empty_rows = sheets.skip_empty_rows;
    const std::vector<std::string>& sheet_names = sheets.sheet_names;
    auto areas = read_print_areas(bytes);
    if (!areas) return std::move(areas).error();
    // Declared outside the per-sheet callback so that chunk numbers run on across sheets instead
    // of restarting.
    uint64_t chunk_index = 0;
    return spreadsheet::build_per_sheet(bytes, extension, sheet_names, [&](const std::string& name, size_t sheet_index,
                                                                      const CellGrid& g, RecordList& records)
                                                                      -> std::optional<ChunkError> {
        if (g.height() == 0) return std::nullopt;
        Cutter cutter{{g, name, sheet_index, include_headers, skip_empty_rows, max_chunk_chars, budget, chunk_index,
                       records}};
        auto own = std::find_if(areas->begin(), areas->end(), [&](const auto& e) { return e.first == name; });
        if (own != areas->end()) {
            // Only the grid rows inside an area are written; an area sharing no row with the
            // data gives nothing and takes no region index.
            const uint64_t top = g.origin_row, bottom = top + g.height() - 1;
            uint64_t region_index = 0;
            for (const PrintArea& a : own->second) {
                // Both ends are inclusive. With data on rows 4 to 9, an area on rows 10 to 20 is
                // passed over, while one on rows 0 to 5 becomes grid rows 0 up to but not
                // including 2.
                if (a.first_row > bottom || a.last_row < top) continue;
                Region r;
                r.print_area = true;
                r.bounds = a;
                r.begin = static_cast<size_t>(std::max(a.first_row, top) - top);
                r.end = static_cast<size_t>(std::min(a.last_row, bottom) - top) + 1;
                // Unlike the rows, the columns are not clipped to the grid; columns outside it
                // come out as empty cells, so the column count matches the declared area.
                r.first_col = a.first_col;
                r.last_col = a.last_col;
                if (!cutter.cut(r, region_index++)) return spreadsheet::budget_failure(budget);
            }
            // A sheet with print areas never falls back to its used range, even when none of them
            // meets the data.
            return std::nullopt;
        }
        if (g.width() == 0 || g.stored_rows().empty()) return std::nullopt;
        Region r;
        r.begin = 0;
        r.end = g.height();
        r.first_col = g.origin_col;
        r.last_col = uint64_t{g.origin_col} + g.width() - 1;
        // The used range keeps the grid's own header rule (a header row with no row after it is
        // also the data row), which `cut` applies to any region.
        if (!cutter.cut(r, 0)) return spreadsheet::budget_failure(budget);
        return std::nullopt;
    });
}

}  // namespace brevora::spreadsheet::page_aware
