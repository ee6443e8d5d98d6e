// Which number formats show dates and times: the built-in ids of date and time formats, and
// custom format codes that hold a date or time letter outside quotes, escapes and brackets.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevora::xlsx::reader {

// What a number format makes of a number: the number itself, a date with its time, or a date
// alone (no hour, minute, second or AM/PM part).
enum class DateShown : uint8_t { No, DateTime, DateOnly };

bool is_builtin_date_format(uint32_t id);
DateShown builtin_date_shown(uint32_t id);
// y, m, d, h or s (either case) outside "...", after no "\" (or "_" / "*", which take the next
// character literally) and outside [...], except that [h], [m] and [s] (elapsed time) count.
bool is_date_format_code(std::string_view code);
// As is_date_format_code, and DateOnly when the shown letters are only y, m and d and there is
// neither elapsed time nor AM/PM.
DateShown date_format_code_shown(std::string_view code);

}  // namespace brevora::xlsx::reader
