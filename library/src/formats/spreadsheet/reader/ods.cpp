// OpenDocument spreadsheets (.ods, .ots): content.xml is streamed once, at open, into one grid per
// table; a table that fails (cell cap, damaged XML inside it) keeps its place and fails its read.
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "codecs/xml_reader.h"
#include "formats/odf/odf.h"
#include "formats/spreadsheet/reader/markup_scanner.h"
#include "formats/spreadsheet/reader/number_format.h"
#include "formats/spreadsheet/reader/workbook.h"
#include "formats/spreadsheet/reader/xml_text.h"

namespace brevora::spreadsheet::reader {

namespace {

const std::string ODS_PREFIX(error_prefix(Kind::Ods));
ChunkError ods_fail(std::string detail) { return ChunkError{ODS_PREFIX + detail}; }

constexpr std::string_view SPREADSHEET_TYPE = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view TEMPLATE_TYPE = "application/vnd.oasis.opendocument.spreadsheet-template";

class OdsWorkbook final : public Workbook {
public:
    Kind kind() const override { return Kind::Ods; }
    Result<CellGrid> grid(std::string_view name) override {
        for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) {
                if (!grids[i]) return grids[i].error();
                return grids[i].value();  // a copy sharing the cells: a sheet may be read twice
            }
        return ods_fail(fmt::format("no sheet named '{}'", std::string(name)));
    }
    void add(std::string name, Result<CellGrid> g) {
        names_.push_back(std::move(name));
        grids.push_back(std::move(g));
    }
    std::vector<Result<CellGrid>> grids;
};

uint64_t repeat_value(std::string_view raw, uint64_t clamp) {
    uint64_t n = 0;
    auto r = std::from_chars(raw.data(), raw.data() + raw.size(), n);
    if (r.ec == std::errc::result_out_of_range) return clamp;
    if (r.ec != std::errc() || n == 0) return 1;
    return n < clamp ? n : clamp;
}

template <class Attrs>
uint64_t repeat_of(const Attrs& attrs, std::string_view local, uint64_t clamp) {
    auto raw = xml::attribute_value(attrs, local);
    return raw ? repeat_value(*raw, clamp) : 1;
}

// Plain decimals ("-?d+(.d+)?") of at most 15 digits: the digits as an integer are exact, and
// so is ten to at most 15, so one division rounds once, correctly, to what from_chars gives.
bool parse_plain_decimal(std::string_view s, double& out) {
    static constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = s[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    uint64_t m = 0;
    size_t digits = 0, whole = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return false;
            m = m * 10 + static_cast<uint64_t>(c - '0');
        } else if (c == '.' && !point) {
            point = true;
            whole = digits;
        } else {
            return false;
        }
    }
    if (!point) whole = digits;
    if (whole == 0 || (point && digits == whole)) return false;
    const double v = static_cast<double>(m) / POW10[digits - whole];
    out = negative ? -v : v;
    return true;
}

bool parse_double(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    if (parse_plain_decimal(s, out)) return true;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// office:value-type, as far as a cell's value depends on it.
enum class ValueType : uint8_t { Other, Number, Date, Time, Boolean, String };

ValueType value_type_of(std::string_view t) {
    if (is_name(t, "float") || is_name(t, "percentage") || is_name(t, "currency")) return ValueType::Number;
    if (is_name(t, "date")) return ValueType::Date;
    if (is_name(t, "time")) return ValueType::Time;
    if (is_name(t, "boolean")) return ValueType::Boolean;
    if (is_name(t, "string")) return ValueType::String;
    return ValueType::Other;
}

// A date-time value in the workbook form, a space between date and time ("2010-10-10 10:10:10").
std::string iso_date_time_text(std::string_view raw) {
    std::string out(raw);
    const size_t t = out.find('T');
    if (t != std::string::npos && t + 1 < out.size() && out[t + 1] >= '0' && out[t + 1] <= '9') out[t] = ' ';
    return out;
}

// A time value (an ISO 8601 duration, "PT255H10M10S") as elapsed hours, "255:10:10": days count
// 24 hours, a fraction of a second is kept in milliseconds. Years and months have no fixed length:
// a duration holding them, or a text that is no duration, stays as written.
std::string iso_duration_text(std::string_view raw) {
    // Bounds each number, and the sum, so that no part or sum can wrap.
    constexpr uint64_t MAX_PART = 1000000000;
    constexpr uint64_t MAX_MS = uint64_t{1} << 62;
    std::string_view s = raw;
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s.front() != 'P') return std::string(raw);
    s.remove_prefix(1);
    bool in_time = false, any = false;
    uint64_t ms = 0;
    while (!s.empty()) {
        if (s.front() == 'T' && !in_time) {
            in_time = true;
            s.remove_prefix(1);
            continue;
        }
        uint64_t whole = 0;
        size_t i = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
            if (whole > MAX_PART) return std::string(raw);
        }
        if (i == 0) return std::string(raw);
        double fraction = 0;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
            double scale = 0.1;
            for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) fraction += (s[i] - '0') * scale;
        }
        if (i >= s.size()) return std::string(raw);
        uint64_t unit = 0;
        switch (s[i]) {
            case 'D': unit = in_time ? 0 : 86400000; break;
            case 'H': unit = in_time ? 3600000 : 0; break;
            case 'M': unit = in_time ? 60000 : 0; break;
            case 'S': unit = in_time ? 1000 : 0; break;
            default: break;
        }
        const bool zero = whole == 0 && fraction == 0;
        if (unit == 0 && !(zero && (s[i] == 'Y' || s[i] == 'M'))) return std::string(raw);
        ms += whole * unit + static_cast<uint64_t>(std::llround(fraction * static_cast<double>(unit)));
        if (ms > MAX_MS) return std::string(raw);
        any = true;
        s.remove_prefix(i + 1);
    }
    if (!any) return std::string(raw);
    std::string out = negative && ms ? "-" : "";
    append_clock(ms, out);
    return out;
}

