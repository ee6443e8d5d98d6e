/*
 * Decides from a number format whether a cell's number is shown as a date. Built-in ids are looked
 * up in fixed ranges, while custom codes are scanned once from left to right, stepping over text
 * that is shown literally. Both paths give the same three-way answer, and the yes-or-no test for
 * codes is derived from the scan.
 */
#include "formats/xlsx/reader/number_format.h"

namespace brevora::xlsx::reader {

bool is_builtin_date_format(uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

DateShown builtin_date_shown(uint32_t id) {
    if (!is_builtin_date_format(id)) return DateShown::No;
    // m/d/yyyy, d-mmm-yy, d-mmm, mmm-yy and the East Asian era and year-month-day dates.
    switch (id) {
        case 14: case 15: case 16: case 17: case 27: case 28: case 29: case 30: case 31: case 36:
        case 50: case 51: case 54: case 57: case 58:
            return DateShown::DateOnly;
        // Formats that show only a time, such as 18 to 21, land here too.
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
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            size_t end = code.find('"', i + 1);
            // An unclosed quote makes the rest literal, but letters found before it still count.
            if (end == std::string_view::npos) break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is
        } else if (c == '[') {
            size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) break;
            std::string_view inner = code.substr(i + 1, end - i - 1);
            // Elapsed time: [h], [hh], [mm], [ss] ...
            bool elapsed = !inner.empty();
            // Passes only when one time letter, in one case, fills the brackets: [hh] does, while
            // [Red] fails at its first character.
            for (char x : inner)
                if (x != inner[0] || !(x == 'h' || x == 'H' || x == 'm' || x == 'M' || x == 's' || x == 'S'))
                    elapsed = false;
            if (elapsed) return DateShown::DateTime;
            i = end;
        } else if (date_letter(c)) {
            date = true;
            // An m may be a month or a minute, so it never sets the time flag: "mm:ss" becomes
            // DateTime through its s, "d/m" stays DateOnly.
            if (c == 'h' || c == 'H' || c == 's' || c == 'S') time = true;
        } else if ((c == 'A' || c == 'a') && i + 2 < code.size() && code[i + 1] == '/' &&
                   (code[i + 2] == 'P' || code[i + 2] == 'p')) {
            time = true;  // A/P
        } else if ((c == 'A' || c == 'a') && i + 4 < code.size() && code[i + 2] == '/' &&
                   (code[i + 3] == 'P' || code[i + 3] == 'p')) {
            time = true;  // AM/PM
        }
    }
    if (!date) return DateShown::No;
    return time ? DateShown::DateTime : DateShown::DateOnly;
}

bool is_date_format_code(std::string_view code) { return date_format_code_shown(code) != DateShown::No; }

}  // namespace brevora::xlsx::reader
