#include "formats/rtf/meta.h"

#include <algorithm>

#include "formats/rtf/number.h"
#include "formats/rtf/scan.h"
#include "codecs/unicode.h"
#include "base/ascii.h"

namespace brevora::rtf::meta {

namespace {



// Start of the value: just after the keyword (and one space), skipping matches that are only the
// beginning of a longer control word.
std::optional<size_t> find_value(std::string_view doc, std::string_view keyword) {
    if (keyword.empty()) return std::nullopt;
    size_t from = 0;
    while (true) {
        size_t at = scan::find_bytes(doc, keyword, from);
        if (at == std::string_view::npos) return std::nullopt;
        size_t after = at + keyword.size();
        if (after < doc.size() && (ascii_is_alpha(doc[after]) || ascii_is_digit(doc[after]))) {
            from = after;
            continue;
        }
        if (after < doc.size() && doc[after] == ' ') ++after;
        return after;
    }
}

// Reads one field value; nothing when a nested group opens inside it.
std::optional<std::string> read_value(std::string_view doc, size_t i, encoding::Encoding enc) {
    std::string buf;
    std::string out;
    int64_t skip = 0;      // fallback bytes still to drop
    int64_t fallback = 1;  // fallback bytes after each "\u" character
    char32_t high = 0;     // pending high surrogate of a pair
    auto flush = [&] {
        if (buf.empty()) return;
        high = 0;
        encoding::append_decoded(out, buf, enc);
        buf.clear();
    };
    const size_t n = doc.size();
    while (i < n) {
        char c = doc[i];
        if (c == '{') return std::nullopt;
        if (c == '}') break;
        if (c != '\\') {
            if (skip > 0) --skip;
            else buf.push_back(c);
            ++i;
            continue;
        }
        char next = i + 1 < n ? doc[i + 1] : '\0';
        if (i + 1 < n && (next == '\\' || next == '{' || next == '}')) {
            flush();
            high = 0;
            out.push_back(next);
            i += 2;
        } else if (next == 'u' && i + 2 < n && (ascii_is_digit(doc[i + 2]) || doc[i + 2] == '-')) {
            flush();
            ParsedNumber p = parse_signed(doc, i + 2);
            i = p.end;
            int64_t v = p.value < 0 ? int64_t{p.value} + 65536 : p.value;
            if (v >= 0xD800 && v <= 0xDBFF) {
                high = static_cast<char32_t>(v);
            } else if (v >= 0xDC00 && v <= 0xDFFF) {
                // A low surrogate completes a pending pair (characters beyond the BMP).
                if (high != 0) unicode::append_utf8(out, 0x10000 + (high - 0xD800) * 1024 + (static_cast<char32_t>(v) - 0xDC00));
                high = 0;
            } else {
                high = 0;
                if (v >= 0 && v <= 0x10FFFF) unicode::append_utf8(out, static_cast<char32_t>(v));
            }
            skip = fallback;
        } else if (next == '\'' && i + 3 < n) {
            if (skip == 0) {
                int hi = ascii_hex_value(doc[i + 2]);
                int lo = ascii_hex_value(doc[i + 3]);
                if (hi >= 0 && lo >= 0) buf.push_back(static_cast<char>(hi * 16 + lo));
            } else {
                --skip;
            }
            i += 4;
        } else {
            // Any other control word or symbol is dropped; "\uc" also sets the fallback count.
            size_t j = i + 1;
            while (j < n && ascii_is_alpha(doc[j])) ++j;
            std::string_view name = doc.substr(i + 1, j - i - 1);
            size_t digits = j;
            while (j < n && (ascii_is_digit(doc[j]) || doc[j] == '-')) ++j;
            if (name == "uc" && j > digits) {
                ParsedNumber p = parse_signed(doc, digits);
                fallback = std::max<int64_t>(p.value, 0);
            }
            if (j < n && doc[j] == ' ') ++j;
            flush();
            i = j;
        }
    }
    flush();
    std::string_view value = unicode::trim(out);
    // "???" is what a writer leaves when the characters had no form in its code page.
    bool only_unknown = true;
    for (size_t k = 0; k < value.size() && only_unknown;) {
        char32_t cp = unicode::next_cp(value, k);
        only_unknown = cp == U'?' || unicode::is_white_space(cp);
    }
    if (value.empty() || only_unknown) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::string> extract_field(std::string_view doc, std::string_view keyword, encoding::Encoding enc) {
    std::optional<size_t> start = find_value(doc, keyword);
    if (!start) return std::nullopt;
    return read_value(doc, *start, enc);
}

}  // namespace brevora::rtf::meta
