// Which number formats show dates and times: the built-in ids of date and time formats, and
// custom format codes that hold a date or time letter outside quotes, escapes and brackets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::spreadsheet::reader {

// What a number format makes of a number: the number itself, a date with its time, a date alone
// (no hour, minute, second or AM/PM part), a time of day alone (no year, month or day), or elapsed
// time counted in hours ([h], [m] or [s] and no date).
enum class DateShown : uint8_t { No, DateTime, DateOnly, TimeOnly, Elapsed };

// "hh:mm:ss" of a non-negative count of milliseconds, the hours not wrapped at a day (255:10:10),
// and ".mmm" after it when the count is not whole seconds.
void append_clock(uint64_t ms, std::string& out);

bool is_builtin_date_format(uint32_t id);
DateShown builtin_date_shown(uint32_t id);
// y, m, d, h or s (either case) outside "...", after no "\" (or "_" / "*", which take the next
// character literally) and outside [...], except that [h], [m] and [s] (elapsed time) count.
bool is_date_format_code(std::string_view code);
// As is_date_format_code, and which parts it shows: an "m" run is minutes after an "h" or before
// an "s", else the month. Elapsed time with no date part is Elapsed.
DateShown date_format_code_shown(std::string_view code);

}  // namespace brevora::spreadsheet::reader
