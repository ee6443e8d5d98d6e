#include "formats/spreadsheet/reader/number_format.h"

#include <fmt/format.h>

namespace brevora::spreadsheet::reader {

void append_clock(uint64_t ms, std::string& out) {
    out += fmt::format("{:02}:{:02}:{:02}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    if (ms % 1000) out += fmt::format(".{:03}", ms % 1000);
}

bool is_builtin_date_format(uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

DateShown builtin_date_shown(uint32_t id) {
    if (!is_builtin_date_format(id)) return DateShown::No;
    // m/d/yyyy, d-mmm-yy, d-mmm, mmm-yy and the East Asian era and year-month-day dates; h:mm
    // (AM/PM), h:mm:ss (AM/PM), mm:ss and mmss.0; [h]:mm:ss. The East Asian ids 32 to 35, 55 and
    // 56 show a time in some locales and a date in others.
    switch (id) {
        case 14: case 15: case 16: case 17: case 27: case 28: case 29: case 30: case 31: case 36:
        case 50: case 51: case 54: case 57: case 58:
            return DateShown::DateOnly;
        case 18: case 19: case 20: case 21: case 45: case 47:
            return DateShown::TimeOnly;
        case 46: return DateShown::Elapsed;
        default: return DateShown::DateTime;
    }
}

namespace {

bool date_letter(char c) {
    switch (c) {
        case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D': case 'h': case 'H': case 's': case 'S':
            return true;
        default: return false;
    }
}

}  // namespace

DateShown date_format_code_shown(std::string_view code) {
    bool date = false;
    bool time = false;
    bool elapsed = false;
    bool letter = false;  // a date or time letter (AM/PM alone is none)
    char last = 0;        // the last date or time letter, lower-cased
    bool m_run = false;   // `last` is an "m" not yet known to be minutes
    // An "m" run waiting for its kind is the month unless an "s" comes next.
    auto settle = [&](char next) {
        if (!m_run) return;
        m_run = false;
        if (next == 's') time = true;
        else date = true;
    };
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is
        } else if (c == '[') {
            size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) break;
            std::string_view inner = code.substr(i + 1, end - i - 1);
            // Elapsed time: [h], [hh], [mm], [ss] ...
            bool counted = !inner.empty();
            for (char x : inner)
                if (x != inner[0] || !(x == 'h' || x == 'H' || x == 'm' || x == 'M' || x == 's' || x == 'S'))
                    counted = false;
            if (counted) {
                settle(0);
                elapsed = true;
                last = static_cast<char>(inner[0] | 0x20);
            }
            i = end;
        } else if (date_letter(c)) {
            letter = true;
            const char l = static_cast<char>(c | 0x20);
            if (l == 'm' && i > 0 && (code[i - 1] | 0x20) == 'm') continue;  // the same run
            settle(l);
            if (l == 'm') {
                if (last == 'h') time = true;  // minutes after hours
                else m_run = true;
            } else if (l == 'y' || l == 'd') {
                date = true;
            } else {
                time = true;
            }
            last = l;
        } else if ((c == 'A' || c == 'a') && i + 2 < code.size() && code[i + 1] == '/' &&
                   (code[i + 2] == 'P' || code[i + 2] == 'p')) {
            time = true;  // A/P
            i += 2;
        } else if ((c == 'A' || c == 'a') && i + 4 < code.size() && code[i + 2] == '/' &&
                   (code[i + 3] == 'P' || code[i + 3] == 'p')) {
            time = true;  // AM/PM
            i += 4;
        }
    }
    settle(0);
    if (!letter && !elapsed) return DateShown::No;
    if (elapsed) return date ? DateShown::DateTime : DateShown::Elapsed;
    if (date) return time ? DateShown::DateTime : DateShown::DateOnly;
    return time ? DateShown::TimeOnly : DateShown::No;
}

bool is_date_format_code(std::string_view code) { return date_format_code_shown(code) != DateShown::No; }

}  // namespace brevora::spreadsheet::reader