// The cell being read. Its value attribute is taken apart while its tag is at hand: a number
// parsed, a date or time kept as its text in the workbook form, a boolean decided.
struct OdsCell {
    uint64_t repeat = 1;
    ValueType type = ValueType::Other;
    bool is_error = false;    // calcext:value-type="error"
    bool has_value = false;   // office:value / date-value / time-value / boolean-value, not empty
    bool number_ok = false;   // Number: the value parsed
    bool boolean = false;     // Boolean: the value is "true" or "1"
    double number = 0;
    std::string value;        // Date, Time: the value as stored
    bool has_string_value = false;
    std::string string_value;
    std::string text;         // text:p paragraphs joined by "\n"
    size_t paragraphs = 0;

    // Empties the cell and keeps the strings' storage for the next one.
    void clear() {
        repeat = 1;
        type = ValueType::Other;
        is_error = false;
        has_value = number_ok = boolean = false;
        value.clear();
        has_string_value = false;
        string_value.clear();
        text.clear();
        paragraphs = 0;
    }
    // Settles the value from the last value attribute's raw text, once the type is known.
    void take_value(std::string_view raw) {
        has_value = !raw.empty();
        switch (type) {
            case ValueType::Number: number_ok = parse_double(raw, number); break;
            case ValueType::Date: value = iso_date_time_text(raw); break;
            case ValueType::Time: value = iso_duration_text(raw); break;
            case ValueType::Boolean: boolean = raw == "true" || raw == "1"; break;
            default: break;
        }
    }
};

// A non-empty cell of the row being read, before the row's repeat is applied. A text kind's
// text is in the row's text buffer.
struct RowCell {
    uint32_t col;
    uint64_t repeat;
    CellValue value;
    size_t text_at = 0;
    size_t text_size = 0;
};

// Builds the value of a finished cell, a text kind's text appended to `texts`; false for an
// empty cell.
bool cell_value(OdsCell& c, RowCell& out, std::string& texts) {
    auto text_cell = [&](CellKind kind, std::string_view t) {
        out.value = CellValue();
        out.value.kind = kind;
        out.text_at = texts.size();
        append_valid_utf8(t, texts);
        out.text_size = texts.size() - out.text_at;
        return true;
    };
    if (c.is_error) {
        ErrorCode code;
        if (error_code_of(c.text, code)) {
            out.value = CellValue::error_value(code);
            return true;
        }
        return text_cell(CellKind::Text, c.text);
    }
    switch (c.type) {
        case ValueType::Number:
            if (c.number_ok) {
                out.value = CellValue::number(c.number);
                return true;
            }
            if (c.paragraphs) return text_cell(CellKind::Text, c.text);
            return false;
        case ValueType::Date: return c.has_value && text_cell(CellKind::DateTimeIso, c.value);
        case ValueType::Time: return c.has_value && text_cell(CellKind::DurationIso, c.value);
        case ValueType::Boolean:
            if (!c.has_value) return false;
            out.value = CellValue::boolean(c.boolean);
            return true;
        default: break;
    }
    if (c.paragraphs) return text_cell(CellKind::Text, c.text);
    if (c.type == ValueType::String && c.has_string_value) return text_cell(CellKind::Text, c.string_value);
    return false;
}

