// OOXML workbooks: one worksheet part streamed into a cell grid, never inflated whole.
#include "formats/spreadsheet/reader/ooxml_parts.h"

namespace brevora::spreadsheet::reader::ooxml {

namespace {

// The value kinds of a cell's "t" attribute; anything else reads as a number.
enum class CellType : uint8_t { Number, Shared, String, Boolean, Error, Date };

CellType cell_type_of(std::string_view t) {
    if (is_name(t, "s")) return CellType::Shared;
    if (is_name(t, "str") || is_name(t, "inlineStr")) return CellType::String;
    if (is_name(t, "b")) return CellType::Boolean;
    if (is_name(t, "e")) return CellType::Error;
    if (is_name(t, "d")) return CellType::Date;
    return CellType::Number;
}

// A cell reference of one to three capital letters and one to seven digits within XFD1048576, as
// writers put it, read at once into what parse_cell_ref gives for it; false for any other.
inline bool plain_cell_ref(std::string_view s, uint64_t& row, uint32_t& col) {
    const size_t n = s.size();
    size_t i = 0;
    uint32_t letters = 0;
    for (; i < n && i < 3 && s[i] >= 'A' && s[i] <= 'Z'; ++i) letters = letters * 26 + static_cast<uint32_t>(s[i] - 'A' + 1);
    uint64_t number = 0;
    if (i == 0 || letters - 1 > MAX_SHEET_COL || !plain_digits<7>(s.substr(i), number) || number > MAX_SHEET_ROW + 1)
        return false;
    row = number == 0 ? 0 : number - 1;
    col = letters - 1;
    return true;
}

// What a cell's start tag sets besides its place (SheetWalker::cell_attribute reads them). The
// tags of one column mostly repeat, so the whole-element reader keeps these per column with the
// bytes that set them: a new attribute is a field here and a branch there, nowhere else.
struct CellAttrs {
    CellType type = CellType::Number;
    uint32_t style = 0;
};

// One cell being read, by the events or by the whole-element reader alike: its place, its
// attributes, and which of <v> and <is> it holds. The events collect the texts of those in `v`
// and `is`; the whole-element reader finds them in place. SheetWalker::store_cell stores either.
struct PendingCell {
    uint64_t row = 0;
    uint32_t col = 0;
    CellAttrs attrs;
    bool has_v = false;
    bool has_is = false;
    std::string v;
    std::string is;

    // Empties the cell and keeps the strings' storage for the next one.
    void clear() {
        row = 0;
        col = 0;
        attrs = CellAttrs{};
        has_v = has_is = false;
        v.clear();
        is.clear();
    }
};

// Reads one worksheet part's events into a grid: the rows and cells inside sheetData, each cell's
// value from the text of its <v> or from the <t> runs of its inline string (phonetic runs skipped).
// A cell without an "r" follows the one before it; a row without one follows the row before it.
//
// A sheet part is read at three depths, each a fallback for the one before: `element` reads the
// cells and row tags most writers write whole from their bytes, MarkupScanner's events read the
// rest, and xml::Reader's events (the same walker) read a part the scanner finds anything unusual
// in. A plain sheet's call costs 1.4 times as much without `element` and 1.7 times with
// xml::Reader alone, so all three stay; what a cell is they share: `element` and the events fill
// one PendingCell (its CellAttrs set by `cell_attribute`, its string runs followed by StringRuns)
// and `store_cell` stores it. A shape `element` does not know is left to the events, so a new
// element inside a cell needs only them.
class SheetWalker {
public:
    SheetWalker(const std::string& part, std::shared_ptr<StringArena> strings, const std::vector<DateShown>& date_styles,
                bool date1904, const OutputBudget& text_budget)
        : part_(part), shared_count_(strings->size()), builder_(std::move(strings), limits::XLSX_MAX_CELLS_PER_SHEET),
          date_styles_(date_styles), date1904_(date1904), text_budget_(text_budget) {}

    // Reads the part through the general reader.
    Result<CellGrid> walk(xml::Reader& r);
    // The grid once a MarkupScanner run is over, or the error that stopped it.
    Result<CellGrid> finish();

