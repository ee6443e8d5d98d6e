#include "text/markdown_escape.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "codecs/byte_scan.h"
#include "codecs/unicode.h"
#include "runtime/huge_pages.h"

namespace brevora::text::md_escape {

namespace {

bool is_ascii_punct(unsigned char c) { return ascii_is_punct(static_cast<char>(c)); }

// Printable ASCII but the digits and the bytes that may take a backslash: a line that holds one
// starts no block after it (see append_literal).
constexpr std::array<bool, 256> SETTLES_LINE = [] {
    std::array<bool, 256> set{};
    constexpr std::string_view may_escape = "\\`*_~[]<&#>-+=.)|";
    for (int b = 0x21; b < 0x7F; ++b)
        set[b] = (b < '0' || b > '9') && may_escape.find(static_cast<char>(b)) == std::string_view::npos;
    return set;
}();

// Whether the character at `i` is white space; past the end counts too, as a line end does.
bool blank_at(std::string_view s, size_t i) {
    if (i >= s.size()) return true;
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b == ' ' || (b >= 0x09 && b <= 0x0D);
    return unicode::is_white_space(unicode::next_cp(s, i));
}

// Whether the character at `i` keeps a "*" or "_" before it from opening emphasis for every reader:
// a space of any width (NBSP and U+3000 too), a tab or a line end. A vertical tab, U+0085 and the
// line and paragraph separators are not among them: some readers take them as text before which
// emphasis opens.
bool keeps_closed(std::string_view s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r';
    const char32_t c = unicode::next_cp(s, i);
    return c != 0x85 && c != 0x2028 && c != 0x2029 && unicode::is_white_space(c);
}

// Whether a "*" or "_" at `i` may open emphasis: anything but such a space follows, or the piece
// ends there and what follows is unknown.
bool may_open(std::string_view s, size_t i) { return i + 1 >= s.size() || !keeps_closed(s, i + 1); }

// What the current line holds before the next character: nothing but white space, or white space
// and then 1 to 9 digits. Read backwards over a few bytes only: a line indented further is no
// block start anyway, and writing stays linear.
struct Head {
    bool start = false;
    size_t digits = 0;
};

Head line_head(std::string_view s, const Where& where) {
    if (where.cell) return {};
    constexpr size_t SCAN = 24;
    const size_t floor = where.content_begin < s.size() ? where.content_begin : s.size();
    size_t p = s.size();
    // Most candidates follow a letter or a mark, which settles it without the walk below.
    if (p > floor) {
        const unsigned char last = static_cast<unsigned char>(s[p - 1]);
        if (last < 0x80 && !ascii_is_digit(static_cast<char>(last)) && last != ' ' && (last < 0x09 || last > 0x0D))
            return {};
    }
    size_t digits = 0;
    bool blank_seen = false;
    while (p > floor) {
        if (s.size() - p > SCAN) return {};
        const char c = s[p - 1];
        if (c == '\n' && where.lines) break;
        if (ascii_is_digit(c)) {
            if (blank_seen || ++digits > 9) return {};
            --p;
            continue;
        }
        size_t q = p;
        if (!unicode::is_white_space(unicode::prev_cp(s, q))) return {};
        blank_seen = true;
        p = q;
    }
    return {true, digits};
}

// Whether the rest of the line from `i` holds only `c` and blanks: an underline or a rule.
bool only_on_line(std::string_view s, size_t i, char c, bool lines) {
    for (; i < s.size(); ++i) {
        const char b = s[i];
        if (b == '\n' && lines) return true;
        if (b != c && b != ' ' && b != '\t' && b != '\n') return false;
    }
    return true;
}

// Whether "&" at `i` opens a character reference ("&amp;", "&#38;", "&#x26;"); a piece that ends
// inside one counts as one.
bool opens_entity(std::string_view s, size_t i) {
    size_t j = i + 1;
    bool numeric = false, hex = false;
    if (j < s.size() && s[j] == '#') {
        numeric = true;
        ++j;
        if (j < s.size() && (s[j] == 'x' || s[j] == 'X')) {
            hex = true;
            ++j;
        }
    }
    const size_t start = j;
    while (j < s.size() && j - start < 32) {
        const char c = s[j];
        const bool ok = numeric ? (hex ? (ascii_hex_value(c) >= 0) : ascii_is_digit(c)) : (ascii_is_alpha(c) || (j > start && ascii_is_digit(c)));
        if (!ok) break;
        ++j;
    }
    if (j >= s.size()) return true;
    return j > start && s[j] == ';';
}

// Whether "<" at `i` may open markup: a tag, comment or declaration (a letter, "/", "!" or "?"
// after it), or an autolink ("<", then no blank, "<" or ">" up to a ">", with a ":" or an at sign
// among them). A piece that ends before that is settled counts as opening.
bool opens_angle(std::string_view s, size_t i) {
    if (i + 1 >= s.size()) return true;
    const char n = s[i + 1];
    if (ascii_is_alpha(n) || n == '/' || n == '!' || n == '?') return true;
    bool marker = false;
    for (size_t k = i + 1; k < s.size(); ++k) {
        const char b = s[k];
        if (b == '>') return marker;
        if (b == '<' || blank_at(s, k)) return false;
        marker = marker || b == ':' || b == '@';
    }
    return true;
}

// A "_" run at [i, end): copied as it stands inside a word (snake_case), else each "_" that could
// open emphasis escaped. Returns the end of the run.
size_t append_underscores(std::string& out, std::string_view s, size_t i, const Where& where) {
    size_t end = i;
    while (end < s.size() && s[end] == '_') ++end;
    bool inside_word = false;
    if (end < s.size()) {
        char32_t before = 0;
        if (i > 0) {
            size_t p = i;
            before = unicode::prev_cp(s, p);
        } else if (out.size() > where.content_begin) {
            size_t p = out.size();
            before = unicode::prev_cp(out, p);
        }
        size_t q = end;
        const char32_t after = unicode::next_cp(s, q);
        inside_word = before != 0 && unicode::is_alphanumeric(before) && unicode::is_alphanumeric(after);
    }
    if (inside_word) {
        out.append(s.substr(i, end - i));
        return end;
    }
    const Head h = line_head(out, where);
    const bool rule = h.start && h.digits == 0 && only_on_line(s, i, '_', where.lines);
    for (size_t k = i; k < end; ++k) {
        if ((k == i && rule) || may_open(s, k)) out.push_back('\\');
        out.push_back('_');
    }
    return end;
}

// Whether the character at `i` (a candidate byte) needs a backslash, given the output so far.
bool needs_backslash(const std::string& out, std::string_view s, size_t i, const Where& where) {
    const char c = s[i];
    const bool last = i + 1 >= s.size();
    const char next = last ? '\0' : s[i + 1];
    auto at_line_start = [&] {
        const Head h = line_head(out, where);
        return h.start && h.digits == 0;
    };
    switch (c) {
        case '\\': return last || is_ascii_punct(static_cast<unsigned char>(next)) || next == '\n' || next == '\r';
        case '`':
        case '[': return true;
        case ']': return where.link_text;
        case '|': return where.cell;
        case '*': return may_open(s, i) || (next != '\t' && at_line_start());
        case '~': return last || next == '~';
        case '<': return opens_angle(s, i);
        case '&': return opens_entity(s, i);
        case '#': {
            if (!at_line_start()) return false;
            size_t n = 0;
            while (i + n < s.size() && s[i + n] == '#') ++n;
            return n <= 6 && blank_at(s, i + n);
        }
        case '>': return at_line_start();
        case '-':
        case '+':
            if (next == '\t' || !at_line_start()) return false;
            return blank_at(s, i + 1) || (c == '-' && only_on_line(s, i, '-', where.lines));
        case '=': return at_line_start() && only_on_line(s, i, '=', where.lines);
        case '.':
        case ')': {
            if (next == '\t') return false;
            const Head h = line_head(out, where);
            return h.start && h.digits >= 1 && (h.digits <= 4 || blank_at(s, i + 1));
        }
        default: return false;
    }
}

// A list marker escaped at the end of the piece before, now that a tab follows it: the backslash
// is taken back, as a marker before a tab is kept.
void take_back_marker_escape(std::string& out, const Where& where) {
    const size_t n = out.size();
    if (n < 2 || out[n - 2] != '\\' || std::string_view(".)-+*").find(out[n - 1]) == std::string_view::npos) return;
    if (n >= 3 && out[n - 3] == '\\') return;  // an escaped backslash, not an escaped marker
    const Head h = line_head(std::string_view(out).substr(0, n - 2), where);
    const bool numbered = out[n - 1] == '.' || out[n - 1] == ')';
    if (h.start && (numbered ? h.digits >= 1 : h.digits == 0)) out.erase(n - 2, 1);
}

}  // namespace

std::string literal_block(std::string_view literal) {
    std::string out;
    runtime::reserve_huge(out, literal.size() + literal.size() / 16);  // room for a few escapes
    append_literal(out, literal, {0, true, false});
    return out;
}

void append_literal(std::string& out, std::string_view literal, const Where& where) {
    out.reserve(out.size() + literal.size());
    if (!literal.empty() && literal.front() == '\t') take_back_marker_escape(out, where);
    // Bytes are copied in runs up to the next that takes a backslash: [copied, i) is written out
    // only before something reads the output back (the line-start test) or a backslash goes in.
    size_t copied = 0;
    auto flush = [&](size_t to) {
        out.append(literal.data() + copied, to - copied);
        copied = to;
    };
    // Once a line holds a byte that is neither white space nor a digit, no block starts on it
    // later: the bytes that matter only there ("#>-+=.)") are passed over up to its end. That
    // byte must lie past the block's start, where the line-start test looks back to.
    // A line that opens with such a byte, other than one that may take a backslash (most lines of
    // prose and HTML), is settled from its start, not searched for the line-start bytes first.
    const bool settles = where.cell || out.size() >= where.content_begin;
    auto settled_from = [&](size_t at) { return settles && at < literal.size() && SETTLES_LINE[static_cast<unsigned char>(literal[at])]; };
    bool settled = where.cell || settled_from(0);
    size_t i = 0;
    while (i < literal.size()) {
        i = settled ? find_first_of<'\\', '`', '*', '_', '~', '[', ']', '<', '&', '|', '\n'>(literal, i)
                    : static_cast<size_t>(skip_markdown_unescaped(literal.data() + i, literal.data() + literal.size()) -
                                          literal.data());
        if (i >= literal.size()) break;
        const char c = literal[i];
        if (c == '\n') {  // found by the settled scan only
            if (where.lines && !where.cell) settled = settled_from(i + 1);
            ++i;
            continue;
        }
        settled = settles;
        if (c == '_') {
            flush(i);
            i = copied = append_underscores(out, literal, i, where);
            continue;
        }
        bool escape;
        switch (c) {
            // Settled by the literal alone, the commonest here without the general test's call
            // (HTML held in text escapes a "<" at every tag).
            case '`':
            case '[': escape = true; break;
            case '<': {
                // Most open a tag, told by the byte after them without the call.
                const char n = i + 1 < literal.size() ? literal[i + 1] : '\0';
                escape = ascii_is_alpha(n) || n == '/' || n == '!' || n == '?' || opens_angle(literal, i);
                break;
            }
            case '&': escape = opens_entity(literal, i); break;
            case '\\':
            case ']':
            case '|':
            case '~': escape = needs_backslash(out, literal, i, where); break;
            default: {
                // The byte before is what line_head looks at first: after a letter or a mark no
                // line starts, and only a "*" that may open emphasis is escaped.
                const unsigned char last = static_cast<unsigned char>(literal[i - (i > copied)]);
                if (i > copied && !where.cell && out.size() + (i - copied) > where.content_begin && last < 0x80 &&
                    !ascii_is_digit(static_cast<char>(last)) && last != ' ' && (last < 0x09 || last > 0x0D)) {
                    escape = c == '*' && may_open(literal, i);
                } else {
                    flush(i);
                    escape = needs_backslash(out, literal, i, where);
                }
            }
        }
        if (escape) {
            // The run and the byte itself in one append, the byte's place then taken by the
            // backslash: the byte goes out with the next run.
            out.append(literal.data() + copied, i + 1 - copied);
            out.back() = '\\';
            copied = i;
        }
        ++i;
    }
    flush(literal.size());
}

void append_cell_text(std::string& out, std::string_view literal) {
    out.reserve(out.size() + literal.size());
    for (char c : literal) {
        if (c == '|') out.push_back('\\');
        out.push_back(c);
    }
}

std::string destination(std::string_view url) {
    bool angle = false;
    for (size_t i = 0; i < url.size() && !angle;) {
        const char32_t c = unicode::next_cp(url, i);
        angle = c != '\n' && c != '\r' && (c < 0x20 || c == 0x7F || unicode::is_white_space(c));
    }
    std::string out;
    out.reserve(url.size() + 4);
    if (angle) out.push_back('<');
    for (size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '\n') {
            out.append("%0A");
            continue;
        }
        if (c == '\r') {
            out.append("%0D");
            continue;
        }
        bool escape = false;
        if (c == '\\') escape = i + 1 >= url.size() || is_ascii_punct(static_cast<unsigned char>(url[i + 1]));
        else if (angle) escape = c == '<' || c == '>';
        else escape = c == '(' || c == ')' || (c == '<' && i == 0);
        if (escape) out.push_back('\\');
        out.push_back(c);
    }
    if (angle) out.push_back('>');
    return out;
}

void append_link(std::string& out, std::string_view text, std::string_view url) {
    out.push_back('[');
    out.append(text);
    out.append("](");
    out.append(destination(url));
    out.push_back(')');
}

std::string code_fence(std::string_view code) {
    size_t longest = 0, run = 0;
    for (char c : code) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return std::string(std::max<size_t>(3, longest + 1), '`');
}

}  // namespace brevora::text::md_escape
