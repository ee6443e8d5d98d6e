// Table regions (table parts, OpenDocument named ranges, blocks of filled rows) and the table mode.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "codecs/encoding/entities.h"
#include "formats/spreadsheet/modes.h"
#include "codecs/xml_reader.h"

namespace brevora::spreadsheet {

// Joins directly consecutive filled rows into one block and widens its columns to cover each row's
// first to last filled cell. Stored rows 1, 2 and 4 with cells in columns 0-1, 1-3 and 2 give two
// blocks: rows 1-2 with columns 0-3, and row 4 with column 2. A blank row ends a block; a blank
// column does not split one.
std::vector<DataRegion> detect_contiguous_regions(const CellGrid& grid) {
    std::vector<DataRegion> out;
    bool open = false;
    size_t last = 0;
    DataRegion cur;
    for (uint32_t r : grid.stored_rows()) {
        const RowView row = grid.row(r);
        // SIZE_MAX marks a row where no filled cell has been seen yet, and any real column is
        // smaller.
        size_t first_cell = SIZE_MAX, last_cell = 0;
        for (size_t c = 0; c < row.size; ++c)
            if (!row.cells[c].empty()) {
                first_cell = std::min(first_cell, c);
                last_cell = c;
            }
        if (first_cell == SIZE_MAX) continue;  // a stored row holds a non-empty cell; guard anyway
        if (open && r == last + 1) {
            cur.end_row = r;
            cur.start_col = std::min<uint64_t>(cur.start_col, first_cell);
            cur.end_col = std::max<uint64_t>(cur.end_col, last_cell);
        } else {
            if (open) out.push_back(cur);
            cur = DataRegion{r, r, first_cell, last_cell};
            open = true;
        }
        last = r;
    }
    // The loop pushes a block only when a later one begins, so the last block is still pending
    // here.
    if (open) out.push_back(cur);
    // Positions were relative to the grid until now. Callers compare the regions with ranges given
    // in sheet coordinates, so the origin is added once, after all merging is done.
    for (DataRegion& d : out) {
        d.start_row += grid.origin_row;
        d.end_row += grid.origin_row;
        d.start_col += grid.origin_col;
        d.end_col += grid.origin_col;
    }
    return out;
}

// Takes the sheet name out of an OpenDocument cell address: "$Sheet1.$A$1" gives "Sheet1", and
// "$'It''s 1.0'.A1" gives "It's 1.0". Quoted names are read up to the closing quote because they
// may contain dots, while an unquoted one ends at its first dot.
std::string ods_address_sheet(std::string_view address) {
    while (!address.empty() && address.front() == '$') address.remove_prefix(1);
    if (!address.empty() && address.front() == '\'') {
        // A quoted name runs to its closing quote; '' stands for one quote.
        std::string name;
        for (size_t i = 1; i < address.size(); ++i) {
            if (address[i] != '\'') {
                name += address[i];
                continue;
            }
            if (i + 1 < address.size() && address[i + 1] == '\'') {
                name += '\'';
                // Steps over the second quote of the pair, which would otherwise be taken for the
                // closing one.
                ++i;
                continue;
            }
            return name;
        }
        return name;  // no closing quote: the rest
    }
    const size_t dot = address.find('.');
    // An address without a dot is taken whole as the sheet name.
    std::string_view sheet = dot == std::string_view::npos ? address : address.substr(0, dot);
    while (!sheet.empty() && sheet.front() == '\'') sheet.remove_prefix(1);
    while (!sheet.empty() && sheet.back() == '\'') sheet.remove_suffix(1);
    return std::string(sheet);
}

namespace {

// Accepts both an opening tag and a self-closing one, since a named range or a relationship is
// often written without content. End tags do not match, so an element is seen once.
bool is_element(const xml::Event& ev, std::string_view local) {
    return (ev.kind == xml::EventKind::Start || ev.kind == xml::EventKind::Empty) && xml::local_name(ev.name) == local;
}

}  // namespace

// The decoded values of the attributes `keys` (by local name, a later occurrence winning). A
// malformed attribute stops the reading there when `stop`, else it is passed over.
template <size_t N>
std::array<std::optional<std::string>, N> attributes_of(const xml::Event& ev, const std::array<std::string_view, N>& keys,
                                                        bool stop) {
    std::array<std::optional<std::string>, N> out;
    for (const xml::Attribute& a : ev.attributes()) {
        if (!a.ok()) {
            // Values read before the malformed attribute are kept; keys not reached stay empty.
            if (stop) break;
            continue;
        }
        const std::string_view key = xml::local_name(a.name);
        for (size_t i = 0; i < N; ++i)
            if (key == keys[i]) out[i] = encoding::decode_attr_value(a.value);
    }
    return out;
}

// Collects the named ranges that lie on one sheet, in document order, which matters because
// apply_ods_names uses the first that fits. An entry without a name, an address or readable cell
// references is passed over, and reading that stops early keeps what was found so far.
std::vector<OdsNamedRange> get_ods_named_ranges_for_sheet(std::string_view content, std::string_view sheet_name) {
    std::vector<OdsNamedRange> out;
    xml::Reader r(content);
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (!is_element(ev, "named-range")) continue;
        auto [name, address] = attributes_of<2>(ev, {"name", "cell-range-address"}, true);
        if (!name || !address || ods_address_sheet(*address) != sheet_name) continue;
        std::string_view addr = *address;
        const size_t colon = addr.find(':');
        // Without a colon the address is a single cell: substr(0, npos) is the whole text, and the
        // same cell then serves as both corners.
        auto a = parse_ods_cell_ref(addr.substr(0, colon));
        auto b = colon == std::string_view::npos ? a : parse_ods_cell_ref(addr.substr(colon + 1));
        if (!a || !b) continue;
        // The corners may be written in either order, so C5:A1 is stored as A1:C5. The containment
        // test in apply_ods_names depends on start not exceeding end.
        out.push_back(OdsNamedRange{std::move(*name), std::min(a->first, b->first), std::max(a->first, b->first),
                                    std::min(a->second, b->second), std::max(a->second, b->second)});
    }
    return out;
}

