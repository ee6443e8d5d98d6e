/*
 * Walks raw RTF bytes to cut a table into entries and to pull single values out of one entry.
 * for_each_entry finds the table and its closing brace, then lends each entry to the callback as a
 * view into the document, which is valid only as long as the document's bytes are. The font and
 * style readers apply the other scanners to that view. No state is kept between calls, and each
 * value reader searches the entry afresh, so they can be called in any order.
 */
#include "formats/rtf/scan.h"

#include <string.h>

#include "codecs/unicode.h"
#include "base/ascii.h"

namespace brevora::rtf::scan {

namespace {



// Index of the "}" matching the "{" at `open`, or npos. A backslash escapes the byte after it.
size_t matching_brace(std::string_view s, size_t open, size_t end) {
    // `open` must sit on a "{": the first step then raises depth to 1, and the unsigned count
    // cannot drop below zero before the match returns.
    size_t depth = 0;
    for (size_t i = open; i < end; ++i) {
        char c = s[i];
        if (c == '\\') {
            // Steps over the escaped byte, so "\{" and "\}" leave the depth alone.
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

size_t find_bytes(std::string_view hay, std::string_view needle, size_t from) {
    // Keeps the subtraction in the memmem length from wrapping round.
    if (from > hay.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    // The C library's memmem skips ahead by its own tables and vector loads.
    const void* at = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return at == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(at) - hay.data());
}

void for_each_entry(std::string_view doc, std::string_view marker,
                    const std::function<void(std::string_view)>& on_entry, bool bare_entries) {
    if (marker.empty()) return;
    size_t open = find_bytes(doc, marker);
    if (open == std::string_view::npos) return;
    // The closing brace is found before any callback runs, which is why an unclosed table reports
    // no entries rather than some.
    size_t close = matching_brace(doc, open, doc.size());
    if (close == std::string_view::npos) return;
    constexpr size_t NONE = std::string_view::npos;
    size_t bare_start = NONE;  // where the bare entry being read began
    size_t i = open + marker.size();
    while (i < close) {
        char c = doc[i];
        if (c == '\\') {
            // A bare entry starts at its font number: other words between groups start nothing.
            if (bare_entries && bare_start == NONE && i + 2 < close && doc[i + 1] == 'f' && ascii_is_digit(doc[i + 2]))
                bare_start = i;
            // Passes the backslash and the byte after it together, so an escaped brace is not
            // taken for the start of a group.
            i += 2;
        } else if (c == '{') {
            size_t end = matching_brace(doc, i, close);
            if (end == std::string_view::npos) return;
            // Inside a bare entry the group is stepped over whole, so a ";" within it does not end
            // that entry.
            if (bare_start == NONE) on_entry(doc.substr(i, end - i + 1));
            i = end + 1;
        } else if (c == ';' && bare_start != NONE) {
            on_entry(doc.substr(bare_start, i - bare_start + 1));
            bare_start = NONE;
            ++i;
        } else {
            ++i;
        }
    }
    if (bare_start != NONE) on_entry(doc.substr(bare_start, close - bare_start));  // the last ";" left out
}

std::optional<uint32_t> read_param(std::string_view entry, std::string_view keyword) {
    if (keyword.empty() || keyword.size() > entry.size()) return std::nullopt;
    // Only the first match counts: if no digit follows it, the result is nothing even when a later
    // match has one.
    size_t at = find_bytes(entry, keyword);
    if (at == std::string_view::npos) return std::nullopt;
    size_t i = at + keyword.size();
    if (i >= entry.size() || !ascii_is_digit(entry[i])) return std::nullopt;
    uint64_t value = 0;
    for (; i < entry.size() && ascii_is_digit(entry[i]); ++i) {
        value = value * 10 + static_cast<uint64_t>(entry[i] - '0');
        // Testing after each digit keeps the value within 32 bits before the next multiplication,
        // so 64 bits always suffice; 4294967296 gives nothing.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<std::string> read_trailing_name(std::string_view entry, encoding::Encoding enc) {
    std::string_view s = entry;
    if (!s.empty() && s.front() == '{') s.remove_prefix(1);
    // Bytes are gathered raw and decoded once at the end, so a character whose bytes are split
    // between escapes and plain text is decoded whole. In "{\f0\fswiss Arial;}" each control word
    // empties the buffer and "Arial" remains.
    std::string buf;
    size_t depth = 0;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        char c = s[i];
        if (depth > 0) {
            if (c == '{') ++depth;
            else if (c == '}') --depth;
            ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= n) {
                buf.push_back(c);
                ++i;
            } else if (s[i + 1] == '\'' && i + 3 < n) {
                int hi = ascii_hex_value(s[i + 2]);
                int lo = ascii_hex_value(s[i + 3]);
                // A pair that is not hexadecimal adds no byte, yet all four characters are still
                // consumed.
                if (hi >= 0 && lo >= 0) buf.push_back(static_cast<char>(hi * 16 + lo));
                i += 4;
            } else {
                // A control word or symbol: the name is what follows the last one.
                buf.clear();
                size_t j = i + 1;
                while (j < n && ascii_is_alpha(s[j])) ++j;
                while (j < n && (ascii_is_digit(s[j]) || s[j] == '-')) ++j;
                // One space ends the control word and is not text; further spaces go into the
                // buffer.
                if (j < n && s[j] == ' ') ++j;
                // For a symbol such as "\*" no letters or digits are passed and j stays at i + 1;
                // the maximum makes sure the symbol itself is consumed too.
                i = std::max(j, i + 2);
            }
            continue;
        }
        if (c == ';' || c == '}') break;
        if (c == '{') depth = 1;
        else buf.push_back(c);
        ++i;
    }
    std::string text = encoding::decode_sniffed(buf, enc);
    std::string_view trimmed = unicode::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<int32_t> leading_number(std::string_view entry, std::string_view prefix) {
    // An entry no longer than the prefix is refused first, which makes the read of entry[i] below
    // valid.
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return std::nullopt;
    size_t i = prefix.size();
    if (!ascii_is_digit(entry[i])) return std::nullopt;
    int64_t value = 0;
    for (; i < entry.size() && ascii_is_digit(entry[i]); ++i) {
        value = value * 10 + (entry[i] - '0');
        if (value > INT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace brevora::rtf::scan
