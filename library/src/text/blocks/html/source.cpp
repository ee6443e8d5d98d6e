#include "text/blocks/html/source.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "text/blocks/html/names.h"

namespace brevora::text::html::detail {

size_t ForwardFind::find(std::string_view text, std::string_view pattern, size_t from) const {
    if (from_ != std::string_view::npos && from >= from_ && (hit_ == std::string_view::npos || from <= hit_))
        return hit_;
    from_ = from;
    if (from >= text.size()) {
        hit_ = std::string_view::npos;
    } else if (pattern.size() == 1) {
        const void* p = std::memchr(text.data() + from, pattern[0], text.size() - from);
        hit_ = p ? static_cast<size_t>(static_cast<const char*>(p) - text.data()) : std::string_view::npos;
    } else {
        hit_ = text.find(pattern, from);
    }
    return hit_;
}

Source::Source(std::string_view text, const LazyTagIndex* index, size_t base)
    : text_(text), index_(index), base_(base),
      quoted_walk_left_(text.size() * limits::HTML_QUOTED_TAG_WALK_PER_BYTE + limits::HTML_QUOTED_TAG_WALK_BASE) {}

size_t Source::find_lt(size_t from) const {
    if (from >= text_.size()) return std::string_view::npos;
    // Tags are a few dozen bytes apart: an inline search costs less than a library call each.
    const char* p = find_byte(text_.data() + from, text_.data() + text_.size(), '<');
    return p ? static_cast<size_t>(p - text_.data()) : std::string_view::npos;
}

namespace {

// A tag name's characters (ASCII letters, digits and '-') in lower case; 0 for any other byte.
constexpr std::array<char, 256> make_name_chars() {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') t[c] = static_cast<char>(c);
        else if (c >= 'A' && c <= 'Z') t[c] = static_cast<char>(c - 'A' + 'a');
    }
    return t;
}
constexpr std::array<char, 256> NAME_CHARS = make_name_chars();

char lower_name_char(char c) { return NAME_CHARS[static_cast<unsigned char>(c)]; }

bool starts_with_at(std::string_view t, size_t pos, std::string_view p) {
    return t.size() - pos >= p.size() && t.compare(pos, p.size(), p) == 0;
}

// How far past a tag's name its end is first looked for: most tags end within it.
constexpr size_t NEAR_TAG_END = 64;

bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the quote at `q` opens an attribute value: an "=" before it, blanks aside, after the tag's
// name (which ends before `from`). Elsewhere (in a name, inside an unquoted value) a quote is an
// ordinary character.
bool opens_value(std::string_view t, size_t from, size_t q) {
    while (q > from && is_tag_space(t[q - 1])) --q;
    return q > from && t[q - 1] == '=';
}

// The first quote (either kind) in [from, to), or npos. Tags are short, but most hold a few
// dozen bytes of attributes before their first quote: sixteen bytes at a time.
size_t quote_before(std::string_view t, size_t from, size_t to) {
    const char* hit = find_any(t.data() + from, t.data() + to, '"', '\'', '"', '\'');
    return hit ? static_cast<size_t>(hit - t.data()) : std::string_view::npos;
}

// The '>' that ends a tag whose attributes start at `from`, `gt` being the first '>' after it and
// `q` the first quote before that: read as browsers read it, a quoted attribute value runs to its
// closing quote, whatever it holds ('>' included). A value whose closing quote never comes ends at
// the first '>' after its opening quote. npos when no '>' ends the tag.
size_t attributes_end(const Source& s, size_t from, size_t q, size_t gt) {
    std::string_view t = s.text();
    while (q != std::string_view::npos) {
        size_t next = q + 1;
        if (opens_value(t, from, q)) {
            const char quote = t[q];
            const void* found = std::memchr(t.data() + next, quote, gt - next);
            size_t close = found ? static_cast<size_t>(static_cast<const char*>(found) - t.data()) : gt;
            if (close >= gt) {
                // The value holds the first '>': its closing quote decides.
                close = s.find_quote(quote, gt);
                if (close == std::string_view::npos) return s.find_gt(q + 1);
                gt = s.find_gt(close + 1);
                if (gt == std::string_view::npos) return gt;
            }
            next = close + 1;
        }
        q = quote_before(t, next, gt);
    }
    return gt;
}

}  // namespace

std::optional<size_t> empty_comment_end(std::string_view text, size_t open) {
    if (starts_with_at(text, open + 4, ">")) return open + 5;
    if (starts_with_at(text, open + 4, "->")) return open + 6;
    return std::nullopt;
}

