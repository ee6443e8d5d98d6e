// OOXML workbooks (.xlsx, .xlsm, .xltx, .xltm): xl/workbook.xml and its relationships at open;
// styles and shared strings at the first sheet read; each sheet part streamed, never inflated whole.
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "platform/encoding/entities.h"
#include "formats/xlsx/reader/cell_ref.h"
#include "formats/xlsx/reader/number_format.h"
#include "platform/opc/rels.h"
#include "formats/xlsx/reader/workbook.h"
#include "formats/xlsx/reader/xml_text.h"

namespace brevora::xlsx::reader {

namespace {

const std::string kPrefix(error_prefix(Kind::Xlsx));

// Puts the workbook prefix before every message, so callers pass only the detail, usually starting
// with the part's path.
ReadError fail(std::string detail) { return ReadError{kPrefix + detail}; }

std::string decoded(std::string_view raw) { return entities::decode_attr_value(raw); }

// Takes the whole string or fails: "", "12 ", "+5" and 4294967296 are all refused. On "12x" it
// returns false although out already holds 12, so a caller that carries on after a failure must
// reset the value itself.
bool parse_u32(std::string_view s, uint32_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Trims and drops one leading plus because std::from_chars accepts neither blanks in front nor a
// plus sign, and it ignores the locale. A number out of range, such as 1e999, fails like any other
// text, and the cell is then kept as text.
bool parse_double(std::string_view s, double& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

using SheetEntry = SheetRef;

// An open workbook. open_ooxml fills the public fields, and list_sheets must run after the sheet
// elements are parsed because it copies their names. Each grid call then resolves the sheet's
// part, makes sure that styles and shared strings are loaded, and streams the part into a new
// grid.
class OoxmlWorkbook final : public Workbook {
public:
    Kind kind() const override { return Kind::Xlsx; }
    Expected<CellGrid, ReadError> grid(std::string_view name) override;

    // Declared before the archive that is opened on it, so it is destroyed after the archive; keep
    // this order.
    std::unique_ptr<Package> package;
    std::optional<PackageArchive> archive;
    std::vector<SheetEntry> sheets;
    Relationships rels;
    bool date1904 = false;

    void list_sheets() {
        for (const SheetEntry& s : sheets) names_.push_back(s.name);
    }

private:
    std::optional<ReadError> load_shared();
    Expected<CellGrid, ReadError> read_sheet(const std::string& part);

    // Set at the first attempt, whether it succeeds or not. A failure is kept in shared_error_ and
    // returned for each later sheet without reading the parts again.
    bool shared_loaded_ = false;
    std::optional<ReadError> shared_error_;
    // Shared ownership lets the builder of each sheet use the same table without copying it.
    std::shared_ptr<StringArena> strings_ = std::make_shared<StringArena>();
    // Indexed by a cell's s attribute; an index past the end means a plain number.
    std::vector<bool> date_styles_;  // per cellXfs index
};

// Workbook part: sheet elements (every one, hidden included) and the 1904 flag.
std::optional<ReadError> parse_workbook_part(std::string_view text, OoxmlWorkbook& wb) {
    // Elements and attributes are matched by local name, so the relationship id is found as "id"
    // whatever prefix the file binds, and "sheetId" is not mistaken for it. Sheets are kept in
    // document order.
    xml::Reader r(text);
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
        std::string_view local = xml::local_name(ev.name);
        if (local == "sheet") {
            SheetEntry s;
            for (const xml::Attribute& a : ev.attributes()) {
                if (!a.ok()) continue;
                std::string_view ln = xml::local_name(a.name);
                if (ln == "name") s.name = decoded(a.value);
                else if (ln == "id") s.rel_id = decoded(a.value);
            }
            wb.sheets.push_back(std::move(s));
        } else if (local == "workbookPr") {
            std::string_view v;
            if (attr_local(ev, "date1904", v)) wb.date1904 = v == "1" || v == "true";
        }
    }
    // The loop ends both at the end of input and on a parse error, so the error has to be asked
    // for afterwards. Otherwise a broken workbook part would pass as one with fewer sheets.
    if (const xml::Error* e = r.error()) return fail("xl/workbook.xml: " + e->describe());
    return std::nullopt;
}

std::optional<ReadError> OoxmlWorkbook::load_shared() {
    if (shared_loaded_) return shared_error_;
    // Set before the work starts, so the early error returns below are remembered as well.
    shared_loaded_ = true;
    // These usual paths hold when the relationships name no such part.
    std::string styles_path = "xl/styles.xml", strings_path = "xl/sharedStrings.xml";
    for (const auto& [id, rel] : rels) {
        // Comparing only the end of the type accepts both the transitional and the strict
        // relationship namespaces.
        if (ends_with(rel.type, "/styles")) styles_path = rel.target;
        else if (ends_with(rel.type, "/sharedStrings")) strings_path = rel.target;
    }
    // Styles: which cellXfs show dates. A missing or broken styles part shows none.
    {
        auto text = archive->read(styles_path);
        if (text) {
            // Formats and style entries are collected first and joined after the loop, so the
            // result does not depend on which comes first in the part.
            std::map<uint32_t, bool> custom;  // numFmtId -> shows a date
            std::vector<uint32_t> xf_formats;
            xml::Reader r(*text);
            xml::Event ev;
            // Non-zero while inside cellXfs. Entries in cellStyleXfs are also named xf, and
            // counting them would shift every index that cells refer to.
            size_t in_cell_xfs = 0;
            while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
                std::string_view local = xml::local_name(ev.name);
                if (ev.kind == xml::EventKind::Start && local == "cellXfs") in_cell_xfs = r.depth();
                else if (ev.kind == xml::EventKind::End && local == "cellXfs") in_cell_xfs = 0;
                if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
                if (local == "numFmt") {
                    uint32_t id = 0;
                    std::string_view raw_id, code;
                    if (attr_local(ev, "numFmtId", raw_id) && parse_u32(raw_id, id) && attr_local(ev, "formatCode", code))
                        custom[id] = is_date_format_code(decoded(code));
                } else if (local == "xf" && in_cell_xfs) {
                    uint32_t id = 0;
                    std::string_view raw_id;
                    // A missing or unreadable id becomes 0, which is not a date format. The entry
                    // is still pushed, since skipping it would give all later styles the wrong
                    // format.
                    if (!attr_local(ev, "numFmtId", raw_id) || !parse_u32(raw_id, id)) id = 0;
                    xf_formats.push_back(id);
                }
            }
            date_styles_.reserve(xf_formats.size());
            for (uint32_t id : xf_formats) {
                auto it = custom.find(id);
                // A custom definition wins over the built-in meaning of the same id. With formats
                // 0, 14 and a custom 164 of "0.00", the table is false, true, false, and a cell
                // with s="1" is a date.
                date_styles_.push_back(it != custom.end() ? it->second : is_builtin_date_format(id));
            }
        } else if (text.error().kind == zip::Error::Kind::Budget) {
            // Running out of the read budget is reported, unlike other failures to read this part,
            // which leave the workbook usable with its dates shown as numbers.
            shared_error_ = fail("xl/styles.xml: " + text.error().message);
            return shared_error_;
        }
    }
    // Shared strings, streamed: rich runs joined, phonetic runs skipped, "_xHHHH_" decoded.
    if (!archive->has(strings_path)) return std::nullopt;
    auto stream = archive->archive().open_entry(strings_path);
    if (!stream) {
        shared_error_ = fail(strings_path + ": " + stream.error().message);
        return shared_error_;
    }
    xml::Reader r(*stream);
    xml::Event ev;
    std::string cur;
    bool in_si = false;
    // Each holds the depth of the open element, or 0 when there is none. Text is collected only
    // while t_depth is set.
    size_t t_depth = 0, ph_depth = 0;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        std::string_view local;
        switch (ev.kind) {
            case xml::EventKind::Start:
                local = xml::local_name(ev.name);
                if (is_name(local, "si")) {
                    in_si = true;
                    cur.clear();
                } else if (is_name(local, "rPh") && !ph_depth) {
                    // No t opens for collection until this element closes, so runs "Ab" and "cd"
                    // with a phonetic run "x" give "Abcd".
                    ph_depth = r.depth();
                } else if (is_name(local, "t") && in_si && !ph_depth) {
                    t_depth = r.depth();
                }
                break;
            case xml::EventKind::End:
                local = xml::local_name(ev.name);
                if (is_name(local, "si") && in_si) {
                    in_si = false;
                    decode_x_escapes(cur);
                    make_valid_utf8(cur);
                    // Added even when empty, because cells refer to strings by their position in
                    // the table.
                    strings_->add(cur);
                } else if (is_name(local, "t") && t_depth && r.depth() + 1 == t_depth) {
                    t_depth = 0;
                } else if (is_name(local, "rPh") && ph_depth && r.depth() + 1 == ph_depth) {
                    ph_depth = 0;
                }
                break;
            case xml::EventKind::Empty:
                // An empty element sends no end event, so its entry is added here to keep later
                // indexes in step.
                if (xml::local_name(ev.name) == "si") strings_->add("");
                break;
            default:
                if (t_depth) append_event_text(ev, cur);
                break;
        }
    }
    if (const xml::Error* e = r.error()) {
        shared_error_ = fail(strings_path + ": " + e->describe());
        // Drops the strings read before the error, so no half-filled table remains.
        strings_ = std::make_shared<StringArena>();
    }
    return shared_error_;
}

// One cell being read: its place, attributes and the text of its value.
struct PendingCell {
    uint64_t row = 0;
    uint32_t col = 0;
    std::string type;
    uint32_t style = 0;
    // Tells a value element that is present but empty from one that is absent: the first can give
    // an empty text cell, the second gives no cell.
    bool has_v = false;
    bool has_is = false;
    std::string v;
    std::string is;