// Opens the package for this one question. sheet_number counts from 1, as it may be used to form a
// part name such as sheet1.xml.
Result<std::vector<std::string>> get_named_table_names_for_sheet(std::string_view data, std::string_view ext,
                                                                 size_t sheet_number, std::string_view sheet_name) {
    table_region::Package package(data, ext);
    return package.table_names(sheet_number, sheet_name);
}

namespace table_region {

using spreadsheet::CellGrid;
using spreadsheet::CellValue;
using spreadsheet::RowView;
using spreadsheet::SlicedRow;

// Data that does not open as an archive is no error here: both pointers stay null and callers must
// ask open() before they use them. parts_ is built from *archive_, so the archive has to be in
// place first.
Package::Package(std::string_view data, std::string_view ext)
    : ext_(ext), budget_(zip::DecompressionBudget::for_package(data.size())) {
    auto a = zip::Archive::open(data, budget_, zip::Names::Parts);
    if (!a) return;
    archive_ = std::make_unique<zip::Archive>(std::move(a).value());
    parts_ = std::make_unique<spreadsheet::SheetParts>(*archive_);
}

// Reads content.xml on the first call and keeps the outcome, including a failure, so that several
// sheets share one read. A null pointer means the package has no such entry. The pointer leads
// into this object and must not outlive it. The archive must be open, as it is dereferenced
// without a test.
Result<const std::string*> Package::content() {
    if (!content_) content_ = spreadsheet::read_zip_entry(*archive_, "content.xml");
    if (!*content_) return content_->error();
    return content_->value() ? &*content_->value() : nullptr;
}

namespace {

// The same test as in the enclosing namespace. Calls inside table_region find this one first, so a
// change has to be made in both.
bool is_element(const xml::Event& ev, std::string_view local) {
    return (ev.kind == xml::EventKind::Start || ev.kind == xml::EventKind::Empty) && xml::local_name(ev.name) == local;
}

bool is_binary_part(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".bin"; }

// A relationship target resolved against a folder (segments of "a/b").
std::string resolve_target(std::string_view folder, std::string_view target) {
    // With folder "xl/worksheets", the target "../tables/table1.xml" first drops "worksheets" and
    // ends as "xl/tables/table1.xml". Empty segments vanish, and a ".." with nothing left to drop
    // is ignored.
    std::vector<std::string_view> segs;
    auto apply = [&](std::string_view path, bool skip_dots) {
        size_t i = 0;
        // The bound includes path.size() so that the last segment, which has no slash after it, is
        // handled; i then becomes size + 1 and the loop ends.
        while (i <= path.size()) {
            size_t j = path.find('/', i);
            if (j == std::string_view::npos) j = path.size();
            std::string_view seg = path.substr(i, j - i);
            if (seg.empty() || (skip_dots && seg == ".")) {
            } else if (skip_dots && seg == "..") {
                if (!segs.empty()) segs.pop_back();
            } else {
                segs.push_back(seg);
            }
            i = j + 1;
        }
    };
    // A target with a leading slash counts from the package root, so the folder plays no part.
    // Entry names carry no leading slash, hence the trimming.
    if (!target.empty() && target.front() == '/') {
        while (!target.empty() && target.front() == '/') target.remove_prefix(1);
        return std::string(target);
    }
    apply(folder, false);
    apply(target, true);
    std::string out;
    for (std::string_view s : segs) {
        if (!out.empty()) out += '/';
        out.append(s);
    }
    return out;
}

}  // namespace

// Finds the table parts of one sheet through its relationships, which sit in a _rels folder beside
// the sheet's own part: "worksheets/sheet2.xml" leads to "xl/worksheets/_rels/sheet2.xml.rels". A
// sheet without such an entry has no tables, which is an empty list and not an error.
Result<std::vector<std::string>> table_part_paths(zip::Archive& archive, spreadsheet::SheetParts& parts,
                                                  std::string_view sheet_name, size_t sheet_number,
                                                  EntryReader read) {
    std::vector<std::string> candidates;
    std::string folder = "xl/worksheets";
    if (auto part = parts.resolve(sheet_name)) {
        const size_t slash = part->rfind('/');
        if (slash != std::string::npos) {
            candidates.push_back(fmt::format("xl/{}/_rels/{}.rels", part->substr(0, slash), part->substr(slash + 1)));
            // Relationship targets are relative to the folder of the sheet's part, so it has to
            // follow the part actually found.
            folder = "xl/" + part->substr(0, slash);
        } else {
            candidates.push_back(fmt::format("xl/_rels/{}.rels", *part));
            folder = "xl";
        }
    } else {
        // The sheet name could not be resolved, so the conventional names are tried by number,
        // first for XML and then for binary sheets.
        candidates.push_back(fmt::format("xl/worksheets/_rels/sheet{}.xml.rels", sheet_number));
        candidates.push_back(fmt::format("xl/worksheets/_rels/sheet{}.bin.rels", sheet_number));
    }
    std::optional<std::string> rels;
    // The first candidate that exists is used and later ones are not read. A read failure ends the
    // search with an error, unlike an entry that is merely absent.
    for (const std::string& c : candidates) {
        auto got = read(archive, c);
        if (!got) return std::move(got).error();
        if (*got) {
            rels = std::move(*got);
            break;
        }
    }
    std::vector<std::string> paths;
    if (!rels) return paths;
    xml::Reader r(*rels);
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (!is_element(ev, "Relationship")) continue;
        auto [t_target, t_type] = spreadsheet::attributes_of<2>(ev, {"Target", "Type"}, false);
        const std::string target = t_target.value_or(""), type = t_type.value_or("");
        // Only the end of the type is compared, because the leading part of the URI differs
        // between the strict and transitional forms of the format. Types that merely contain
        // "table" do not match.
        if (type.size() >= 6 && type.compare(type.size() - 6, 6, "/table") == 0 && !target.empty())
            paths.push_back(resolve_target(folder, target));
    }
    if (r.error()) return ChunkError{fmt::format("Failed to parse worksheet relationships XML: {}", r.error()->describe())};
    return paths;
}

