#include "text/markdown_escape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "base/ascii.h"
#include "codecs/byte_scan.h"
#include "codecs/markdown_escape_kernels.h"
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

// Room for the walk below to write into: the text's runs and backslashes are stored there, and the
// whole handed to the output in one append.
constexpr size_t WALK_ROOM = 2048;

// The bytes that open a tag, comment or declaration after a "<".
constexpr std::array<bool, 256> OPENS_TAG = [] {
    std::array<bool, 256> set{};
    for (int b = 'a'; b <= 'z'; ++b) set[b] = set[b - 'a' + 'A'] = true;
    set['/'] = set['!'] = set['?'] = true;
    return set;
}();

// The first bytes of a line that leave it under way as the line before was: those that settle it,
// and those whose backslash does not depend on where the line stands ("<", "&", "`", "[", "]",
// "|", "~", "\"), after which it is settled all the same.
constexpr std::array<bool, 256> KEEPS_LINE = [] {
    std::array<bool, 256> set = SETTLES_LINE;
    for (char c : std::string_view("<&`[]|~\\")) set[static_cast<unsigned char>(c)] = true;
    return set;
}();

// Writes the text `s` from `i` on while its line is under way (past the bytes that may start a
// block), settling the bytes that may take a backslash one after the other from one mask per
// 64 bytes, and their runs into a room of its own, without a search, a dispatch and an append
// for each. It stops at the text's end, after a line feed whose next line it cannot tell to be
// under way (`settled` then false), or at a byte it leaves to append_literal's general test (a
// "_" run not inside a word, a "*" after a digit or a blank), whose offset it returns.
// [copied, i) is the text not yet written, as in append_literal, and is so again on return. `bits`
// is markdown_inline_mask64(s, i).
struct WalkStop {
    size_t at;     // where the walk stopped
    bool settled;  // whether the text goes on under way from there
};
WalkStop walk_settled(std::string& out, std::string_view s, size_t i, uint64_t bits, size_t& copied,
                      const Where& where) {
    char room[WALK_ROOM];
    char* w = room;
    const char* const in = s.data();
    const size_t n = s.size();
    // Held in locals: the stores into the room could alias them for all the compiler knows.
    const bool lines = where.lines && !where.cell, link_text = where.link_text, cell = where.cell;
    size_t from = copied;
    // What is in the room goes out before the general test reads the output back.
    auto leave = [&](size_t at, bool settled = true) {
        out.append(room, static_cast<size_t>(w - room));
        copied = from;
        return WalkStop{at, settled};
    };
    size_t pos = i;
    for (;;) {
        while (!bits) {
            pos += 64;
            if (pos >= n) return leave(n);
            bits = markdown_inline_mask64(s, pos);
        }
        const size_t h = pos + static_cast<size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        const char c = in[h];
        const char next = h + 1 < n ? in[h + 1] : '\0';
        // The commonest hits are told without a branch: a tag, a backtick or "[", a line feed
        // before a line that stays under way.
        bool escape = (c == '`') | (c == '[') | ((c == '<') & OPENS_TAG[static_cast<unsigned char>(next)]);
        const bool passed = (c == '\n') & (!lines | KEEPS_LINE[static_cast<unsigned char>(next)]);
        if (!(escape | passed)) {
            switch (c) {
                case '<': escape = opens_angle(s, h); break;
                case '&':
                    // Most are "&#39;", which HTML writers put for an apostrophe.
                    escape = (h + 5 <= n && next == '#' && ascii_is_digit(in[h + 2]) && ascii_is_digit(in[h + 3]) && in[h + 4] == ';') ||
                             opens_entity(s, h);
                    break;
                case '\n': {
                    // A line opened by a blank, a digit or a mark that may start a block is under
                    // way from its first byte that may take a backslash: taken here when that
                    // byte's backslash does not depend on where the line stands, or when it
                    // follows a letter or a mark and takes none (the general test's own shortcut).
                    size_t j = static_cast<size_t>(skip_markdown_unescaped(in + h + 1, in + n) - in);
                    if (j >= n) return leave(n);
                    const unsigned char d = static_cast<unsigned char>(in[j]), before = static_cast<unsigned char>(in[j - 1]);
                    const bool after_mark = before < 0x80 && !ascii_is_digit(static_cast<char>(before)) && before != ' ' &&
                                            (before < 0x09 || before > 0x0D) && d != '*' && d != '_';
                    if (!KEEPS_LINE[d] && !after_mark) return leave(h + 1, false);
                    pos = j + !KEEPS_LINE[d];
                    bits = pos < n ? markdown_inline_mask64(s, pos) : 0;
                    continue;
                }
                case ']': escape = link_text; break;
                case '|': escape = cell; break;
                case '~': escape = next == '~' || h + 1 >= n; break;
                case '\\': escape = h + 1 >= n || is_ascii_punct(static_cast<unsigned char>(next)) || next == '\n' || next == '\r'; break;
                case '_': {
                    // Inside a word between ASCII letters or digits the run stays as it is.
                    size_t end = h + 1;
                    while (end < n && in[end] == '_') ++end;
                    if (h == 0 || end >= n || !ascii_is_alnum(in[h - 1]) || !ascii_is_alnum(in[end])) return leave(h);
                    if (end - pos < 64) {
                        bits &= ~uint64_t{0} << (end - pos);
                    } else {
                        pos = end;
                        bits = markdown_inline_mask64(s, pos);
                    }
                    continue;
                }
                default: {  // "*": after a letter or a mark, escaped when it may open emphasis
                    const unsigned char before = static_cast<unsigned char>(in[h - (h > from)]);
                    if (!(h > from && !cell && out.size() + static_cast<size_t>(w - room) + (h - from) > where.content_begin &&
                          before < 0x80 && !ascii_is_digit(static_cast<char>(before)) && before != ' ' && (before < 0x09 || before > 0x0D)))
                        return leave(h);
                    escape = may_open(s, h);
                }
            }
        }
        // A hit that takes no backslash leaves the run going on past it.
        if (!escape) continue;
        // [from, h) goes into the room, then the backslash. Most runs are short: 64 bytes are
        // copied whatever the length while the text holds them, the rest of a longer run after
        // them; 16 near the text's end.
        size_t len = h - from;
        if (len + 65 > static_cast<size_t>(room + WALK_ROOM - w) || from + 64 > n) {
            if (len + 65 > static_cast<size_t>(room + WALK_ROOM - w)) {
                out.append(room, static_cast<size_t>(w - room));
                w = room;
                if (len + 65 > WALK_ROOM) {
                    out.append(in + from, len);
                    from = h;
                    len = 0;
                }
            }
            if (len <= 16 && from + 16 <= n) std::memcpy(w, in + from, 16);
            else std::memcpy(w, in + from, len);
        } else {
            std::memcpy(w, in + from, 64);
            if (len > 64) std::memcpy(w + 64, in + from + 64, len - 64);
        }
        w += len;
        *w++ = '\\';
        from = h;
    }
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
    // A line that opens with such a byte, or with one whose backslash does not depend on the line
    // (most lines of prose and HTML), is settled from its start, not searched for the line-start
    // bytes first.
    const bool settles = where.cell || out.size() >= where.content_begin;
    bool settled = where.cell || (settles && !literal.empty() && KEEPS_LINE[static_cast<unsigned char>(literal[0])]);
    size_t i = 0;
    while (i < literal.size()) {
        if (settled) {
            // The text's rest is mostly short with nothing to escape (an HTML text node): told by
            // the walk's first mask, without the walk.
            const uint64_t bits = markdown_inline_mask64(literal, i);
            if (!bits && literal.size() - i <= 64) break;
            const WalkStop stop = walk_settled(out, literal, i, bits, copied, where);
            i = stop.at;
            settled = stop.settled;
            if (!settled || i >= literal.size()) continue;
        } else {
            i = static_cast<size_t>(skip_markdown_unescaped(literal.data() + i, literal.data() + literal.size()) - literal.data());
            if (i >= literal.size()) break;
        }
        const char c = literal[i];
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
