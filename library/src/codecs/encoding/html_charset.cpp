#include "codecs/encoding/html_charset.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::encoding {

namespace {

namespace enc = brevora::encoding;

bool has_bom(ByteView d) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(d[i]); };
    if (d.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return true;
    return d.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF));
}

// Zero bytes at one parity and almost none at the other: UTF-16 without a mark.
bool zero_bytes_at_one_parity(ByteView d) {
    if (d.size() < 4) return false;
    const size_t n = std::min<size_t>(d.size(), 4096);
    size_t odd = 0, even = 0;
    for (size_t i = 0; i < n; ++i)
        if (d[i] == 0) ++((i % 2) ? odd : even);
    const float half = static_cast<float>(n / 2);
    const float o = static_cast<float>(odd) / half;
    const float e = static_cast<float>(even) / half;
    return (o >= 0.2f && e < 0.05f) || (o < 0.05f && e >= 0.2f);
}

bool is_ws(std::string_view s, size_t i, size_t& next) {
    size_t j = i;
    char32_t c = unicode::next_cp(s, j);
    if (!unicode::is_white_space(c)) return false;
    next = j;
    return true;
}

size_t skip_ws(std::string_view s, size_t i) {
    size_t next;
    while (i < s.size() && is_ws(s, i, next)) i = next;
    return i;
}

// The encoding named by the first usable charset in a meta tag of the first 1024 bytes.
std::optional<enc::Encoding> sniff_meta_charset(ByteView data) {
    std::string window = enc::decode_utf8_lossy(data.substr(0, std::min<size_t>(data.size(), 1024)));
    ascii_lower_in_place(window);
    std::string_view w = window;
    size_t from = 0;
    for (;;) {
        size_t meta = w.find("<meta", from);
        if (meta == std::string_view::npos) return std::nullopt;
        from = meta + 5;
        size_t gt = w.find('>', from);
        std::string_view body = w.substr(from, gt == std::string_view::npos ? std::string_view::npos : gt - from);
        size_t cs = body.find("charset");
        if (cs == std::string_view::npos) continue;
        size_t i = skip_ws(body, cs + 7);
        if (i >= body.size() || body[i] != '=') continue;
        i = skip_ws(body, i + 1);
        std::string_view value;
        if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
            size_t close = body.find_first_of("\"'", i + 1);
            value = body.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        } else {
            size_t stop = body.find_first_of("\t\n\r \"'/;>", i);
            value = body.substr(i, stop == std::string_view::npos ? std::string_view::npos : stop - i);
        }
        value = unicode::trim(value);
        if (value.empty()) continue;
        auto e = enc::for_label(value);
        if (!e) continue;
        // A page whose declaration could be read as ASCII is not UTF-16, whatever it says.
        if (*e == enc::UTF16LE || *e == enc::UTF16BE) return enc::UTF8;
        return e;
    }
}

}  // namespace

std::string decode_html(ByteView data) {
    if (has_bom(data) || zero_bytes_at_one_parity(data)) return encoding::normalize_newlines(encoding::decode_raw(data));
    if (enc::is_valid_utf8(data)) return encoding::normalize_newlines(std::string(data));
    if (auto e = sniff_meta_charset(data)) return encoding::normalize_newlines(enc::decode(data, *e));
    return encoding::normalize_newlines(encoding::decode_raw(data));
}

}  // namespace brevora::encoding