// Reads the range, name and column names of one table part. Bytes that are not valid XML are an
// error, but a table without a range, or with one that cannot be read, gives no table, so the
// caller can fall back to filled blocks.
Result<std::optional<TableInfo>> read_table_part(std::string_view path, std::string_view bytes) {
    // A binary part (xlsb) is not XML: it gives no table rather than a parse failure.
    if (is_binary_part(path)) return std::optional<TableInfo>();
    std::optional<std::string> ref, name, display;
    TableInfo t;
    xml::Reader r(bytes);
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (is_element(ev, "table")) {
            // A later occurrence, also on a later element, replaces an earlier value.
            auto [r_ref, r_name, r_display] = spreadsheet::attributes_of<3>(ev, {"ref", "name", "displayName"}, false);
            if (r_ref) ref = std::move(r_ref);
            if (r_name) name = std::move(r_name);
            if (r_display) display = std::move(r_display);
        } else if (is_element(ev, "tableColumn")) {
            auto [col] = spreadsheet::attributes_of<1>(ev, {"name"}, false);
            // An unnamed column keeps its place, so later names stay on their own columns.
            t.column_names.push_back(col ? std::move(*col) : fmt::format("Column {}", t.column_names.size() + 1));
        }
    }
    if (r.error()) return ChunkError{fmt::format("Failed to parse table XML: {}", r.error()->describe())};
    if (!ref) return std::optional<TableInfo>();
    auto range = spreadsheet::parse_range_ref(*ref);
    if (!range) return std::optional<TableInfo>();
    std::tie(t.start_row, t.start_col, t.end_row, t.end_col) = *range;
    // The name attribute wins and displayName only stands in for it. With neither, the table has
    // no name yet still counts as a named table.
    if (name) t.name = std::move(name);
    else if (display) t.name = std::move(display);
    t.is_named_table = true;
    // Tells chunk_table that the first row is the header, so it does not judge the cells.
    t.from_table_part = true;
    return std::optional<TableInfo>(std::move(t));
}

