#include "formats/ipynb/text_pieces.h"

#include "base/core_limits.h"
#include "codecs/base64.h"
#include "codecs/unicode.h"

namespace brevora::ipynb::extract {

TextPieces TextPieces::of(json_reader::Value v) {
    TextPieces t;
    if (v.is_string()) {
        t.parts.push_back(v.as_string());
    } else if (v.is_array()) {
        t.parts.reserve(v.size());  // sources and outputs are mostly arrays of lines
        for (size_t i = 0; i < v.size(); ++i) {
            json_reader::Value e = v.element(i);
            if (e.is_string() && !e.as_string().empty()) t.parts.push_back(e.as_string());
        }
    }
    return t;
}

size_t TextPieces::total_bytes() const {
    size_t n = 0;
    for (auto p : parts) n += p.size();
    return n;
}

std::string TextPieces::joined() const {
    if (parts.size() == 1) return std::string(parts[0]);
    std::string out;
    out.reserve(total_bytes());
    for (auto p : parts) out += p;
    return out;
}

namespace {

// Appends the text of `v` (as TextPieces::of reads it) to `out`. When `Capped`, unless its
// elements' bytes add up to more than IPYNB_OUTPUT_CAP_CHARS: then false, with `out` as it was.
template <bool Capped>
bool append_text(std::string& out, json_reader::Value v) {
    constexpr size_t cap = limits::IPYNB_OUTPUT_CAP_CHARS;
    if (v.is_string()) {
        const std::string_view s = v.as_string();
        if (Capped && s.size() > cap) return false;
        out += s;
        return true;
    }
    if (!v.is_array()) return true;
    // Elements that lie one after the other in memory (the reader decodes a run of lines that end
    // in "\n" side by side) are copied as one.
    const char* run = nullptr;
    size_t run_bytes = 0;
    [[maybe_unused]] const size_t start = out.size();
    [[maybe_unused]] size_t left = cap;
    for (size_t i = 0; i < v.size(); ++i) {
        const json_reader::Value e = v.element(i);
        if (!e.is_string()) continue;
        const std::string_view s = e.as_string();
        if constexpr (Capped) {
            if (s.size() > left) {
                out.resize(start);
                return false;
            }
            left -= s.size();
        }
        if (s.data() == run + run_bytes) {
            run_bytes += s.size();
            continue;
        }
        if (run_bytes != 0) out.append(run, run_bytes);
        run = s.data();
        run_bytes = s.size();
    }
    if (run_bytes != 0) out.append(run, run_bytes);
    return true;
}

void trim_end_from(std::string& out, size_t start) {
    out.resize(start + unicode::trim_end(std::string_view(out).substr(start)).size());
}

}  // namespace

void append_trimmed_end(std::string& out, json_reader::Value v) {
    const size_t start = out.size();
    append_text<false>(out, v);
    trim_end_from(out, start);
}

void append_trimmed_end_capped(std::string& out, json_reader::Value v) {
    // Within the cap in bytes nothing is cut, and the pieces (each a whole JSON string, so valid
    // UTF-8) run together lose the same white space at their end as they would one by one. Past
    // it, no more than the cap's bytes were copied before the text is read again as pieces.
    const size_t start = out.size();
    if (append_text<true>(out, v)) trim_end_from(out, start);
    else append_trimmed_capped(out, TextPieces::of(v), false);
}

std::string trimmed_capped(const TextPieces& text, bool trim_start) {
    std::string out;
    append_trimmed_capped(out, text, trim_start);
    return out;
}

void append_trimmed_capped(std::string& out, const TextPieces& text, bool trim_start) {
    const auto& parts = text.parts;
    // The end: just after the last character that is not white space. Characters never straddle
    // pieces: each piece is a whole JSON string.
    size_t end_piece = parts.size(), end_off = 0;
    for (size_t i = parts.size(); i-- > 0 && end_piece == parts.size();) {
        size_t e = parts[i].size();
        while (e > 0) {
            size_t before = e;
            char32_t c = unicode::prev_cp(parts[i], e);
            if (!unicode::is_white_space(c)) {
                end_piece = i;
                end_off = before;
                break;
            }
        }
    }
    if (end_piece == parts.size()) return;  // blank
    size_t start_piece = 0, start_off = 0;
    if (trim_start) {
        bool found = false;
        for (size_t i = 0; i <= end_piece && !found; ++i) {
            size_t s = 0;
            while (s < parts[i].size()) {
                size_t at = s;
                char32_t c = unicode::next_cp(parts[i], s);
                if (!unicode::is_white_space(c)) {
                    start_piece = i;
                    start_off = at;
                    found = true;
                    break;
                }
            }
        }
    }
    auto segment = [&](size_t i) {
        const size_t a = i == start_piece ? start_off : 0;
        const size_t b = i == end_piece ? end_off : parts[i].size();
        return parts[i].substr(a, b - a);
    };
    // No more bytes than the cap keeps characters: all of it is kept, and no character is counted.
    size_t bytes = 0;
    for (size_t i = start_piece; i <= end_piece; ++i) bytes += segment(i).size();
    if (bytes <= limits::IPYNB_OUTPUT_CAP_CHARS) {
        out.reserve(out.size() + bytes);
        for (size_t i = start_piece; i <= end_piece; ++i) out += segment(i);
        return;
    }
    size_t left = limits::IPYNB_OUTPUT_CAP_CHARS;
    for (size_t i = start_piece; i <= end_piece; ++i) {
        const std::string_view seg = segment(i);
        if (seg.empty()) continue;
        if (left == 0) {  // characters beyond the cap remain
            out += TRUNCATION_NOTE;
            return;
        }
        size_t cut = unicode::byte_offset_of_char(seg, left);
        out += seg.substr(0, cut);
        if (cut < seg.size()) {
            out += TRUNCATION_NOTE;
            return;
        }
        left -= unicode::char_count(seg);
    }
}

std::string without_white_space(const TextPieces& text) {
    std::string out;
    out.reserve(text.total_bytes());
    for (auto p : text.parts) {
        size_t i = 0;
        while (i < p.size()) {
            unsigned char b = static_cast<unsigned char>(p[i]);
            if (b < 0x80) {
                if (b != ' ' && (b < 0x09 || b > 0x0D)) out.push_back(static_cast<char>(b));
                ++i;
                continue;
            }
            size_t at = i;
            char32_t c = unicode::next_cp(p, i);
            if (!unicode::is_white_space(c)) out.append(p.substr(at, i - at));
        }
    }
    return out;
}

namespace {

bool within_picture_cap(const TextPieces& text) {
    const size_t n = text.total_bytes();
    return n != 0 && n <= limits::IPYNB_BASE64_MAX_BYTES;
}

}  // namespace

bool is_picture(const TextPieces& text) {
    if (!within_picture_cap(text)) return false;
    base64::StrictCheck check;
    for (const std::string_view p : text.parts) {
        size_t i = 0;
        while (i < p.size()) {
            const size_t run = base64::alphabet_prefix(p.substr(i));
            check.alphabet(p.substr(i, run));
            i += run;
            if (i == p.size()) break;
            const auto b = static_cast<unsigned char>(p[i]);
            if (b == '=') {
                check.pad();
                ++i;
            } else if (b < 0x80) {
                if (b != ' ' && (b < 0x09 || b > 0x0D)) return false;
                ++i;
            } else if (!unicode::is_white_space(unicode::next_cp(p, i))) {
                return false;
            }
        }
    }
    return check.done();
}

std::optional<std::string> decode_picture(const TextPieces& text) {
    if (!within_picture_cap(text)) return std::nullopt;
    const std::string compact = without_white_space(text);
    if (compact.empty()) return std::nullopt;  // only white space: no picture, not an empty one
    return base64::decode_strict(compact);
}

std::optional<std::string> read_picture(const TextPieces& text, bool decode) {
    if (decode) return decode_picture(text);
    if (!is_picture(text)) return std::nullopt;
    return std::string();
}

}  // namespace brevora::ipynb::extract
