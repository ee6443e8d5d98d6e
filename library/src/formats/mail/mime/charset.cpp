// Charsets of bodies, parameters and encoded words: WHATWG labels through the shared decoders,
// strict US-ASCII, and the detector for text that names no usable charset.
#include <algorithm>
#include <array>

#include "codecs/encoding/html_charset.h"
#include "codecs/encoding/encoding.h"
#include "formats/mail/mime/internal.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::mail::mime {

namespace detail {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

size_t skip_comment(std::string_view s, size_t open) {
    size_t depth = 0;
    size_t i = open;
    for (; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) break;
    }
    return std::min(i + 1, s.size());
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

namespace {

// "utf-8*en" (an RFC 2231 language suffix) names the charset "utf-8".
std::string_view strip_language(std::string_view label) {
    size_t star = label.find('*');
    return star == std::string_view::npos ? label : label.substr(0, star);
}

// Names of US-ASCII (IANA's list). WHATWG maps them to windows-1252, but a mail that declares
// ASCII and holds 8-bit bytes is mislabelled; U+FFFD marks those bytes so the reader can notice.
constexpr std::array<std::string_view, 12> ASCII_NAMES = {
    "us-ascii", "ascii",    "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us", "iso_646.irv:1991",
    "us",       "ibm367",   "cp367",          "csascii",        "iso-ir-6",  "646"};

bool is_ascii_name(std::string_view label) {
    return std::any_of(ASCII_NAMES.begin(), ASCII_NAMES.end(), [&](std::string_view n) { return iequals(n, label); });
}

std::string strict_ascii(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
        else out += "\xEF\xBF\xBD";
    }
    return out;
}

std::string guess(std::string_view bytes) {
    if (encoding::is_valid_utf8(bytes)) return std::string(bytes);
    return encoding::decode(bytes, encoding::detect(bytes));
}

}  // namespace

std::string charset_to_utf8(std::string_view bytes, std::optional<std::string_view> label) {
    if (label) {
        std::string_view l = trim(strip_language(*label));
        if (is_ascii_name(l)) return strict_ascii(bytes);
        if (auto enc = encoding::for_label(l)) {
            if (*enc == encoding::UTF16LE || *enc == encoding::UTF16BE) {
                // "utf-16" names no byte order: a byte-order mark decides, and is dropped.
                bool big = *enc == encoding::UTF16BE;
                if (bytes.size() >= 2) {
                    auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
                    if (b0 == 0xFE && b1 == 0xFF) big = true, bytes.remove_prefix(2);
                    else if (b0 == 0xFF && b1 == 0xFE) big = false, bytes.remove_prefix(2);
                }
                return encoding::decode_utf16(bytes, big);
            }
            return encoding::decode(bytes, *enc);
        }
    }
    return guess(bytes);
}

std::string header_bytes_to_utf8(std::string_view raw) {
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) return guess(raw);
    return std::string(raw);
}

}  // namespace detail

std::string decode_charset(std::string_view bytes, std::optional<std::string_view> label, bool html) {
    std::optional<std::string_view> l;
    if (label) {
        std::string_view s = mail::mime::detail::trim(*label);
        if (size_t star = s.find('*'); star != std::string_view::npos) s = s.substr(0, star);
        if (!s.empty()) l = s;
    }
    // HTML without a usable charset: the HTML reader's own guess, which reads a meta charset.
    if (html && !(l && encoding::for_label(*l))) return encoding::decode_html(bytes);
    return encoding::normalize_newlines(mail::mime::detail::charset_to_utf8(bytes, l));
}

}  // namespace brevora::mail::mime