// Lists names without reading cells. OpenDocument files give their named ranges, including ones
// such as Print_Area that apply_ods_names drops; other packages give one name at most per table
// part. A package that is not open gives an empty list.
Result<std::vector<std::string>> Package::table_names(size_t sheet_number, std::string_view sheet_name) {
    std::vector<std::string> names;
    if (!open()) return names;
    if (ext_ == "ods") {
        auto content_xml = content();
        if (!content_xml) return std::move(content_xml).error();
        if (!*content_xml) return names;
        xml::Reader r(**content_xml);
        xml::Event ev;
        while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
            if (!is_element(ev, "named-range")) continue;
            // The range lies where its cell-range-address says; base-cell-address (the cell that
            // relative references start from, often on another sheet and written first) only
            // places a range that has no cell-range-address.
            auto [name, range, base] = spreadsheet::attributes_of<3>(ev, {"name", "cell-range-address", "base-cell-address"},
                                                                 true);
            const std::optional<std::string>& address = range ? range : base;
            if (name && address && spreadsheet::ods_address_sheet(*address) == sheet_name) names.push_back(std::move(*name));
        }
        return names;
    }
    auto paths = table_part_paths(*archive_, *parts_, sheet_name, sheet_number, &spreadsheet::read_zip_entry);
    if (!paths) return std::move(paths).error();
    for (const std::string& path : *paths) {
        if (is_binary_part(path)) continue;
        auto part = spreadsheet::read_zip_entry(*archive_, path);
        if (!part) return std::move(part).error();
        if (!*part) continue;
        xml::Reader r(**part);
        xml::Event ev;
        while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
            if (!is_element(ev, "table")) continue;
            auto [name, display] = spreadsheet::attributes_of<2>(ev, {"name", "displayName"}, true);
            if (name) names.push_back(std::move(*name));
            else if (display) names.push_back(std::move(*display));
            // Only the first table element of a part supplies a name, so the rest need not be
            // read.
            break;
        }
        if (r.error()) return ChunkError{fmt::format("Failed to parse table XML: {}", r.error()->describe())};
    }
    return names;
}

// Copies the bounds alone. The name and flags keep their defaults, so chunk_table looks for the
// header in the cells and apply_ods_names may add a name later.
std::vector<TableInfo> build_heuristic_tables(const std::vector<spreadsheet::DataRegion>& regions) {
    std::vector<TableInfo> out;
    out.reserve(regions.size());
    for (const spreadsheet::DataRegion& d : regions) {
        TableInfo t;
        t.start_row = d.start_row;
        t.end_row = d.end_row;
        t.start_col = d.start_col;
        t.end_col = d.end_col;
        out.push_back(std::move(t));
    }
    return out;
}