std::optional<TagHead> read_tag(const Source& s, size_t pos) {
    std::string_view t = s.text();
    if (pos >= t.size() || t[pos] != '<') return std::nullopt;
    size_t i = pos + 1;
    // A blank is at most a space: the letter or '/' that mostly follows is told by one test.
    while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ' && is_tag_space(t[i])) ++i;
    if (i >= t.size()) return std::nullopt;
    TagHead tag;
    // Start and end tags alternate without a pattern: told without a branch.
    tag.closing = t[i] == '/';
    i += tag.closing;
    // The name is lowered for the look-up as it is read; only a name short enough to be a known one
    // is looked up. Sixteen bytes are read at once where the text has them, most names whole.
    tag.name_begin = i;
    char lower[16] = {};  // zeros past the name, as the look-up takes it
    static_assert(LONGEST_KNOWN_NAME < sizeof lower);
    size_t length = 0;
    if (t.size() - i >= sizeof lower) {
        length = lower_name_run16(t.data() + i, lower);
        i += length;
        if (length == sizeof lower)
            for (; i < t.size() && lower_name_char(t[i]); ++i) ++length;
    } else {
        for (; i < t.size(); ++i, ++length) {
            const char c = lower_name_char(t[i]);
            if (!c) break;
            if (length < LONGEST_KNOWN_NAME) lower[length] = c;
        }
    }
    if (length == 0) return std::nullopt;
    tag.name_end = i;
    // Most tags hold no quote before their first '>', which then ends them, a few bytes on: the
    // bytes just after the name are looked at for both in one step before any wider search.
    // An end tag, and many start tags, end right after their name.
    size_t gt, q = std::string_view::npos;
    const char* near = i < t.size() && t[i] == '>' ? t.data() + i
                                                   : find_any(t.data() + i, t.data() + std::min(t.size(), i + NEAR_TAG_END), '>', '"', '\'', '>');
    if (near && *near == '>') {
        gt = static_cast<size_t>(near - t.data());
    } else {
        gt = s.find_gt(i);
        if (gt == std::string_view::npos) return std::nullopt;
        q = quote_before(t, i, gt);
    }
    if (q != std::string_view::npos && s.quoted_walk_allowed()) {
        const size_t end = attributes_end(s, i, q, gt);
        s.charge_quoted_walk((end == std::string_view::npos ? t.size() : end) - i);
        if (end == std::string_view::npos) return std::nullopt;
        gt = end;
    }
    tag.end = gt + 1;
    tag.id = length <= LONGEST_KNOWN_NAME ? lookup_padded_name(lower, length) : UNKNOWN_NAME;
    tag.is_void = t[gt - 1] == '/' || (name_roles(tag.id) & VOID);
    return tag;
}

bool tag_name_is(const Source& s, const TagHead& tag, std::string_view lower_name) {
    if (tag.name_end - tag.name_begin != lower_name.size()) return false;
    for (size_t k = 0; k < lower_name.size(); ++k)
        if (lower_name_char(s[tag.name_begin + k]) != lower_name[k]) return false;
    return true;
}

std::optional<ParsedTag> parse_tag(const Source& s, size_t pos) {
    auto head = read_tag(s, pos);
    if (!head) return std::nullopt;
    ParsedTag tag;
    if (head->id != UNKNOWN_NAME) {
        tag.name = name_text(head->id);
    } else {
        tag.name.resize(head->name_end - head->name_begin);
        for (size_t k = 0; k < tag.name.size(); ++k) tag.name[k] = lower_name_char(s[head->name_begin + k]);
    }
    tag.end = head->end;
    tag.closing = head->closing;
    tag.is_void = head->is_void;
    tag.id = head->id;
    return tag;
}

std::optional<size_t> skip_markup(const Source& s, size_t pos) {
    std::string_view t = s.text();
    const size_t npos = std::string_view::npos;
    // Every kind opens "<!" or "<?"; most '<' open a tag.
    if (pos + 1 >= t.size() || (t[pos + 1] != '!' && t[pos + 1] != '?')) return std::nullopt;
    if (starts_with_at(t, pos, "<!--")) {
        if (auto e = empty_comment_end(t, pos)) return e;
        size_t e = s.find_comment_end(pos + 4);
        return e == npos ? t.size() : e + 3;
    }
    if (starts_with_at(t, pos, "<![CDATA[")) {
        size_t e = s.find_cdata_end(pos + 9);
        return e == npos ? t.size() : e + 3;
    }
    if (starts_with_at(t, pos, "<?")) {
        size_t e = s.find_pi_end(pos + 2);
        if (e != npos) return e + 2;
        e = s.find_gt(pos + 2);
        return e == npos ? t.size() : e + 1;
    }
    if (starts_with_at(t, pos, "<!")) {
        size_t e = s.find_gt(pos + 2);
        return e == npos ? t.size() : e + 1;
    }
    return std::nullopt;
}

bool tag_cut_by_end(const Source& s, size_t pos) {
    std::string_view t = s.text();
    size_t i = pos + 1;
    if (i < t.size() && t[i] == '/') ++i;
    if (i >= t.size() || !is_ascii_letter(t[i])) return false;
    return !parse_tag(s, pos);
}

std::optional<FoundTag> next_tag(const Source& s, size_t from) {
    while (from < s.size()) {
        const size_t q = s.find_lt(from);
        if (q == std::string_view::npos) break;
        if (auto t = parse_tag(s, q)) return FoundTag{q, std::move(*t)};
        from = q + 1;
    }
    return std::nullopt;
}

}  // namespace brevora::text::html::detail
