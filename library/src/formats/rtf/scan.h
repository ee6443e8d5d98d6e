// Small byte scanners shared by the font table, stylesheet and information readers. They work on
// raw document bytes, never fail, and give no value where the document does not say.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/rtf/encoding.h"

namespace brevora::rtf::scan {

// Finds the first `marker` (such as "{\fonttbl"), the group it opens and, inside it, every
// directly nested group ("{" to its matching "}", a backslash escaping the next byte), handing
// each to `on_entry` in order. A table never closed yields nothing; an entry never closed inside
// the table ends the walk. With `bare_entries`, text written outside groups is cut into entries
// too, each from a "\f" with its number to its ";" or the table's end (groups inside such a run
// belong to it):
// some writers, macOS's among them, put no braces around the entries of their font table.
void for_each_entry(std::string_view doc, std::string_view marker,
                    const std::function<void(std::string_view)>& on_entry, bool bare_entries = false);

// The ASCII digits right after the first occurrence of `keyword` in `entry`, as an unsigned
// 32-bit number. Nothing when there is no occurrence, no digit, or the value overflows.
std::optional<uint32_t> read_param(std::string_view entry, std::string_view keyword);

// The text of an entry after its last control word up to ";" (or the entry's closing brace),
// skipping nested groups; "\'hh" escapes give bytes. Decoded with the byte-order-mark sniff and
// `enc`, trimmed; nothing when empty.
std::optional<std::string> read_trailing_name(std::string_view entry, encoding::Encoding enc);

// The first occurrence of `needle` in `hay` at or after `from`, or npos. Skips ahead instead of
// stopping at every byte equal to the needle's first one (a file of "{" would make that slow).
size_t find_bytes(std::string_view hay, std::string_view needle, size_t from = 0);

// Digits right after `prefix` at the start of `entry`, as a non-negative signed 32-bit number.
// Shared by the font and style entries ("{\f12", "{\s3").
std::optional<int32_t> leading_number(std::string_view entry, std::string_view prefix);

}  // namespace brevora::rtf::scan