    // Empties the cell and keeps the strings' storage for the next one.
    void clear() {
        row = 0;
        col = 0;
        type.clear();
        style = 0;
        has_v = has_is = false;
        v.clear();
        is.clear();
    }
};

// Walks the sheet part once. start_cell places a cell and reads its attributes, the loop gathers
// its text, and finish_cell converts it by type and adds it to the builder. The first error ends
// the read and no partial grid is returned.
Expected<CellGrid, ReadError> OoxmlWorkbook::read_sheet(const std::string& part) {
    auto stream = archive->archive().open_entry(part);
    if (!stream) return fail(part + ": " + stream.error().message);
    GridBuilder builder(strings_, limits::XLSX_MAX_CELLS_PER_SHEET);
    xml::Reader r(*stream);
    xml::Event ev;
    bool root_seen = false;
    bool in_data = false;
    int64_t row = -1;       // current row (0-based), -1 before the first
    int64_t col = -1;       // last column used in the row
    bool in_cell = false;
    size_t v_depth = 0, is_t_depth = 0, ph_depth = 0;
    PendingCell cell;
    // Read once before the cells, so each index in this sheet is checked against the same bound.
    const size_t shared_count = strings_->size();

    auto finish_cell = [&]() -> std::optional<ReadError> {
        CellValue value;
        const std::string_view t = cell.type;  // compared with literals of known length
        if (t == "s") {
            if (!cell.has_v) return std::nullopt;
            uint32_t idx = 0;
            std::string_view v = cell.v;
            while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
            // With three strings in the table, indexes 0 to 2 pass and 3 ends the read with an
            // error. The index is stored rather than the text, so it must be valid here.
            if (!parse_u32(v, idx) || idx >= shared_count)
                return fail(fmt::format("{}: shared string index {} is out of range (the table holds {})", part,
                                        cell.v, shared_count));
            value.kind = CellKind::Text;
            value.shared = true;
            value.text = idx;
        } else if (t == "str" || t == "inlineStr") {
            // Inline text wins when both forms are present. The moved-from string is not used
            // again before clear() resets it for the next cell.
            std::string text = cell.has_is ? std::move(cell.is) : std::move(cell.v);
            if (!cell.has_is && !cell.has_v) return std::nullopt;
            // Only inline text has its escapes decoded here; text from a value element keeps them
            // as written. The UTF-8 step comes afterwards so that it sees the final bytes.
            if (cell.has_is) decode_x_escapes(text);
            make_valid_utf8(text);
            if (!builder.add_text(static_cast<uint32_t>(cell.row), cell.col, CellKind::Text, text))
                return fail(fmt::format("{}: sheet holds more than {} cells", part, builder.max_cells()));
            return std::nullopt;
        } else if (t == "b") {
            if (!cell.has_v) return std::nullopt;
            value = CellValue::boolean(cell.v == "1" || cell.v == "true");
        } else if (t == "e") {
            if (!cell.has_v) return std::nullopt;
            ErrorCode code;
            if (error_code_of(cell.v, code)) {
                value = CellValue::error_value(code);
            } else {
                // An error name that is not recognised is kept as ordinary text rather than lost.
                make_valid_utf8(cell.v);
                if (!builder.add_text(static_cast<uint32_t>(cell.row), cell.col, CellKind::Text, cell.v))
                    return fail(fmt::format("{}: sheet holds more than {} cells", part, builder.max_cells()));
                return std::nullopt;
            }
        } else if (t == "d") {
            if (!cell.has_v) return std::nullopt;
            make_valid_utf8(cell.v);
            if (!builder.add_text(static_cast<uint32_t>(cell.row), cell.col, CellKind::DateTimeIso, cell.v))
                return fail(fmt::format("{}: sheet holds more than {} cells", part, builder.max_cells()));
            return std::nullopt;
        } else {
            if (!cell.has_v) return std::nullopt;
            double d = 0;
            // A value that is no number is kept as text instead of failing the whole sheet.
            if (!parse_double(cell.v, d)) {
                make_valid_utf8(cell.v);
                if (!builder.add_text(static_cast<uint32_t>(cell.row), cell.col, CellKind::Text, cell.v))
                    return fail(fmt::format("{}: sheet holds more than {} cells", part, builder.max_cells()));
                return std::nullopt;
            }
            // A cell without an s attribute has style 0, so the first style entry decides for it.
            bool is_date = cell.style < date_styles_.size() && date_styles_[cell.style];
            value = is_date ? CellValue::date_time(d, date1904) : CellValue::number(d);
        }
        if (!builder.add(static_cast<uint32_t>(cell.row), cell.col, value))
            return fail(fmt::format("{}: sheet holds more than {} cells", part, builder.max_cells()));
        return std::nullopt;
    };

    auto start_cell = [&](const xml::Event& e) -> std::optional<ReadError> {
        cell.clear();
        bool placed = false;
        for (const xml::Attribute& a : e.attributes()) {
            if (!a.ok()) continue;
            if (is_name(a.name, "r")) {
                auto ref = parse_cell_ref(a.value);
                if (ref) {
                    // A reference outside the sheet fails the read, whereas one that cannot be
                    // parsed is ignored and the cell is placed by counting.
                    if (ref->second > MAX_SHEET_COL || ref->first > MAX_SHEET_ROW)
                        return fail(fmt::format("{}: cell {} lies beyond XFD1048576", part,
                                                std::string(a.value)));
                    cell.row = ref->first;
                    cell.col = ref->second;
                    placed = true;
                }
            } else if (is_name(a.name, "t")) {
                cell.type.assign(a.value);
            } else if (is_name(a.name, "s")) {
                // The reset matters because a failed parse may leave leading digits in the field.
                if (!parse_u32(a.value, cell.style)) cell.style = 0;
            }
        }
        // A cell without a usable reference goes right after the previous one: after C5 (column 2)
        // it gets column 3, and at the start of a row, where col is -1, it gets column 0.
        if (!placed) {
            if (row < 0) row = 0;
            cell.row = static_cast<uint64_t>(row);
            cell.col = static_cast<uint32_t>(col + 1);
            if (cell.col > MAX_SHEET_COL)
                return fail(fmt::format("{}: a cell of row {} lies beyond column XFD", part, cell.row + 1));
        }
        // The cell's own reference also moves the current row, so later cells and rows without a
        // number count on from it.
        row = static_cast<int64_t>(cell.row);
        col = cell.col;
        return std::nullopt;
    };

    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        switch (ev.kind) {
            case xml::EventKind::Start:
            case xml::EventKind::Empty: {
                std::string_view local = xml::local_name(ev.name);
                if (!root_seen) {
                    root_seen = true;
                    // The root is tested by local name, so a chart sheet or another part is
                    // refused before any cell is read.
                    if (local != "worksheet") return fail(fmt::format("{} is a {}, not a worksheet", part, std::string(local)));
                    break;
                }
                bool empty = ev.kind == xml::EventKind::Empty;
                if (is_name(local, "sheetData")) {
                    // An empty sheetData has no end event to clear the flag, so it must not set
                    // it.
                    in_data = !empty;
                } else if (!in_data) {
                    break;
                } else if (is_name(local, "row")) {
                    std::string_view rv;
                    uint64_t rn = 0;
                    // Requiring rn > 0 keeps the subtraction below from wrapping round. A missing,
                    // unreadable or zero number makes the row follow the previous one, the first
                    // becoming row 0.
                    if (attr_local(ev, "r", rv) && std::from_chars(rv.data(), rv.data() + rv.size(), rn).ec == std::errc() && rn > 0) {
                        if (rn - 1 > MAX_SHEET_ROW)
                            return fail(fmt::format("{}: row {} lies beyond row 1048576", part, rn));
                        row = static_cast<int64_t>(rn - 1);
                    } else {
                        ++row;
                        if (row > static_cast<int64_t>(MAX_SHEET_ROW))
                            return fail(fmt::format("{}: rows run beyond row 1048576", part));
                    }
                    col = -1;
                } else if (is_name(local, "c")) {
                    if (auto err = start_cell(ev)) return *err;
                    if (empty) {
                        // No end event follows an empty cell, so it is finished at once.
                        if (auto err = finish_cell()) return *err;
                    } else {
                        in_cell = true;
                    }
                } else if (in_cell && !empty) {
                    if (is_name(local, "v")) {
                        v_depth = r.depth();
                        // Only the value's own depth opens collection, so formula text beside it
                        // is never mixed into the value.
                        cell.has_v = true;
                    } else if (is_name(local, "is")) {
                        cell.has_is = true;
                    } else if (is_name(local, "rPh")) {
                        // Keeps the outermost phonetic run's depth, so a nested one cannot end the
                        // skipping early.
                        if (!ph_depth) ph_depth = r.depth();
                    } else if (is_name(local, "t") && cell.has_is && !ph_depth) {
                        is_t_depth = r.depth();
                    }
                } else if (in_cell && empty) {
                    if (is_name(local, "v")) cell.has_v = true;
                    else if (is_name(local, "is")) cell.has_is = true;
                }
                break;
            }
            case xml::EventKind::End: {
                std::string_view local = xml::local_name(ev.name);
                // For a value at depth 5 the reader reports 4 here, and adding one gives back the
                // 5 stored at its start.
                size_t d = r.depth() + 1;  // depth of the element just closed
                if (is_name(local, "sheetData")) in_data = false;
                else if (is_name(local, "c") && in_cell) {
                    in_cell = false;
                    // Cleared with the cell, so no collecting state can leak into the next one.
                    v_depth = is_t_depth = ph_depth = 0;
                    if (auto err = finish_cell()) return *err;
                } else if (v_depth == d && is_name(local, "v")) v_depth = 0;
                else if (is_t_depth == d && is_name(local, "t")) is_t_depth = 0;
                else if (ph_depth == d && is_name(local, "rPh")) ph_depth = 0;
                break;
            }
            default:
                if (v_depth) append_event_text(ev, cell.v);
                else if (is_t_depth) append_event_text(ev, cell.is);
                break;
        }
    }
    // A malformed part gives an error even when many cells were already read.
    if (const xml::Error* e = r.error()) return fail(part + ": " + e->describe());
    // A part cut between tags keeps the cells read so far.
    CellGrid grid;
    if (!builder.build(grid)) return fail(fmt::format("{}: sheet holds more than {} cells", part, builder.max_cells()));
    return grid;
}