// Names each table after the first range that encloses it completely: a range over rows 0-9 and
// columns 0-3 names a table at rows 1-5 and columns 0-2, but not one that reaches column 4. The
// table keeps its own bounds, and one range may name several tables.
void apply_ods_names(std::vector<TableInfo>& tables, std::vector<spreadsheet::OdsNamedRange> ranges) {
    // These go first because a print area often covers the whole sheet and would otherwise lend
    // its name to every table in it.
    std::erase_if(ranges, [](const spreadsheet::OdsNamedRange& r) {
        return r.name == "Print_Area" || r.name == "Repeat_Row" || r.name == "Print_Range" ||
               r.name == "Repeat_Column" || (!r.name.empty() && r.name.front() == '_');
    });
    for (TableInfo& t : tables)
        for (const spreadsheet::OdsNamedRange& r : ranges)
            if (r.start_row <= t.start_row && r.end_row >= t.end_row && r.start_col <= t.start_col &&
                r.end_col >= t.end_col) {
                t.name = r.name;
                t.is_named_table = true;
                break;
            }
}

// Takes sheet columns, not grid columns; origin_col is passed along so that the slice can convert
// them.
SlicedRow get_row_values(const CellGrid& grid, RowView row, uint64_t start_col, uint64_t end_col) {
    return spreadsheet::slice_row(row, grid.origin_col, start_col, end_col);
}

// Gives exactly n names. Columns beyond the slice pass an empty text with their index, so
// header_name settles what they are called.
std::vector<std::string> build_headers_from_cells(const CellGrid& grid, const SlicedRow& cells, size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i)
        names.push_back(spreadsheet::header_name(i < cells.width ? spreadsheet::cell_to_string(grid, cells.at(i)) : std::string(), i));
    return names;
}

