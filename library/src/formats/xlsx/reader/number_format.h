// Which number formats show dates and times: the built-in ids of date and time formats, and
// custom format codes that hold a date or time letter outside quotes, escapes and brackets.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevora::xlsx::reader {

bool is_builtin_date_format(uint32_t id);
// y, m, d, h or s (either case) outside "...", after no "\" (or "_" / "*", which take the next
// character literally) and outside [...], except that [h], [m] and [s] (elapsed time) count.
bool is_date_format_code(std::string_view code);

}  // namespace brevora::xlsx::reader