    // The MarkupScanner walker's side: false once the sheet failed. Worksheet names and values are
    // a few bytes ("c", "v", "A1"): the scanner looks at them byte by byte first.
    static constexpr ptrdiff_t SCALAR_BYTES = 8;
    template <class Attrs>
    bool open(std::string_view qname, const Attrs& attrs, bool empty, size_t depth) {
        return kept(open_tag(xml::local_name(qname), attrs, empty, depth));
    }
    bool close(std::string_view qname, size_t depth) { return kept(close_tag(xml::local_name(qname), depth + 1)); }
    // False once the sheet's text (its cells' and the open one's) passes the text budget.
    bool text(const xml::Event& ev) {
        if (v_depth_) append_event_text(ev, cell_.v);
        else if (runs_.in_run()) append_event_text(ev, cell_.is);
        else return true;
        if (text_held_ + cell_.v.size() + cell_.is.size() <= text_budget_.limit()) return true;
        error_ = over_budget(part_, text_budget_);
        over_text_budget_ = true;
        return false;
    }
    bool over_text_budget() const { return over_text_budget_; }
    void expect_cells(size_t cells) { builder_.reserve(cells); }
    // A cell of the shapes most writers use, or a row's start tag, read at once; their events
    // would give the same.
    ptrdiff_t element(const char* p, const char* e, size_t room, size_t& left_open);

private:
    template <class Attrs>
    std::optional<ChunkError> open_tag(std::string_view local, const Attrs& attrs, bool empty, size_t depth);
    std::optional<ChunkError> close_tag(std::string_view local, size_t depth);
    template <class Attrs>
    std::optional<ChunkError> start_row(const Attrs& attrs);
    template <class Attrs>
    std::optional<ChunkError> start_cell(const Attrs& attrs);
    std::optional<ChunkError> cell_attribute(std::string_view name, std::string_view value, bool& placed);
    // False when `err` holds an error, which becomes the walk's (the call is per tag: an empty one
    // is not copied).
    bool kept(std::optional<ChunkError>&& err) {
        if (!err) return true;
        error_ = std::move(err);
        return false;
    }
    std::optional<ChunkError> place_cell(bool placed);
    void open_in_cell(std::string_view local, bool empty, size_t depth);
    std::optional<ChunkError> store_cell(std::string_view v, std::string_view is);
    std::optional<ChunkError> finish_value(std::string_view v);
    std::optional<ChunkError> add(const CellValue& value);
    std::optional<ChunkError> add_text(CellKind kind, std::string_view text);
    ChunkError too_many() const { return fail(fmt::format("{}: sheet holds more than {} cells", part_, builder_.max_cells())); }

    const std::string& part_;
    const size_t shared_count_;
    GridBuilder builder_;
    const std::vector<DateShown>& date_styles_;  // per cellXfs index: shows a date
    const bool date1904_;
    const OutputBudget text_budget_;
    uint64_t text_held_ = 0;
    bool over_text_budget_ = false;

    bool root_seen_ = false;
    bool in_data_ = false;
    int64_t row_ = -1;  // current row (0-based), -1 before the first
    int64_t col_ = -1;  // last column used in the row
    bool in_cell_ = false;
    size_t v_depth_ = 0;  // depth of the open <v>
    StringRuns runs_;     // of the inline string
    PendingCell cell_;
    std::optional<ChunkError> error_;