namespace {

// The grid rows of sheet rows [first, last] that exist in the grid, as a range of positions.
std::pair<size_t, size_t> grid_span(const CellGrid& grid, uint64_t first, uint64_t last) {
    const uint64_t o = grid.origin_row, h = grid.height();
    // These tests also protect the arithmetic below: last - o and h - 1 are unsigned and would
    // wrap if the rows ended above the grid or the grid were empty.
    if (h == 0 || last < o || first >= o + h || first > last) return {0, 0};
    const uint64_t b = first > o ? first - o : 0;
    // Positions are half-open. For a grid of 10 rows from sheet row 5, rows 3-8 give [0, 4) and
    // rows 12-20 give [7, 10).
    const uint64_t e = std::min<uint64_t>(last - o, h - 1) + 1;
    return {static_cast<size_t>(b), static_cast<size_t>(e)};
}

bool in_grid(const CellGrid& grid, uint64_t sheet_row) {
    // The first comparison must stay first, as the subtraction wraps for rows above the origin.
    return sheet_row >= grid.origin_row && sheet_row - grid.origin_row < grid.height();
}

using TableContext = spreadsheet::SheetCut;

// Chunks one table; false with the budget's failure once the text would pass it.
bool chunk_table(TableContext& cx, const TableInfo& t) {
    const CellGrid& g = cx.grid;
    // Reversed bounds have nothing to write and would make the width below wrap. Returning true
    // lets the remaining tables go on, since false is kept for the budget.
    if (t.start_col > t.end_col || t.start_row > t.end_row) return true;
    const uint64_t n64 = t.end_col - t.start_col + 1;
    const size_t n = static_cast<size_t>(n64);
    // The sheet row must lie in the grid. Callers either test in_grid first or take the row from
    // grid_span.
    auto slice = [&](uint64_t sheet_row) {
        return get_row_values(g, g.row(static_cast<size_t>(sheet_row - g.origin_row)), t.start_col, t.end_col);
    };
    std::vector<std::string> names;
    std::optional<uint64_t> header_row;
    if (t.from_table_part) {
        // The range of a table part starts at its header, even if that row lies outside the cells
        // that were read. Column names from the part are preferred to the cell text.
        header_row = t.start_row;
        if (!t.column_names.empty()) names = t.column_names;
        else if (in_grid(g, t.start_row)) names = build_headers_from_cells(g, slice(t.start_row), n);
    } else {
        if (!in_grid(g, t.start_row) || !in_grid(g, t.end_row)) return true;
        const auto [b, e] = grid_span(g, t.start_row, t.end_row);
        const auto& stored = g.stored_rows();
        // The first row with visible content decides. If it passes as a header it supplies the
        // names; if not, header_row stays empty and the row is written as data. Later rows are
        // never considered.
        for (auto it = std::lower_bound(stored.begin(), stored.end(), b); it != stored.end() && *it < e; ++it) {
            const SlicedRow s = get_row_values(g, g.row(*it), t.start_col, t.end_col);
            if (!spreadsheet::any_nonempty(s.visible())) continue;
            if (spreadsheet::header_verdict(s.visible())) {
                header_row = g.origin_row + uint64_t{*it};
                names = build_headers_from_cells(g, s, n);
            }
            break;
        }
    }
    // Brings the names to one per column, whatever the source gave: with n = 3, a single name "A"
    // becomes "A", "Column 2", "Column 3".
    if (names.size() > n) names.resize(n);
    while (names.size() < n) names.push_back(fmt::format("Column {}", names.size() + 1));
    const uint64_t names_total = spreadsheet::names_bytes(names);

    // The sheet rows to write, counted against the text budget before any is written.
    std::vector<uint64_t> wanted;
    uint64_t bound = 0;
    auto want = [&](uint64_t sheet_row) {
        // Counts an upper limit for the line plus its newline, and records the row in the same
        // step so that the two cannot drift apart.
        bound += spreadsheet::line_bound(g, names_total, n64, cx.include_headers, slice(sheet_row).visible()) + 1;
        wanted.push_back(sheet_row);
    };
    // Data starts below the header, or at the top of the table when there is none.
    const uint64_t data_first = header_row ? *header_row + 1 : t.start_row;
    if (data_first <= t.end_row) {
        const auto [b, e] = grid_span(g, data_first, t.end_row);
        if (cx.skip_empty_rows) {
            const auto& stored = g.stored_rows();
            for (auto it = std::lower_bound(stored.begin(), stored.end(), b); it != stored.end() && *it < e; ++it)
                if (spreadsheet::any_nonempty(slice(g.origin_row + uint64_t{*it}).visible()))
                    want(g.origin_row + uint64_t{*it});
        } else {
            // Blank rows inside the grid are written too, while rows of the table beyond the grid
            // are not, as grid_span has cut them off.
            for (size_t p = b; p < e; ++p) want(g.origin_row + uint64_t{p});
        }
    }
    // A table that has only a header would otherwise leave no trace, so its header row is written
    // as its one data row.
    if (wanted.empty() && header_row && in_grid(g, *header_row) && spreadsheet::any_nonempty(slice(*header_row).visible()))
        want(*header_row);
    if (wanted.empty()) return true;
    // Charged before row_line builds any text, so an oversized table fails without first using the
    // memory.
    if (!cx.budget.take(bound)) return false;
    std::vector<std::pair<uint64_t, std::string>> rows;
    rows.reserve(wanted.size());
    for (uint64_t r : wanted) rows.emplace_back(r, spreadsheet::row_line(g, names, slice(r), cx.include_headers, n));

    // Groups of whole rows within max_chunk_chars bytes.
    std::vector<std::pair<size_t, size_t>> groups;
    uint64_t len = 0;
    size_t begin = 0;
    // The 1 is the newline that joins a row to its group. With a limit of 10 and lines of 4, 5 and
    // 3 bytes, the first two fit exactly (4 + 1 + 5) and the third starts a new group. A line
    // longer than the limit is not broken: i > begin lets it stand as a group by itself.
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint64_t l = rows[i].second.size();
        if (i > begin && len + 1 + l > cx.max_chunk_chars) {
            groups.emplace_back(begin, i);
            begin = i;
            len = l;
        } else {
            len = i == begin ? l : len + 1 + l;
        }
    }
    // Closes the group still open. It holds at least one row, because an empty wanted list has
    // already returned.
    groups.emplace_back(begin, rows.size());
    // The header names are repeated in the metadata of each group, and the number of groups is
    // known only now, so this is a second charge.
    if (!cx.budget.take(groups.size() * names_total)) return false;
    const Json header_json = spreadsheet::names_json(names);
    for (size_t k = 0; k < groups.size(); ++k) {
        const auto [gb, ge] = groups[k];
        ChunkRecordInput rec;
        for (size_t i = gb; i < ge; ++i) {
            if (i > gb) rec.content += '\n';
            rec.content += rows[i].second;
        }
        rec.kind = RecordKind::TableRegion;
        Meta& m = rec.metadata = Meta::object();
        m.set(MetaKey::sheet_name, cx.sheet_name);
        m.set(MetaKey::sheet_index, static_cast<uint64_t>(cx.sheet_index));
        m.set(MetaKey::table_name, MetaValue(t.name ? Json(*t.name) : Json(nullptr)));
        m.set(MetaKey::is_named_table, t.is_named_table);
        m.set(MetaKey::header_row, MetaValue(header_json));
        // Sheet rows of the first and last line in this group, not of the whole table. When blank
        // rows were skipped, row_count can be smaller than the span between them.
        m.set(MetaKey::start_row, rows[gb].first);
        m.set(MetaKey::end_row, rows[ge - 1].first);
        m.set(MetaKey::start_col, t.start_col);
        m.set(MetaKey::end_col, t.end_col);
        m.set(MetaKey::row_count, static_cast<uint64_t>(ge - gb));
        m.set(MetaKey::col_count, n64);
        // The counter belongs to the sheet and not to the table, so numbering runs on from one
        // table to the next.
        m.set(MetaKey::chunk_index, cx.chunk_index++);
        m.set(MetaKey::is_split, groups.size() > 1);
        // Parts count from 0; a table that fits in one chunk has null here.
        m.set(MetaKey::split_part, MetaValue(groups.size() > 1 ? Json(static_cast<uint64_t>(k)) : Json(nullptr)));
        cx.out.push_back(std::move(rec));
    }
    return true;
}

}  // namespace