class ContentWalker {
public:
    ContentWalker(OdsWorkbook& wb, const OutputBudget& text_budget) : wb_(wb), text_budget_(text_budget) {}

    // Reads every table through the general reader; the error is one that ends the walk before
    // any table.
    std::optional<ChunkError> walk(xml::Reader& r);
    // Closes what a finished MarkupScanner run left open.
    void finish();

    // The MarkupScanner walker's side (`depth`: the reader's depth after the tag).
    template <class Attrs>
    bool open(std::string_view qname, const Attrs& attrs, bool empty, size_t depth) {
        open_tag(local_part(qname), attrs, empty, empty ? depth + 1 : depth);
        return true;
    }
    bool close(std::string_view, size_t depth) {
        close_tag(depth + 1);
        return true;
    }
    void text(const xml::Event& ev) {
        if (in_cell_ && p_depth_ && !skip_depth_ && !table_error_) {
            append_event_text(ev, cell_.text);
            count_text();
        }
    }

private:
    template <class Attrs>
    void open_tag(std::string_view local, const Attrs& attrs, bool empty, size_t depth);
    void close_tag(size_t depth);
    template <class Attrs>
    void open_in_cell(std::string_view local, const Attrs& attrs, bool empty, size_t depth);
    template <class Attrs>
    void start_cell(const Attrs& attrs);
    template <class Attrs>
    void start_table(const Attrs& attrs);
    void end_table(std::optional<ChunkError> error);
    bool finish_row();  // false once the table failed
    void finish_cell();
    // Fails the table once the text it holds (its cells', the row's and the open cell's) passes the
    // budget; a failed table takes no more text.
    void count_text() {
        if (text_held_ + row_texts_.size() + cell_.text.size() > text_budget_.limit())
            table_fail(text_budget_.message());
    }
    void table_fail(std::string detail) {
        if (!table_error_) table_error_ = ods_fail(fmt::format("table '{}': {}", table_name_, detail));
    }

    OdsWorkbook& wb_;
    const OutputBudget text_budget_;
    uint64_t text_held_ = 0;  // text of the table's cells added so far
    bool in_table_ = false;
    size_t table_depth_ = 0;
    std::string table_name_;
    std::unique_ptr<GridBuilder> builder_;
    std::optional<ChunkError> table_error_;
    uint64_t row_ = 0;          // next row's index
    uint64_t row_repeat_ = 1;
    bool in_row_ = false;
    size_t row_depth_ = 0;
    uint64_t col_ = 0;          // next cell's column
    std::vector<RowCell> row_cells_;
    std::string row_texts_;     // texts of row_cells_, back to back
    bool in_cell_ = false;
    size_t cell_depth_ = 0;
    OdsCell cell_;
    size_t p_depth_ = 0;        // inside a text:p (its depth)
    size_t skip_depth_ = 0;     // inside an annotation (its depth)
    size_t sheet_depth_ = 0;    // depth of office:spreadsheet
};

template <class Attrs>
void ContentWalker::start_table(const Attrs& attrs) {
    in_table_ = true;
    table_name_.clear();
    if (auto raw = xml::attribute_value(attrs, "name")) table_name_ = encoding::decode_attr_value(*raw);
    builder_ = std::make_unique<GridBuilder>(nullptr, limits::XLSX_MAX_CELLS_PER_SHEET);
    table_error_.reset();
    row_ = 0;
    text_held_ = 0;
}

void ContentWalker::end_table(std::optional<ChunkError> error) {
    if (error && !table_error_) table_error_ = std::move(error);
    if (table_error_) {
        wb_.add(table_name_, *table_error_);
    } else {
        CellGrid g;
        if (builder_->build(g)) wb_.add(table_name_, std::move(g));
        else wb_.add(table_name_, ods_fail(fmt::format("table '{}': sheet holds more than {} cells", table_name_, builder_->max_cells())));
    }
    builder_.reset();
    in_table_ = false;
}