    // Writers repeat a row's start tag but for its number, and a column's cell tags but for their
    // place: the bytes after the leading "r" attribute (up to and including the tag's end), once
    // read plain, are kept with what they set, and the next tag that has the same bytes there
    // takes that at once. A cell's kept bytes hold no other "r" (they set its type and style only).
    struct CellTail {
        std::string bytes;
        CellAttrs attrs;
    };
    static constexpr size_t CELL_TAILS = 16;  // by column, wrapping
    // Longer ones are read each time: what is kept stays a few kilobytes, whatever the tags.
    static constexpr size_t KEPT_TAIL_BYTES = 256;
    std::string row_tail_;
    std::array<CellTail, CELL_TAILS> cell_tails_;
};

Result<CellGrid> SheetWalker::walk(xml::Reader& r) {
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        switch (ev.kind) {
            case xml::EventKind::Start:
            case xml::EventKind::Empty:
                if (!open(ev.name, ev.attributes(), ev.kind == xml::EventKind::Empty, r.depth())) return *error_;
                break;
            case xml::EventKind::End:
                if (!close(ev.name, r.depth())) return *error_;
                break;
            default:
                if (!text(ev)) return *error_;
                break;
        }
    }
    if (const xml::Error* e = r.error()) return fail(part_ + ": " + e->describe());
    return finish();
}

Result<CellGrid> SheetWalker::finish() {
    if (error_) return *error_;
    // A part cut between tags keeps the cells read so far.
    CellGrid grid;
    if (!builder_.build(grid)) return too_many();
    return grid;
}

// One attribute from `q` (at the space before it) as the scanner reads it when it is
// double-quoted after a single space; gives the byte after its closing quote, or null for any
// other or one cut at `e`.
inline const char* plain_attribute(const char* q, const char* e, xml::Attribute& attr) {
    const char* a = ++q;
    q = MarkupScanner::short_name_end(q, e);
    if (q == a || e - q < 2 || q[0] != '=' || q[1] != '"') return nullptr;
    const char* v = q + 2;
    const char* close = byte_at(v, e, '"');
    if (!close) return nullptr;
    attr.name = std::string_view(a, static_cast<size_t>(q - a));
    attr.value = std::string_view(v, static_cast<size_t>(close - v));
    return close + 1;
}

// The attributes of a start tag from `q` (just past its name) as the scanner reads them, when they
// are double-quoted after single spaces: `each(attribute)` is called on each, false stops it.
// Gives the tag's end ('>', or '/' of "/>"), or null for any other tag or one cut at `e`.
template <class Each>
const char* plain_attributes(const char* q, const char* e, Each each) {
    for (;;) {
        if (q == e) return nullptr;
        if (*q == '>') return q;
        if (*q == '/') return e - q >= 2 && q[1] == '>' ? q : nullptr;
        if (*q != ' ') return nullptr;
        xml::Attribute attr;
        q = plain_attribute(q, e, attr);
        if (!q || !each(attr)) return nullptr;
    }
}

// The tag's end ('>', or '/' of "/>") when the bytes from `q` are `kept` (a tag's bytes from
// after an attribute to its end, read plain before), else null.
inline const char* kept_tail(const char* q, const char* e, const std::string& kept) {
    const size_t n = kept.size();
    if (n == 0 || static_cast<size_t>(e - q) < n || !MarkupScanner::same_bytes(q, kept.data(), n)) return nullptr;
    const char* end = q + n - 1;
    return end[-1] == '/' ? end - 1 : end;  // before '>' only a closing quote or the '/' of "/>"
}

// The bytes from `q` to past the tag's end `end`.
inline std::string_view tail_bytes(const char* q, const char* end) {
    return std::string_view(q, static_cast<size_t>(end - q) + (*end == '>' ? 1 : 2));
}

// Shapes read here: <c a="..."/>, <c a="..."></c>, <c a="..."><v>text</v></c> (also <v/>) and
// <c a="..."><is><t>text</t></is></c>, attributes double-quoted after single spaces, text without
// references; and the start tag of a row with such attributes. Anything else, or an element cut
// by the end of the bytes in hand, is left to the events. Cells and rows outside sheetData, or
// inside an open cell, too.
ptrdiff_t SheetWalker::element(const char* p, const char* e, size_t room, size_t& left_open) {
    if (!in_data_ || in_cell_ || e - p < 5) return 0;
    if (p[1] == 'r' && p[2] == 'o' && p[3] == 'w' && (p[4] == ' ' || p[4] == '>' || p[4] == '/')) {
        // Only the first attribute named r counts, as for the events: "r" or a prefixed ":r".
        std::array<xml::Attribute, 1> r;
        size_t found = 0;
        const char* q = p + 4;
        while (!found && q != e && *q == ' ') {
            q = plain_attribute(q, e, r[0]);
            if (!q) return 0;
            const std::string_view name = r[0].name;
            if (name.back() == 'r' && (name.size() == 1 || name[name.size() - 2] == ':')) found = 1;
        }
        // The rest of the tag: the last row's when its bytes are the same.
        const char* rest = q;
        q = found ? kept_tail(rest, e, row_tail_) : nullptr;
        if (!q) {
            q = plain_attributes(rest, e, [](const xml::Attribute&) { return true; });
            if (q && found && tail_bytes(rest, q).size() <= KEPT_TAIL_BYTES) row_tail_.assign(tail_bytes(rest, q));
        }
        if (!q || (*q == '>' && room < 1)) return 0;
        if (!kept(start_row(std::span<const xml::Attribute>(r.data(), found)))) return -1;
        if (*q == '>') left_open = 3;
        return (*q == '>' ? q + 1 : q + 2) - p;
    }
    if (p[1] != 'c' || (p[2] != ' ' && p[2] != '>' && p[2] != '/')) return 0;
    // The attributes are taken as they are read; what they set is the pending cell's, which the
    // events start again from should the element be left to them. The first failing one is kept
    // for an element read here.
    cell_.clear();
    bool placed = false;
    std::optional<ChunkError> failed;
    const char* q = nullptr;
    // A plain reference first: the rest of the tag may be the one its column's last cell had.
    if (xml::Attribute r; p[2] == ' ' && p[3] == 'r' && p[4] == '=') {
        const char* rest = plain_attribute(p + 2, e, r);
        if (rest && is_name(r.name, "r") && plain_cell_ref(r.value, cell_.row, cell_.col)) {
            placed = true;
            CellTail& kept = cell_tails_[cell_.col % CELL_TAILS];
            if ((q = kept_tail(rest, e, kept.bytes))) {
                cell_.attrs = kept.attrs;
            } else {
                bool other_r = false;
                q = plain_attributes(rest, e, [&](const xml::Attribute& a) {
                    other_r = other_r || is_name(a.name, "r");
                    if (!failed)
                        if (auto err = cell_attribute(a.name, a.value, placed)) failed = std::move(err);
                    return true;
                });
                if (q && !other_r && !failed && tail_bytes(rest, q).size() <= KEPT_TAIL_BYTES) {
                    kept.bytes.assign(tail_bytes(rest, q));
                    kept.attrs = cell_.attrs;
                }
            }
        }
    }
    if (!q) {
        cell_.clear();
        placed = false;
        failed.reset();
        q = plain_attributes(p + 2, e, [&](const xml::Attribute& a) {
            if (!failed)
                if (auto err = cell_attribute(a.name, a.value, placed)) failed = std::move(err);
            return true;
        });
    }
    if (!q) return 0;
    const bool empty = *q == '/';
    q += empty ? 2 : 1;  // past the tag's end
    std::string_view text;
    if (!empty) {
        if (room < 1) return 0;
        if (take(q, e, "<v>")) {
            if (room < 2 || !plain_text(q, e, text) || !take(q, e, "</v></c>")) return 0;
            cell_.has_v = true;
        } else if (take(q, e, "<v/></c>")) {
            cell_.has_v = true;
        } else if (take(q, e, "<is>")) {
            if (room < 3 || !plain_run(q, e, "</is></c>", text)) return 0;
            cell_.has_is = true;
        } else if (!take(q, e, "</c>")) {
            return 0;
        }
    }
    if (!kept(failed ? std::move(failed) : place_cell(placed))) return -1;
    if (text_held_ + text.size() > text_budget_.limit()) {
        error_ = over_budget(part_, text_budget_);
        over_text_budget_ = true;
        return -1;
    }
    // The text is stored from where it lies.
    return kept(cell_.has_is ? store_cell({}, text) : store_cell(text, {})) ? q - p : -1;
}

// A Start or Empty tag; `depth` is the reader's depth after it.
template <class Attrs>
std::optional<ChunkError> SheetWalker::open_tag(std::string_view local, const Attrs& attrs, bool empty, size_t depth) {
    if (!root_seen_) {
        root_seen_ = true;
        if (local != "worksheet") return fail(fmt::format("{} is a {}, not a worksheet", part_, std::string(local)));
        return std::nullopt;
    }
    if (is_name(local, "sheetData")) {
        in_data_ = !empty;
        return std::nullopt;
    }
    if (!in_data_) return std::nullopt;
    if (is_name(local, "row")) return start_row(attrs);
    if (is_name(local, "c")) {
        if (auto err = start_cell(attrs)) return err;
        if (empty) return store_cell(cell_.v, cell_.is);
        in_cell_ = true;
        return std::nullopt;
    }
    if (in_cell_) open_in_cell(local, empty, depth);
    return std::nullopt;
}

// An end tag closing the element at `depth`.
std::optional<ChunkError> SheetWalker::close_tag(std::string_view local, size_t depth) {
    if (is_name(local, "sheetData")) {
        in_data_ = false;
    } else if (is_name(local, "c") && in_cell_) {
        in_cell_ = false;
        v_depth_ = 0;
        runs_.reset();
        return store_cell(cell_.v, cell_.is);
    } else if (v_depth_ == depth && is_name(local, "v")) {
        v_depth_ = 0;
    } else {
        runs_.close(local, depth);
    }
    return std::nullopt;
}

template <class Attrs>
std::optional<ChunkError> SheetWalker::start_row(const Attrs& attrs) {
    auto rv = xml::attribute_value(attrs, "r");
    uint64_t rn = 0;
    // Mostly a few digits and nothing else, read at once; any other value by its leading digits.
    const bool number = rv && (plain_digits<9>(*rv, rn) ||
                               std::from_chars(rv->data(), rv->data() + rv->size(), rn).ec == std::errc());
    if (number && rn > 0) {
        if (rn - 1 > MAX_SHEET_ROW) return fail(fmt::format("{}: row {} lies beyond row 1048576", part_, rn));
        row_ = static_cast<int64_t>(rn - 1);
    } else {
        ++row_;
        if (row_ > static_cast<int64_t>(MAX_SHEET_ROW)) return fail(fmt::format("{}: rows run beyond row 1048576", part_));
    }
    col_ = -1;
    return std::nullopt;
}

template <class Attrs>
std::optional<ChunkError> SheetWalker::start_cell(const Attrs& attrs) {
    cell_.clear();
    bool placed = false;
    for (const xml::Attribute& a : attrs)
        if (a.ok())
            if (auto err = cell_attribute(a.name, a.value, placed)) return err;
    return place_cell(placed);
}

// One attribute of the cell being started: its place ("r"), type ("t") or style ("s").
std::optional<ChunkError> SheetWalker::cell_attribute(std::string_view name, std::string_view value, bool& placed) {
    if (is_name(name, "r")) {
        if (plain_cell_ref(value, cell_.row, cell_.col)) {
            placed = true;
            return std::nullopt;
        }
        auto ref = parse_cell_ref(value);
        if (ref) {
            if (ref->second > MAX_SHEET_COL || ref->first > MAX_SHEET_ROW)
                return fail(fmt::format("{}: cell {} lies beyond XFD1048576", part_, std::string(value)));
            cell_.row = ref->first;
            cell_.col = ref->second;
            placed = true;
        }
    } else if (is_name(name, "t")) {
        cell_.attrs.type = cell_type_of(value);
    } else if (is_name(name, "s")) {
        if (!parse_u32(value, cell_.attrs.style)) cell_.attrs.style = 0;
    }
    return std::nullopt;
}

// The started cell's place: its own, or the one after the cell before it.
std::optional<ChunkError> SheetWalker::place_cell(bool placed) {
    if (!placed) {
        if (row_ < 0) row_ = 0;
        cell_.row = static_cast<uint64_t>(row_);
        cell_.col = static_cast<uint32_t>(col_ + 1);
        if (cell_.col > MAX_SHEET_COL)
            return fail(fmt::format("{}: a cell of row {} lies beyond column XFD", part_, cell_.row + 1));
    }
    row_ = static_cast<int64_t>(cell_.row);
    col_ = cell_.col;
    return std::nullopt;
}

// An element inside an open cell: its value, its inline string and that string's runs.
void SheetWalker::open_in_cell(std::string_view local, bool empty, size_t depth) {
    if (empty) {
        if (is_name(local, "v")) cell_.has_v = true;
        else if (is_name(local, "is")) cell_.has_is = true;
        return;
    }
    if (is_name(local, "v")) {
        v_depth_ = depth;
        cell_.has_v = true;
    } else if (is_name(local, "is")) {
        cell_.has_is = true;
    } else {
        runs_.open(local, depth, cell_.has_is);
    }
}

std::optional<ChunkError> SheetWalker::add(const CellValue& value) {
    if (!builder_.add(static_cast<uint32_t>(cell_.row), cell_.col, value)) return too_many();
    return std::nullopt;
}

std::optional<ChunkError> SheetWalker::add_text(CellKind kind, std::string_view text) {
    std::string mended;
    if (!encoding::is_valid_utf8(text)) text = mended = encoding::decode_utf8_lossy(text);
    text_held_ += text.size();
    if (!builder_.add_text(static_cast<uint32_t>(cell_.row), cell_.col, kind, text)) return too_many();
    return std::nullopt;
}

// Stores the read cell's value from the text of its <v>, `v`, or of its inline string, `is`
// (escapes not yet decoded); a cell without one stays empty.
std::optional<ChunkError> SheetWalker::store_cell(std::string_view v, std::string_view is) {
    if (cell_.attrs.type == CellType::String) {
        if (cell_.has_is) {
            if (is.find("_x") != std::string_view::npos) {  // what an escape starts with
                if (is.data() != cell_.is.data()) cell_.is.assign(is);
                decode_x_escapes(cell_.is);
                is = cell_.is;
            }
            return add_text(CellKind::Text, is);
        }
        return cell_.has_v ? add_text(CellKind::Text, v) : std::nullopt;
    }
    return cell_.has_v ? finish_value(v) : std::nullopt;
}

// Stores the value `v` of a cell of any type but String.
std::optional<ChunkError> SheetWalker::finish_value(std::string_view v) {
    switch (cell_.attrs.type) {
        case CellType::Shared: {
            uint32_t idx = 0;
            std::string_view digits = v;
            while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
            while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
            // An empty index names no string: the cell stays empty, as other readers leave it.
            if (digits.empty()) return std::nullopt;
            if (!parse_u32(digits, idx) || idx >= shared_count_)
                return fail(fmt::format("{}: shared string index {} is out of range (the table holds {})", part_,
                                        v, shared_count_));
            return add(CellValue::shared_text(idx));
        }
        case CellType::Boolean: return add(CellValue::boolean(v == "1" || v == "true"));
        case CellType::Error: {
            ErrorCode code;
            if (error_code_of(v, code)) return add(CellValue::error_value(code));
            return add_text(CellKind::Text, v);
        }
        case CellType::Date: return add_text(CellKind::DateTimeIso, v);
        case CellType::String:
        case CellType::Number: break;
    }
    double d = 0;
    if (!parse_double(v, d)) return add_text(CellKind::Text, v);
    const DateShown shown = cell_.attrs.style < date_styles_.size() ? date_styles_[cell_.attrs.style] : DateShown::No;
    if (shown == DateShown::No) return add(CellValue::number(d));
    return add(CellValue::date_time(d, date1904_, shown));
}

}  // namespace