// For each sheet, takes the tables from its table parts, falls back to blocks of filled rows, and
// cuts each table into chunks. The package is opened once outside the callback, so all sheets
// share its archive and the cached content.xml.
Result<RecordList> build_table_chunks(std::string_view data, std::string_view ext, const SheetOptions& sheets,
                                            uint64_t max_chunk_chars, OutputBudget& budget) {
    const bool include_headers = sheets.include_headers, skip_empty_rows = sheets.skip_empty_rows;
    const std::vector<std::string>& sheet_names = sheets.sheet_names;
    Package package(data, ext);
    return spreadsheet::build_per_sheet(data, ext, sheet_names, [&](const std::string& name, size_t sheet_index,
                                                                      const CellGrid& g, RecordList& records)
                                                                      -> std::optional<ChunkError> {
        if (g.height() == 0) return std::nullopt;
        std::vector<TableInfo> tables;
        // OpenDocument files have no table parts; their ranges come in below and only lend names.
        // Data that does not open as a package goes straight to the filled blocks.
        if (ext != "ods" && package.open()) {
            auto paths =
                table_part_paths(package.archive(), package.parts(), name, sheet_index + 1, read_zip_entry);
            if (!paths) return std::move(paths).error();
            for (const std::string& path : *paths) {
                if (is_binary_part(path)) continue;
                auto part = read_zip_entry(package.archive(), path);
                if (!part) return std::move(part).error();
                if (!*part) continue;
                auto table = read_table_part(path, **part);
                if (!table) return std::move(table).error();
                if (*table) tables.push_back(std::move(**table));
            }
        }
        // Used only when no table part gave a table. Once a sheet has one, cells outside its
        // tables produce no chunks in this mode.
        if (tables.empty()) tables = build_heuristic_tables(spreadsheet::detect_contiguous_regions(g));
        if (ext == "ods" && package.open()) {
            auto content = package.content();
            if (!content) return std::move(content).error();
            if (*content) apply_ods_names(tables, spreadsheet::get_ods_named_ranges_for_sheet(**content, name));
        }
        // Declared inside the callback, so each sheet numbers its chunks from 0.
        uint64_t chunk_index = 0;
        TableContext cx{g, name, sheet_index, include_headers, skip_empty_rows, max_chunk_chars, budget, chunk_index,
                        records};
        for (const TableInfo& t : tables)
            if (!chunk_table(cx, t)) return spreadsheet::budget_failure(budget);
        return std::nullopt;
    });
}

}  // namespace table_region

}  // namespace brevora::spreadsheet
