// RFC 2047 encoded words in header text: "=?charset?B|Q?text?=", found anywhere (also inside
// words, as real mailers write them). Adjacent words of one charset are decoded together, so a
// character split across two words survives; a malformed word stays as written.
#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime::detail {

namespace {

struct Word {
    std::string_view charset;
    std::string bytes;
    size_t end = 0;  // offset just past "?="
};

bool b64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Reads an encoded word starting at `at` ("=?"); false when there is none there.
bool read_word(std::string_view s, size_t at, Word& w) {
    size_t i = at + 2;
    size_t cs = i;
    while (i < s.size() && s[i] != '?' && !is_space(s[i])) ++i;
    if (i == cs || i + 2 >= s.size() || s[i] != '?') return false;
    w.charset = s.substr(cs, i - cs);
    char kind = ascii_lower(s[i + 1]);
    if ((kind != 'b' && kind != 'q') || s[i + 2] != '?') return false;
    size_t text = i + 3;
    size_t j = text;
    while (j < s.size() && s[j] != '?' && !is_space(s[j])) ++j;
    if (j + 1 >= s.size() || s[j] != '?' || s[j + 1] != '=') return false;
    std::string_view t = s.substr(text, j - text);
    w.end = j + 2;
    w.bytes.clear();
    if (kind == 'b') {
        for (char c : t)
            if (!b64_char(c)) return false;
        w.bytes = decode_base64(t);
        return true;
    }
    for (size_t k = 0; k < t.size(); ++k) {
        char c = t[k];
        if (c == '_') {
            w.bytes.push_back(' ');
        } else if (c == '=' && k + 2 < t.size() && ascii_hex_value(t[k + 1]) >= 0 && ascii_hex_value(t[k + 2]) >= 0) {
            w.bytes.push_back(static_cast<char>(ascii_hex_value(t[k + 1]) * 16 + ascii_hex_value(t[k + 2])));
            k += 2;
        } else {
            w.bytes.push_back(c);
        }
    }
    return true;
}

// Appends a word's bytes to those of the words before it. Each ISO-2022 word returns to ASCII at
// its end and shifts out again at its start; a converter takes an escape sequence followed at once
// by another as damage and writes U+FFFD between the words, so the return is dropped first.
void join_shifted(std::string& pending, std::string_view bytes) {
    if (!bytes.empty() && bytes.front() == '\x1b' && pending.size() >= 3) {
        const std::string_view tail = std::string_view(pending).substr(pending.size() - 3);
        if (tail == "\x1b(B" || tail == "\x1b(J") pending.resize(pending.size() - 3);
    }
    pending += bytes;
}

}  // namespace

std::string decode_encoded_words(std::string_view s) {
    if (s.find("=?") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::string pending;          // bytes of adjacent words of one charset
    std::string_view pending_cs;  // their charset
    auto flush = [&] {
        if (!pending_cs.empty()) out += charset_to_utf8(pending, pending_cs);
        pending.clear();
        pending_cs = {};
    };
    size_t i = 0;
    Word w;
    while (i < s.size()) {
        size_t at = s.find("=?", i);
        if (at == std::string_view::npos) break;
        if (!read_word(s, at, w)) {
            // Literal text up to and including "=": the "?" may start a word of its own.
            flush();
            out.append(s.substr(i, at + 1 - i));
            i = at + 1;
            continue;
        }
        std::string_view gap = s.substr(i, at - i);
        bool only_blanks = !pending_cs.empty();
        for (char c : gap) only_blanks = only_blanks && is_space(c);
        if (!only_blanks) {
            flush();
            out.append(gap);
        }
        std::string_view a = w.charset.substr(0, w.charset.find('*'));
        std::string_view b = pending_cs.substr(0, pending_cs.find('*'));
        if (!pending_cs.empty() && !iequals(a, b)) flush();
        if (pending_cs.empty()) pending_cs = w.charset;
        join_shifted(pending, w.bytes);
        i = w.end;
    }
    flush();
    if (i < s.size()) out.append(s.substr(i));
    return out;
}

}  // namespace brevora::mail::mime::detail

namespace brevora::mail::mime {

std::string decode_unstructured(std::string_view value) {
    return mail::mime::detail::decode_encoded_words(mail::mime::detail::header_bytes_to_utf8(value));
}

}  // namespace brevora::mail::mime