Expected<CellGrid, ReadError> OoxmlWorkbook::grid(std::string_view name) {
    std::string why;
    const std::string* part = sheet_part(sheets, rels, name, why);
    if (!part) return fail(why);
    // Comes after the name is resolved, so an unknown sheet fails without loading the shared
    // parts.
    if (auto err = load_shared()) return *err;
    return read_sheet(*part);
}

}  // namespace

Expected<WorkbookPtr, ReadError> open_ooxml(Package package) {
    // Tested first because an encrypted workbook is a compound file rather than a ZIP, and would
    // otherwise be reported only as not being a ZIP package.
    if (auto enc = encrypted_package_error(package.bytes, Kind::Xlsx)) return *enc;
    auto wb = std::make_unique<OoxmlWorkbook>();
    // The package is moved to its final place before the archive is opened on it, so its address
    // does not change when the workbook pointer is handed on.
    wb->package = std::make_unique<Package>(std::move(package));
    auto arch = PackageArchive::open(*wb->package);
    if (!arch) return fail("not a ZIP package: " + arch.error());
    wb->archive.emplace(std::move(arch).value());
    auto main = wb->archive->read("xl/workbook.xml");
    if (!main) {
        if (main.error().kind == zip::Error::Kind::NotFound) return fail("the package has no xl/workbook.xml");
        return fail("xl/workbook.xml: " + main.error().message);
    }
    if (auto err = parse_workbook_part(*main, *wb)) return *err;
    auto rels = wb->archive->read("xl/_rels/workbook.xml.rels");
    // A missing relationships part is no error at this point: rels stays empty, and load_shared
    // falls back to its usual paths.
    if (rels) parse_rels(*rels, "xl", wb->rels);
    wb->list_sheets();
    return WorkbookPtr(std::move(wb));
}

}  // namespace brevora::xlsx::reader
