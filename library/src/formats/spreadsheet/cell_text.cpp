// Cell text, header rows, row lines, line packing and reference parsing.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include <fmt/format.h>

#include "formats/spreadsheet/workbook.h"
#include "formats/spreadsheet/reader/cell_ref.h"
#include "codecs/unicode.h"

namespace brevora::spreadsheet {

using reader::CellKind;

namespace {

// Scientific digits as to_chars writes them ("d.ddde+x", sign already taken off): the digits
// (at most 63) and the exponent.
size_t split_scientific(std::string_view sci, char* digits, int& exp) {
    const size_t e = sci.find('e');
    exp = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    size_t n = 0;
    for (char c : sci.substr(0, e))
        if (c != '.' && n < 63) digits[n++] = c;
    return n;
}

// d.ddd times ten to `exp`, written positionally, trailing zeros of the digits dropped.
void append_digits_positional(const char* digits, size_t n, int exp, std::string& out) {
    while (n > 1 && digits[n - 1] == '0') --n;
    const int point = exp + 1;  // digits before the point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits, n);
    } else if (static_cast<size_t>(point) >= n) {
        out.append(digits, n);
        out.append(static_cast<size_t>(point) - n, '0');
    } else {
        out.append(digits, static_cast<size_t>(point));
        out += '.';
        out.append(digits + point, n - static_cast<size_t>(point));
    }
}

void append_scientific_positional(std::string_view sci, std::string& out) {
    char digits[64];
    int exp = 0;
    const size_t n = split_scientific(sci, digits, exp);
    append_digits_positional(digits, n, exp, out);
}

// The shortest digits of a normal double rounded to 15 significant ones, written positionally;
// false on a tie (sixteen digits ending in 5), where the shortest digits cannot tell which way
// the exact value rounds.
bool append_shortest_rounded(double v, std::string& out) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const bool negative = sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    char digits[64];
    int exp = 0;
    size_t n = split_scientific(sci, digits, exp);
    if (n > 15) {
        // No 15-digit rounding boundary lies strictly between the shortest digits and the exact
        // value (it would be a shorter or closer form), so rounding the digits rounds the value.
        if (n == 16 && digits[15] == '5') return false;
        const bool up = digits[15] >= '5';
        n = 15;
        if (up) {
            size_t k = 15;
            while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
            if (k == 0) {
                digits[0] = '1';
                ++exp;
            } else {
                ++digits[k - 1];
            }
        }
    }
    if (negative) out += '-';
    append_digits_positional(digits, n, exp, out);
    return true;
}

// Shortest decimal that reads back as the same double, positional, no trailing zeros: the
// shortest scientific digits, with the point moved by the exponent.
void append_shortest_positional(double v, std::string& out) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    if (!sci.empty() && sci[0] == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    append_scientific_positional(sci, out);
}

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

// 1899-12-30 as days since 1970-01-01.
constexpr int64_t EPOCH1899 = -25569;
// Dates within years -262143 to 262143 are written as dates.
constexpr int64_t MAX_DAYS = 95'000'000;

}  // namespace