bool ContentWalker::finish_row() {
    in_row_ = false;
    uint64_t repeat = row_repeat_;
    if (row_ >= limits::ODS_MAX_ROWS) {
        row_cells_.clear();
        row_texts_.clear();
        return !table_error_;
    }
    if (row_ + repeat > limits::ODS_MAX_ROWS) repeat = limits::ODS_MAX_ROWS - row_;
    if (!row_cells_.empty() && !table_error_) {
        // Count before expanding: cells of one copy of the row, times its repeat.
        uint64_t per_row = 0;
        for (const RowCell& c : row_cells_) per_row += c.repeat;
        const uint64_t cap = builder_->max_cells();
        if (per_row > cap || repeat > cap / per_row) {
            table_fail(fmt::format("sheet holds more than {} cells", cap));
        } else {
            for (uint64_t k = 0; k < repeat && !table_error_; ++k)
                for (const RowCell& c : row_cells_)
                    for (uint64_t j = 0; j < c.repeat; ++j) {
                        uint32_t row = static_cast<uint32_t>(row_ + k), col = static_cast<uint32_t>(c.col + j);
                        if (c.value.is_text_kind() && (text_held_ += c.text_size) > text_budget_.limit()) {
                            table_fail(text_budget_.message());
                            break;
                        }
                        bool ok = c.value.is_text_kind()
                                      ? builder_->add_text(row, col, c.value.kind,
                                                           std::string_view(row_texts_).substr(c.text_at, c.text_size))
                                      : builder_->add(row, col, c.value);
                        if (!ok) {
                            table_fail(fmt::format("sheet holds more than {} cells", cap));
                            break;
                        }
                    }
        }
    }
    row_cells_.clear();
    row_texts_.clear();
    row_ += repeat;
    return !table_error_;
}

void ContentWalker::finish_cell() {
    RowCell rc;
    const uint64_t start = col_;
    uint64_t repeat = cell_.repeat;
    col_ += repeat;
    p_depth_ = 0;
    if (start >= limits::ODS_MAX_COLUMNS) return;
    if (start + repeat > limits::ODS_MAX_COLUMNS) repeat = limits::ODS_MAX_COLUMNS - start;
    if (cell_value(cell_, rc, row_texts_)) {
        rc.col = static_cast<uint32_t>(start);
        rc.repeat = repeat;
        row_cells_.push_back(std::move(rc));
    }
}

std::optional<ChunkError> ContentWalker::walk(xml::Reader& r) {
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        switch (ev.kind) {
            case xml::EventKind::Start:
            case xml::EventKind::Empty: open(ev.name, ev.attributes(), ev.kind == xml::EventKind::Empty, r.depth()); break;
            case xml::EventKind::End: close(ev.name, r.depth()); break;
            default: text(ev); break;
        }
    }
    if (const xml::Error* e = r.error()) {
        if (in_table_) {
            if (in_row_) finish_row();
            end_table(ods_fail("content.xml: " + e->describe()));
            return std::nullopt;
        }
        if (wb_.sheet_names().empty()) return ods_fail("content.xml: " + e->describe());
        return std::nullopt;
    }
    finish();
    return std::nullopt;
}

void ContentWalker::finish() {
    if (in_table_) {
        if (in_row_) finish_row();
        end_table(std::nullopt);  // a cut document keeps the cells read so far
    }
}

// A Start or Empty tag of the element at `depth`.
template <class Attrs>
void ContentWalker::open_tag(std::string_view local, const Attrs& attrs, bool empty, size_t depth) {
    if (skip_depth_) return;
    if (!in_table_) {
        if (is_name(local, "spreadsheet") && !empty) {
            sheet_depth_ = depth;
        } else if (is_name(local, "table") && sheet_depth_ && depth == sheet_depth_ + 1) {
            start_table(attrs);
            table_depth_ = depth;
            if (empty) end_table(std::nullopt);
        }
        return;
    }
    if (in_cell_) return open_in_cell(local, attrs, empty, depth);
    if (is_name(local, "table-row")) {
        in_row_ = true;
        row_depth_ = depth;
        row_repeat_ = repeat_of(attrs, "number-rows-repeated", limits::ODS_MAX_ROWS);
        col_ = 0;
        if (empty) finish_row();
    } else if (in_row_ && (is_name(local, "table-cell") || is_name(local, "covered-table-cell"))) {
        start_cell(attrs);
        if (empty) {
            finish_cell();
            return;
        }
        in_cell_ = true;
        cell_depth_ = depth;
    }
}

// An end tag closing the element at `depth`.
void ContentWalker::close_tag(size_t depth) {
    if (skip_depth_) {
        if (depth == skip_depth_) skip_depth_ = 0;
        return;
    }
    if (!in_table_) {
        if (depth == sheet_depth_) sheet_depth_ = 0;
        return;
    }
    if (in_cell_) {
        if (depth == p_depth_) p_depth_ = 0;
        if (depth == cell_depth_) {
            in_cell_ = false;
            finish_cell();
        }
        return;
    }
    if (in_row_ && depth == row_depth_) finish_row();
    else if (depth == table_depth_) end_table(std::nullopt);
}

