// Content-Type and Content-Disposition values: a lower-cased type (and subtype), then parameters
// with RFC 2231 continuations, charsets and %-encoding, and encoded words in quoted values.
#include <algorithm>
#include <map>

#include "base/core_limits.h"
#include "codecs/encoding/encoding.h"
#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime {

namespace {

using mail::mime::detail::is_space;

// Used for types and subtypes only; parameter names are scanned by a loop of their own in
// parse_params, which lets "/" and "(" through.
bool token_end(char c) { return is_space(c) || c == ';' || c == '/' || c == '(' || c == '='; }

size_t skip_cfws(std::string_view s, size_t i) {
    while (i < s.size()) {
        if (is_space(s[i])) {
            ++i;
        } else if (s[i] == '(') {
            i = mail::mime::detail::skip_comment(s, i);
        } else {
            break;
        }
    }
    return std::min(i, s.size());  // an unclosed comment runs to the end
}

// The token at `i` lower-cased, `i` moved past it.
std::string lower_token(std::string_view s, size_t& i) {
    // When a delimiter or the end comes first, `i` stays put and the token is empty: "/plain"
    // gives an empty type and the subtype "plain".
    const size_t b = i;
    while (i < s.size() && !token_end(s[i])) ++i;
    return ascii_lower(s.substr(b, i - b));
}

// "charset'language'text": the charset (absent when empty or when the quotes are missing) and
// the text after the second quote.
std::optional<std::string_view> split_extended(std::string_view& v) {
    // With fewer than two quotes `v` is left whole, so the caller still decodes all of it.
    // "utf-8'en'%41" returns "utf-8" and leaves "%41" in `v`.
    size_t q1 = v.find('\'');
    if (q1 == std::string_view::npos) return std::nullopt;
    size_t q2 = v.find('\'', q1 + 1);
    if (q2 == std::string_view::npos) return std::nullopt;
    std::string_view cs = v.substr(0, q1);
    // Cut before the test for an empty charset, so that "''abc" still loses its quotes and leaves
    // "abc".
    v = v.substr(q2 + 1);
    if (cs.empty()) return std::nullopt;
    return cs;
}

struct Segment {
    size_t number = 0;
    std::string value;
    bool extended = false;
};

// All spellings of one parameter, gathered under its base name. They are kept apart because the
// choice between them can only be made once the whole value has been read.
struct Collected {
    std::optional<std::string> plain;
    bool plain_quoted = false;
    std::optional<std::string> ext;  // name*=
    std::vector<Segment> segments;   // name*N and name*N*, in order of appearance
};

// Numbered segments win over name*=, which wins over the plain form, whatever order they came in.
// Sorts `c.segments` in place.
std::string value_of(Collected& c) {
    if (!c.segments.empty()) {
        std::optional<std::string_view> charset;
        std::string bytes;
        bool any_extended = false;
        // Kept sparse and sorted here: a number costs nothing until a segment carries it. The
        // first segment of each number wins.
        std::stable_sort(c.segments.begin(), c.segments.end(),
                         [](const Segment& a, const Segment& b) { return a.number < b.number; });
        for (size_t k = 0; k < c.segments.size(); ++k) {
            Segment& seg = c.segments[k];
            // Compares neighbours, which the sort has made sufficient. Gaps in the numbering are
            // not checked: segments 0 and 2 are simply joined.
            if (k > 0 && c.segments[k - 1].number == seg.number) continue;
            std::string_view v = seg.value;
            if (seg.extended) {
                any_extended = true;
                // Only segment 0 can name the charset; quotes in later segments are ordinary text.
                // The view points into that segment's string, so the segments must not move after
                // this.
                if (seg.number == 0) charset = split_extended(v);
                bytes += encoding::percent_decode(v);
            } else {
                bytes += v;
            }
        }
        // Converted only after joining, so a character whose bytes are split between two segments
        // survives. Segments without the "*" go through the same charset.
        if (any_extended) return mail::mime::detail::charset_to_utf8(bytes, charset);
        return mail::mime::detail::decode_encoded_words(mail::mime::detail::header_bytes_to_utf8(bytes));
    }
    if (c.ext) {
        std::string_view v = *c.ext;
        auto charset = split_extended(v);
        return mail::mime::detail::charset_to_utf8(encoding::percent_decode(v), charset);
    }
    std::string v = mail::mime::detail::header_bytes_to_utf8(*c.plain);
    // An unquoted value keeps "=?...?=" as written.
    return c.plain_quoted ? mail::mime::detail::decode_encoded_words(v) : v;
}

// Parameters from offset `i` of `s` (just after the type) on.
Params parse_params(std::string_view s, size_t i) {
    // The map sorts by name, so the order of first appearance is kept separately.
    std::vector<std::string> order;
    std::map<std::string, Collected> by_name;
    while (i < s.size()) {
        // Searching from `i` skips whatever the last step left over, such as a comment after a
        // quoted value. A ";" inside quotes has already been consumed and does not split the
        // value.
        size_t semi = s.find(';', i);
        if (semi == std::string_view::npos) break;
        i = skip_cfws(s, semi + 1);
        size_t nb = i;
        while (i < s.size() && !is_space(s[i]) && s[i] != '=' && s[i] != ';') ++i;
        std::string name = ascii_lower(s.substr(nb, i - nb));
        i = skip_cfws(s, i);
        if (name.empty() || i >= s.size() || s[i] != '=') continue;
        i = skip_cfws(s, i + 1);
        std::string value;
        bool quoted = false;
        if (i < s.size() && s[i] == '"') {
            quoted = true;
            ++i;
            while (i < s.size() && s[i] != '"') {
                // The escaped byte is taken literally, so \" does not end the value. A backslash
                // that is the very last byte is kept.
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                value.push_back(s[i++]);
            }
            // Steps over the closing quote. After an unclosed one `i` becomes s.size() + 1, which
            // ends the outer loop before `s` is read again.
            ++i;
        } else {
            // Runs to the next ";" and not to a blank, so an unquoted "my file.pdf" is kept whole.
            size_t vb = i;
            while (i < s.size() && s[i] != ';') ++i;
            value.assign(mail::mime::detail::trim(s.substr(vb, i - vb)));
        }
        // name, name*, name*N or name*N*
        std::string base = name;
        bool extended = false;
        std::optional<size_t> segment;
        // "filename*1*" splits into base "filename" and rest "1*": the last "*" marks it extended
        // and 1 is the segment. "filename*" leaves an empty rest, which means extended without a
        // number.
        if (size_t star = name.find('*'); star != std::string::npos) {
            base = name.substr(0, star);
            std::string_view rest = std::string_view(name).substr(star + 1);
            if (!rest.empty() && rest.back() == '*') {
                extended = true;
                rest.remove_suffix(1);
            }
            if (rest.empty()) {
                extended = true;
            } else {
                size_t n = 0;
                bool digits = rest.size() <= 4;
                // `n` is also updated for non-digits, where the unsigned arithmetic may wrap; it
                // is used only when `digits` holds.
                for (char c : rest) digits = digits && c >= '0' && c <= '9', n = n * 10 + static_cast<size_t>(c - '0');
                if (!digits) {
                    base = name;  // not an RFC 2231 name: keep it as written
                    extended = false;
                } else {
                    segment = n;
                }
            }
        }
        // A name such as "*0" has nothing before the star to file it under.
        if (base.empty()) continue;
        auto [it, fresh] = by_name.try_emplace(base);
        if (fresh) order.push_back(base);
        Collected& c = it->second;
        if (segment) {
            if (*segment >= limits::MIME_MAX_PARAM_SEGMENTS) continue;
            c.segments.push_back(Segment{*segment, std::move(value), extended});
        } else if (extended) {
            // The first occurrence wins here and for the plain form below; a repeated parameter is
            // ignored.
            if (!c.ext) c.ext = std::move(value);
        } else if (!c.plain) {
            c.plain = std::move(value);
            c.plain_quoted = quoted;
        }
    }
    Params p;
    p.items.reserve(order.size());
    for (auto& name : order) p.items.emplace_back(name, value_of(by_name[name]));
    return p;
}

}  // namespace

std::optional<std::string_view> Params::get(std::string_view name) const {
    // The returned view points into `items` and lasts only as long as that string stays unchanged.
    for (const auto& [k, v] : items)
        if (mail::mime::detail::iequals(k, name)) return std::string_view(v);
    return std::nullopt;
}

ContentType parse_content_type(std::string_view s) {
    ContentType ct;
    size_t i = skip_cfws(s, 0);
    ct.type = lower_token(s, i);
    i = skip_cfws(s, i);
    // Without "/" the subtype stays absent, whereas "text/" gives one that is present but empty.
    if (i < s.size() && s[i] == '/') {
        i = skip_cfws(s, i + 1);
        ct.subtype = lower_token(s, i);
    }
    ct.params = parse_params(s, i);
    return ct;
}

ContentDisposition parse_content_disposition(std::string_view s) {
    ContentDisposition cd;
    size_t i = skip_cfws(s, 0);
    cd.type = lower_token(s, i);
    // The token also stops at "/", but no subtype is read here; parse_params skips ahead to the
    // first ";".
    cd.params = parse_params(s, i);
    return cd;
}

}  // namespace brevora::mail::mime