void append_float_text(double v, std::string& out) {
    if (!std::isfinite(v)) return;
    if (v == std::trunc(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
        out.append(buf, r.ptr);
        return;
    }
    // 15 significant digits, correctly rounded (to_chars: no locale, and far faster than printf on
    // the million-cell path). A normal double read back from 15 significant digits has those
    // digits, trailing zeros dropped, as its shortest form: the rounded digits are the text.
    const double a = std::fabs(v);
    const bool normal = a >= 1e-300 && a <= 1e300;
    if (normal && append_shortest_rounded(v, out)) return;
    char buf[64];
    auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    if (w.ec == std::errc() && normal) {
        std::string_view sci(buf, static_cast<size_t>(w.ptr - buf));
        if (sci[0] == '-') {
            out += '-';
            sci.remove_prefix(1);
        }
        append_scientific_positional(sci, out);
        return;
    }
    // Near the ends of the range the rounded digits may not read back (overflow, subnormal
    // precision): read them back and write the shortest form of what they give.
    double rounded = v;
    if (w.ec == std::errc()) {
        double back = 0;
        auto r = std::from_chars(buf, w.ptr, back);
        if (r.ec == std::errc() && std::isfinite(back)) rounded = back;
    }
    append_shortest_positional(rounded, out);
}

std::string float_text(double v) {
    std::string out;
    append_float_text(v, out);
    return out;
}

namespace {

// The serial number itself, for a value without a calendar form.
std::string serial_text(double serial) {
    std::string out;
    if (std::isfinite(serial)) append_shortest_positional(serial, out);
    return out;
}

// The count of milliseconds of `days`, half away from zero; none when it does not fit.
std::optional<int64_t> milliseconds(double days) {
    const double ms = std::round(days * 86400000.0);
    if (!std::isfinite(ms) || ms >= 9223372036854775808.0 || ms <= -9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(ms);
}

}  // namespace

std::string date_time_text(double serial, bool date1904, reader::DateShown shown) {
    using reader::DateShown;
    if (shown == DateShown::Elapsed) {
        // A duration: no calendar, so neither the 1904 offset nor the leap day of 1900.
        const std::optional<int64_t> ms = milliseconds(serial);
        if (!ms) return serial_text(serial);
        std::string out = *ms < 0 ? "-" : "";
        reader::append_clock(*ms < 0 ? -static_cast<uint64_t>(*ms) : static_cast<uint64_t>(*ms), out);
        return out;
    }
    double v = serial;
    if (date1904) v += 1462;
    if (v < 60) v += 1;
    const std::optional<int64_t> ms = milliseconds(v);
    if (!ms) return serial_text(serial);
    int64_t days = *ms / 86400000;
    int64_t rem = *ms % 86400000;
    if (rem < 0) {
        rem += 86400000;
        --days;
    }
    if (days > MAX_DAYS || days < -MAX_DAYS) return serial_text(serial);
    std::string out;
    // A time format shows the time alone for a value within the system's first day, whose date
    // is nothing the sheet wrote; a day the value holds is still written.
    if (shown == DateShown::TimeOnly && serial >= 0 && serial < 1) {
        reader::append_clock(static_cast<uint64_t>(rem), out);
        return out;
    }
    int64_t y;
    unsigned m, d;
    civil_from_days(days + EPOCH1899, y, m, d);
    out = (y >= 0 && y <= 9999) ? fmt::format("{:04}", y)
                                : (y < 0 ? fmt::format("-{:04}", -y) : fmt::format("+{:04}", y));
    out += fmt::format("-{:02}-{:02}", m, d);
    // A format without a time of day shows a whole day as its date alone; a time the value holds
    // is still written.
    if (shown == DateShown::DateOnly && rem == 0) return out;
    out += ' ';
    reader::append_clock(static_cast<uint64_t>(rem), out);
    return out;
}

void append_cell_text(const CellGrid& grid, const CellValue& c, std::string& out) {
    switch (c.kind) {
        case CellKind::Empty: break;
        case CellKind::Int: {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, c.i);
            out.append(buf, r.ptr);
            break;
        }
        case CellKind::Float: append_float_text(c.f, out); break;
        case CellKind::Text:
        case CellKind::DateTimeIso:
        case CellKind::DurationIso: out.append(grid.text(c)); break;
        case CellKind::Bool: out += c.b ? "true" : "false"; break;
        case CellKind::DateTime: out += date_time_text(c.f, c.date1904, c.date_shown()); break;
        case CellKind::Error: out.append(reader::error_text(static_cast<reader::ErrorCode>(c.error))); break;
    }
}

std::string cell_to_string(const CellGrid& grid, const CellValue& cell) {
    std::string out;
    append_cell_text(grid, cell, out);
    return out;
}

uint64_t cell_text_bound(const CellGrid& grid, const CellValue& c) {
    switch (c.kind) {
        case CellKind::Empty: return 0;
        case CellKind::Text:
        case CellKind::DateTimeIso:
        case CellKind::DurationIso: return grid.text(c).size();
        case CellKind::Float: {
            const double a = std::fabs(c.f);
            return (a >= 1e20 || (a != 0 && a < 1e-5)) ? 330 : 24;
        }
        default: return 32;
    }
}

bool header_verdict(RowView row) {
    size_t count = 0;
    bool all_text = true, first_number = false, rest_text = true;
    for (const CellValue& c : row) {
        if (c.empty()) continue;
        const bool text = c.kind == CellKind::Text;
        if (count == 0) first_number = c.kind == CellKind::Int || c.kind == CellKind::Float;
        else if (!text) rest_text = false;
        if (!text) all_text = false;
        ++count;
    }
    return count > 0 && (all_text || (count >= 2 && first_number && rest_text));
}

std::pair<bool, size_t> detect_header_row(const CellGrid& grid) {
    const auto& stored = grid.stored_rows();
    if (stored.empty()) return {false, grid.height()};
    const size_t pos = stored.front();
    return {header_verdict(grid.row(pos)), pos};
}

std::string header_name(std::string text, size_t p) {
    if (unicode::is_blank(text)) return fmt::format("Column {}", p + 1);
    return text;
}

std::vector<std::string> header_names(const CellGrid& grid, std::pair<bool, size_t> header) {
    const size_t cols = grid.width();
    std::vector<std::string> names;
    names.reserve(cols);
    RowView row = header.first && header.second < grid.height() ? grid.row(header.second) : RowView{};
    for (size_t c = 0; c < cols; ++c)
        names.push_back(header_name(c < row.size ? cell_to_string(grid, row.cells[c]) : std::string(), c));
    return names;
}

uint64_t names_bytes(const std::vector<std::string>& names) {
    uint64_t n = 0;
    for (const std::string& s : names) n += s.size();
    return n;
}

Json names_json(const std::vector<std::string>& names) { return json_strings(names); }

RowView SlicedRow::visible() const {
    if (offset >= src.size || width <= lead) return {};
    return RowView{src.cells + offset, std::min(src.size - offset, width - lead)};
}

SlicedRow slice_row(RowView row, uint64_t origin_col, uint64_t first_col, uint64_t last_col) {
    SlicedRow s;
    s.src = row;
    s.width = last_col >= first_col ? static_cast<size_t>(last_col - first_col + 1) : 0;
    if (first_col >= origin_col) s.offset = static_cast<size_t>(first_col - origin_col);
    else s.lead = static_cast<size_t>(std::min<uint64_t>(origin_col - first_col, s.width));
    return s;
}

bool any_nonempty(RowView row) {
    for (const CellValue& c : row)
        if (!c.empty()) return true;
    return false;
}

uint64_t line_bound(const CellGrid& grid, uint64_t names_total, uint64_t col_count, bool include_headers,
                    RowView visible) {
    uint64_t n = col_count ? 3 * (col_count - 1) : 0;
    if (include_headers) n += names_total + 2 * col_count;
    for (const CellValue& c : visible) n += cell_text_bound(grid, c);
    return n;
}

size_t first_data_position(const CellGrid& grid, std::pair<bool, size_t> header, bool skip_empty_rows) {
    if (!header.first) return 0;
    const size_t h = header.second;
    bool qualifies = false;
    if (skip_empty_rows) {
        const auto& stored = grid.stored_rows();
        qualifies = !stored.empty() && stored.back() > h;
    } else {
        qualifies = h + 1 < grid.height();
    }
    return qualifies ? h + 1 : h;
}

std::vector<size_t> data_rows(const CellGrid& grid, size_t first, bool skip_empty_rows) {
    std::vector<size_t> rows;
    if (skip_empty_rows) {
        const auto& stored = grid.stored_rows();
        const auto from = std::lower_bound(stored.begin(), stored.end(), first);
        rows.assign(from, stored.end());
    } else if (first < grid.height()) {
        rows.resize(grid.height() - first);
        std::iota(rows.begin(), rows.end(), first);
    }
    return rows;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::vector<std::vector<std::string>> split_content_lines(std::vector<std::string> lines, uint64_t max_chunk_chars) {
    std::vector<std::vector<std::string>> parts;
    std::vector<std::string> cur;
    uint64_t len = 0;
    for (std::string& line : lines) {
        const uint64_t l = line.size();
        if (!cur.empty() && len + 1 + l > max_chunk_chars) {
            parts.push_back(std::move(cur));
            cur.clear();
            len = 0;
        }
        len = cur.empty() ? l : len + 1 + l;
        cur.push_back(std::move(line));
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

std::optional<std::pair<uint64_t, uint64_t>> parse_cell_ref(std::string_view text) {
    auto r = reader::parse_cell_ref(text);
    if (!r) return std::nullopt;
    return std::make_pair(r->first, static_cast<uint64_t>(r->second));
}

std::optional<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>> parse_range_ref(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    auto a = parse_cell_ref(text.substr(0, colon));
    auto b = parse_cell_ref(text.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    const uint64_t r0 = std::min(a->first, b->first), r1 = std::max(a->first, b->first);
    const uint64_t c0 = std::min(a->second, b->second), c1 = std::max(a->second, b->second);
    if (r1 > reader::MAX_SHEET_ROW || c1 > reader::MAX_SHEET_COL) return std::nullopt;
    return std::make_tuple(r0, c0, r1, c1);
}

std::optional<std::pair<uint64_t, uint64_t>> parse_ods_cell_ref(std::string_view text) {
    size_t dot = text.rfind('.');
    if (dot != std::string_view::npos) text = text.substr(dot + 1);
    while (!text.empty() && text.front() == '$') text.remove_prefix(1);
    size_t n = 0;
    uint64_t v = 0;
    bool overflow = false;
    while (n < text.size() && ((text[n] >= 'A' && text[n] <= 'Z') || (text[n] >= 'a' && text[n] <= 'z'))) {
        uint64_t d = static_cast<uint64_t>((text[n] >= 'a' ? text[n] - 'a' : text[n] - 'A') + 1);
        if (v > (UINT64_MAX - d) / 26) overflow = true;
        else v = v * 26 + d;
        ++n;
    }
    if (n == 0 || overflow) return std::nullopt;  // a column beyond 64 bits names no cell
    std::string_view rest = text.substr(n);
    while (!rest.empty() && rest.front() == '$') rest.remove_prefix(1);
    auto row = reader::parse_unsigned(rest);
    if (!row || *row == 0) return std::nullopt;
    return std::make_pair(*row - 1, v - 1);
}

}  // namespace brevora::spreadsheet