Result<CellGrid> OoxmlWorkbook::read_sheet(const std::string& part) {
    zip::DecompressionBudget& inflated = package->budget_ref();
    const zip::DecompressionBudget before = inflated;
    const OutputBudget budget = text_budget(*package);
    const uint64_t left = room();
    // A part that declares more than the decompression budget has left cannot be read whole (a
    // size that lies fails the read at its end): refused before anything of it is inflated.
    if (auto index = archive->archive().find(part); index && archive->archive().info(*index).size > left)
        return too_much_text(part, left);
    {
        auto stream = archive->archive().open_entry(part);
        if (!stream) return fail(part + ": " + stream.error().message);
        SheetWalker walker(part, strings_, date_styles_, date1904, budget);
        // A cell takes some tens of bytes of the part: room for its cells from the recorded size,
        // a hint only (the builder bounds what it reserves).
        if (auto index = archive->archive().find(part))
            walker.expect_cells(static_cast<size_t>(std::min<uint64_t>(archive->archive().info(*index).size / 32, SIZE_MAX)));
        MarkupScanner scanner(*stream);
        if (scanner.run(walker) != Scan::Unsure) {
            if (walker.over_text_budget()) return too_much_text(part, left);
            return walker.finish();
        }
    }
    // The part is read again from its start by the general reader; what the first try inflated
    // does not count twice.
    inflated = before;
    auto stream = archive->archive().open_entry(part);
    if (!stream) return fail(part + ": " + stream.error().message);
    TokenCap capped(*stream, budget);
    xml::Reader r(capped);
    capped.watch(r);
    SheetWalker walker(part, strings_, date_styles_, date1904, budget);
    auto grid = walker.walk(r);
    if (capped.tripped() || walker.over_text_budget()) return too_much_text(part, left);
    if (inflated.spent()) return fail(part + ": " + inflated.exceeded_message());
    return grid;
}

}  // namespace brevora::spreadsheet::reader::ooxml