// An element inside a cell: paragraphs and headings, their spaces, tabs and line breaks; notes
// are skipped whole.
template <class Attrs>
void ContentWalker::open_in_cell(std::string_view local, const Attrs& attrs, bool empty, size_t depth) {
    if (is_name(local, "annotation")) {
        if (!empty) skip_depth_ = depth;
    } else if (is_name(local, "p") || is_name(local, "h")) {
        if (cell_.paragraphs++) cell_.text += '\n';
        if (!empty) p_depth_ = depth;
    } else if (p_depth_ && !table_error_) {
        if (is_name(local, "s")) {
            uint64_t n = repeat_of(attrs, "c", limits::ODS_MAX_SPACE_RUN);
            cell_.text.append(static_cast<size_t>(n), ' ');
        } else if (is_name(local, "tab")) {
            cell_.text += '\t';
        } else if (is_name(local, "line-break")) {
            cell_.text += '\n';
        }
        count_text();
    }
}

// A cell's attributes: its repeat, value type and value.
template <class Attrs>
void ContentWalker::start_cell(const Attrs& attrs) {
    cell_.clear();
    bool repeat_seen = false;  // the first one counts
    std::string_view raw_value;  // the last value attribute's
    for (const xml::Attribute& a : attrs) {
        if (!a.ok()) continue;
        std::string_view ln = local_part(a.name);
        if (is_name(ln, "number-columns-repeated")) {
            if (!repeat_seen) cell_.repeat = repeat_value(a.value, limits::ODS_MAX_COLUMNS);
            repeat_seen = true;
        } else if (is_name(a.name, "calcext:value-type")) {
            if (is_name(a.value, "error")) cell_.is_error = true;
        } else if (is_name(ln, "value-type")) {
            cell_.type = value_type_of(a.value);
        } else if (is_name(ln, "value") || is_name(ln, "date-value") || is_name(ln, "time-value") ||
                   is_name(ln, "boolean-value")) {
            raw_value = a.value;
        } else if (is_name(ln, "string-value")) {
            cell_.has_string_value = true;
            cell_.string_value = encoding::decode_attr_value(a.value);
        }
    }
    cell_.take_value(raw_value);
}

}  // namespace

Result<WorkbookPtr> open_ods(Package package) {
    auto arch = PackageArchive::open(package);
    if (!arch) return ods_fail("not a ZIP package: " + arch.error());
    auto mime = arch->read("mimetype", 1024);
    if (!mime) {
        if (mime.error().kind == zip::Error::Kind::NotFound) return ods_fail("the package has no mimetype entry");
        return ods_fail("mimetype: " + mime.error().message);
    }
    std::string_view m = *mime;
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.remove_suffix(1);
    if (m != SPREADSHEET_TYPE && m != TEMPLATE_TYPE)
    {
        std::string shown(m.substr(0, 200));
        make_valid_utf8(shown);
        return ods_fail(fmt::format("mimetype is '{}', not an OpenDocument spreadsheet", shown));
    }
    if (!arch->archive().find("content.xml")) return ods_fail("the package has no content.xml");
    if (auto manifest = arch->read("META-INF/manifest.xml", limits::OPC_PACKAGE_PART_MAX_BYTES);
        manifest && odf::manifest_encrypts_content(*manifest))
        return ods_fail("workbook is encrypted (password protected)");
    zip::DecompressionBudget& budget = package.budget_ref();
    const zip::DecompressionBudget before = budget;
    {
        auto stream = arch->archive().open_entry("content.xml");
        if (!stream) return ods_fail("content.xml: " + stream.error().message);
        auto wb = std::make_unique<OdsWorkbook>();
        ContentWalker walker(*wb, package.table_text_budget());
        MarkupScanner scanner(*stream);
        if (scanner.run(walker) == Scan::Done) {
            walker.finish();
            return WorkbookPtr(std::move(wb));
        }
    }
    // Read again from its start by the general reader; what the first try inflated does not
    // count twice.
    budget = before;
    auto stream = arch->archive().open_entry("content.xml");
    if (!stream) return ods_fail("content.xml: " + stream.error().message);
    auto wb = std::make_unique<OdsWorkbook>();
    xml::Reader r(*stream);
    ContentWalker walker(*wb, package.table_text_budget());
    if (auto err = walker.walk(r)) return *err;
    return WorkbookPtr(std::move(wb));
}

}  // namespace brevora::spreadsheet::reader
