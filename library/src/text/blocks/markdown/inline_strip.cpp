#include "text/blocks/markdown/inline_strip.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>


#include "text/blocks/markdown/line_rules.h"
#include "base/ascii.h"
#include "base/core_limits.h"
#include "base/work_meter.h"
#include "codecs/byte_scan.h"
#include "codecs/unicode.h"

namespace brevora::text::markdown {

namespace {

constexpr size_t npos = std::string_view::npos;

constexpr std::array<bool, 256> SPECIAL = byte_set("!*_`~[\\<");

// Offset of the first byte of `s` from `from` on that can start inline syntax, or s.size().
size_t next_special(std::string_view s, size_t from) {
    // Sixteen bytes at a time where the kernels are vectors: prose is mostly plain words.
    return find_first_of<'!', '*', '_', '`', '~', '[', '\\', '<'>(s, from);
}

bool is_ascii_punct(unsigned char c) { return ascii_is_punct(static_cast<char>(c)); }

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The bytes of a line that a backslash escapes (an ASCII punctuation character right after an
// unescaped backslash): empty when the line has no backslash.
std::vector<bool> escaped_bytes(std::string_view s) {
    std::vector<bool> out;
    if (s.find('\\') == npos) return out;
    out.assign(s.size(), false);
    for (size_t k = 0; k + 1 < s.size(); ++k) {
        if (s[k] != '\\' || !is_ascii_punct(static_cast<unsigned char>(s[k + 1]))) continue;
        out[k + 1] = true;
        ++k;
    }
    return out;
}

// The first occurrence of a fixed pattern at or after a position whose first byte no backslash
// escapes, remembering the last answer and the lowest position known to have none after it.
// Positions asked for mostly grow while a line is stripped (an unclosed construct steps back by
// at most its own length), and a failed search never rescans what an earlier failed search
// covered, so every byte is scanned about once.
class Finder {
public:
    Finder(std::string_view s, std::string_view pat, const std::vector<bool>& escaped)
        : s_(s), pat_(pat), escaped_(escaped), none_from_(s.size()) {}
    size_t find(size_t from) {
        if (from >= none_from_) return npos;
        if (!(asked_ != npos && from >= asked_ && (found_ == npos || from <= found_))) {
            // Occurrences starting at none_from_ or later do not exist; look only before it.
            size_t limit = std::min(s_.size(), none_from_ + pat_.size() - 1);
            std::string_view head = s_.substr(0, limit);
            size_t j = head.find(pat_, from);
            while (j != npos && !escaped_.empty() && escaped_[j]) j = head.find(pat_, j + 1);
            const size_t stop = j == npos ? limit : j + pat_.size();
            if (stop > from) scanned_ += stop - from;
            found_ = j;
            asked_ = from;
            if (found_ == npos) none_from_ = from;
        }
        return found_;
    }
    // An occurrence that lies wholly before `end`, or npos.
    size_t find_before(size_t from, size_t end) {
        size_t j = find(from);
        return (j != npos && j + pat_.size() <= end) ? j : npos;
    }
    // Bytes looked at by the searches so far.
    uint64_t scanned() const { return scanned_; }

private:
    std::string_view s_, pat_;
    const std::vector<bool>& escaped_;
    size_t none_from_;
    size_t asked_ = npos;
    size_t found_ = npos;
    uint64_t scanned_ = 0;
};

class Stripper {
public:
    Stripper(std::string_view s, std::string& out)
        : s_(s), out_(out), escaped_(escaped_bytes(s)),
          star1_(s, "*", escaped_), star2_(s, "**", escaped_), star3_(s, "***", escaped_),
          under1_(s, "_", escaped_), under2_(s, "__", escaped_), under3_(s, "___", escaped_),
          tilde2_(s, "~~", escaped_), tick_(s, "`", NONE), close_sq_(s, "]", escaped_),
          close_paren_(s, ")", escaped_), close_angle_(s, ">", escaped_), gt_(s, ">", NONE) {}

    // Strips the line from `first` on, its stripped text before `first` already in the output: the
    // stripper's caches only speed its searches up, so what it makes of the rest of a line does not
    // depend on where it starts at the top level.
    void run(size_t first) {
        begin_ = 0;
        end_ = s_.size();
        size_t i = first;
        for (;;) {
            if (i >= end_) {
                if (frames_.empty()) break;
                Frame f = frames_.pop();
                begin_ = f.begin;
                end_ = f.end;
                i = f.resume;
                continue;
            }
            i = step(i);
            ++steps_;
        }
        for (const Finder* f : {&star1_, &star2_, &star3_, &under1_, &under2_, &under3_, &tilde2_, &tick_,
                                &close_sq_, &close_paren_, &close_angle_, &gt_})
            steps_ += f->scanned();
        work_meter::add(steps_);
    }

private:
    struct Frame {
        size_t begin, end, resume;
    };
    // Most lines nest a few levels at most (a bold label, a link): those frames live here, not on
    // the heap, so stripping a line allocates nothing.
    class FrameStack {
    public:
        bool empty() const { return n_ == 0; }
        void push(const Frame& f) {
            if (n_ < INLINE) inline_[n_] = f;
            else more_.push_back(f);
            ++n_;
        }
        Frame pop() {
            --n_;
            if (n_ < INLINE) return inline_[n_];
            Frame f = more_.back();
            more_.pop_back();
            return f;
        }

    private:
        static constexpr size_t INLINE = 8;
        Frame inline_[INLINE];
        size_t n_ = 0;
        std::vector<Frame> more_;
    };

    // Strips [a, b) as a text of its own, then carries on at `resume` in the current range.
    size_t nest(size_t a, size_t b, size_t resume) {
        frames_.push({begin_, end_, resume});
        begin_ = a;
        end_ = b;
        return a;
    }

    size_t copy(size_t i) {
        out_.push_back(s_[i]);
        return i + 1;
    }

    size_t step(size_t i) {
        unsigned char c = static_cast<unsigned char>(s_[i]);
        if (!SPECIAL[c]) {
            size_t j = std::min(next_special(s_, i + 1), end_);
            out_.append(s_.substr(i, j - i));
            return j;
        }
        switch (c) {
            case '!': return bang(i);
            case '*': return emphasis(i, '*', star1_, star2_, star3_);
            case '_': return underscore(i);
            case '`': return code_span(i);
            case '~': return tilde(i);
            case '[': return bracket(i);
            case '\\':
                if (i + 1 < end_ && is_ascii_punct(static_cast<unsigned char>(s_[i + 1]))) {
                    out_.push_back(s_[i + 1]);
                    return i + 2;
                }
                return copy(i);
            case '<': return angle(i);
        }
        return copy(i);
    }

    // Past a destination "(...)" or label "[...]" opening at p, or p itself when none opens there;
    // npos when one opens but never closes.
    size_t after_destination(size_t p, char open, Finder& close) {
        if (p < end_ && s_[p] == open) {
            if (open == '(') return after_parenthesised(p);
            size_t k = close.find_before(p + 1, end_);
            return k == npos ? npos : k + 1;
        }
        return p;
    }

    // Past a destination opening with the "(" at p: "(<...>)" up to its unescaped ">" and the
    // ")" right after it; otherwise up to the ")" that balances the "(" (a destination may hold
    // balanced or escaped parentheses), or else the first unescaped ")".
    size_t after_parenthesised(size_t p) {
        if (p + 1 < end_ && s_[p + 1] == '<') {
            size_t k = close_angle_.find_before(p + 2, end_);
            if (k != npos && k + 1 < end_ && s_[k + 1] == ')') return k + 2;
        }
        size_t m = matching(p, '(', ')', paren_pairs_, parens_made_);
        if (m != npos) return m + 1;
        size_t k = close_paren_.find_before(p + 1, end_);
        return k == npos ? npos : k + 1;
    }

    void image_label(std::string_view alt) {
        alt = unicode::trim(alt);
        if (alt.empty()) {
            out_.append("[Image]");
        } else {
            out_.append("[Image: ");
            out_.append(alt);
            out_.push_back(']');
        }
    }

    // An image whose alt text or destination never closes is no image: the "!" is copied and the
    // rest read on as text, so nothing after it is lost.
    size_t bang(size_t i) {
        if (i + 1 >= end_ || s_[i + 1] != '[') return copy(i);
        size_t close = close_sq_.find_before(i + 2, end_);
        if (close == npos) return copy(i);
        size_t after = after_destination(close + 1, '(', close_paren_);
        if (after == npos) return copy(i);
        image_label(s_.substr(i + 2, close - (i + 2)));
        return after;
    }

    // Whether the character at `k` (before end_) is white space.
    bool blank_at(size_t k) const {
        const unsigned char b = static_cast<unsigned char>(s_[k]);
        if (b < 0x80) return b == ' ' || (b >= 0x09 && b <= 0x0D);
        return unicode::is_white_space(unicode::next_cp(s_.substr(0, end_), k));
    }

    size_t emphasis(size_t i, char ch, Finder& one, Finder& two, Finder& three) {
        auto at = [&](size_t k) { return k < end_ && s_[k] == ch; };
        if (at(i + 1) && at(i + 2)) {
            size_t j = three.find_before(i + 3, end_);
            return j == npos ? copy(i) : nest(i + 3, j, j + 3);
        }
        if (i + 1 >= end_) return copy(i);
        // White space after the delimiter keeps it from opening, a no-break or wide space as much as
        // a plain one: the Markdown writer leaves such a delimiter unescaped as text.
        if (blank_at(i + 1)) return copy(i);
        if (at(i + 1)) {
            size_t j = two.find_before(i + 2, end_);
            return j == npos ? copy(i) : nest(i + 2, j, j + 2);
        }
        size_t j = one.find_before(i + 1, end_);
        return j == npos ? copy(i) : nest(i + 1, j, j + 1);
    }

    size_t underscore(size_t i) {
        // A run between two alphanumerics is part of a word (snake_case, file_names).
        // A long run is re-entered one "_" at a time when no closer is found; measure it once.
        if (!(i >= run_begin_ && i < run_end_)) {
            run_begin_ = i;
            run_end_ = i;
            while (run_end_ < s_.size() && s_[run_end_] == '_') ++run_end_;
            steps_ += run_end_ - run_begin_;
        }
        size_t r_end = run_end_ < end_ ? run_end_ : end_;
        if (i > begin_ && r_end < end_) {
            size_t p = i;
            char32_t before = unicode::prev_cp(s_, p);
            size_t q = r_end;
            char32_t after = unicode::next_cp(s_, q);
            if (unicode::is_alphanumeric(before) && unicode::is_alphanumeric(after)) {
                out_.append(s_.substr(i, r_end - i));
                return r_end;
            }
        }
        return emphasis(i, '_', under1_, under2_, under3_);
    }

    size_t code_span(size_t i) {
        size_t j = tick_.find_before(i + 1, end_);
        size_t inner_end = j == npos ? end_ : j;
        out_.append(unicode::trim(s_.substr(i + 1, inner_end - (i + 1))));
        return j == npos ? end_ : j + 1;
    }

    size_t tilde(size_t i) {
        if (i + 1 >= end_ || s_[i + 1] != '~') return copy(i);
        // At least two characters must follow the "~~".
        size_t p = i + 2;
        size_t chars = 0;
        while (p < end_ && chars < 2) {
            p += unicode::seq_len(static_cast<unsigned char>(s_[p]));
            ++chars;
        }
        if (chars < 2) return i + 2;
        size_t j = tilde2_.find_before(i + 2, end_);
        if (j != npos) return nest(i + 2, j, j + 2);
        // Unclosed: everything up to the last character is stripped, the last one handled alone.
        size_t last = end_;
        unicode::prev_cp(s_.substr(0, end_), last);
        if (last < i + 2) last = i + 2;
        return nest(i + 2, last, last);
    }

    // The closer matching the opener at i, or npos. Pairs are made over the whole line at the
    // first call; within a narrower range a pair closing beyond it counts as unclosed, which is
    // what counting depth inside that range gives. One entry per unescaped opener in line order
    // (its closer or npos): a line holds few, so this stays small.
    size_t matching(size_t i, char open, char close, std::vector<std::pair<size_t, size_t>>& pairs, bool& made) {
        if (!made) {
            made = true;
            steps_ += s_.size();
            std::vector<size_t> stack;
            // Straight from one opener or closer to the next: a line holds few among many bytes.
            const char* const first = s_.data();
            const char* const last = first + s_.size();
            for (const char* at = find_any(first, last, open, close, open, close); at;
                 at = find_any(at + 1, last, open, close, open, close)) {
                const auto k = static_cast<size_t>(at - first);
                if (!escaped_.empty() && escaped_[k]) continue;
                if (s_[k] == open) {
                    stack.push_back(pairs.size());
                    pairs.push_back({k, npos});
                } else if (!stack.empty()) {
                    pairs[stack.back()].second = k;
                    stack.pop_back();
                }
            }
        }
        auto it = std::lower_bound(pairs.begin(), pairs.end(), i,
                                   [](const std::pair<size_t, size_t>& p, size_t pos) { return p.first < pos; });
        size_t m = (it != pairs.end() && it->first == i) ? it->second : npos;
        return (m != npos && m < end_) ? m : npos;
    }

    // Called at an unescaped "[" only, so it is among the pairs' openers.
    size_t matching_bracket(size_t i) { return matching(i, '[', ']', pairs_, pairs_made_); }

    // A footnote reference, link text, destination or label that never closes is no link: the "["
    // is copied and the rest read on as text (a run of unclosed brackets thus costs no nesting).
    size_t bracket(size_t i) {
        if (i + 1 >= end_) return i + 1;
        if (s_[i + 1] == '^') {
            size_t j = close_sq_.find_before(i + 1, end_);
            return j == npos ? copy(i) : j + 1;
        }
        size_t m = matching_bracket(i);
        if (m == npos) return copy(i);
        size_t after = m + 1;
        if (after < end_) {
            if (s_[after] == '(') after = after_destination(after, '(', close_paren_);
            else if (s_[after] == '[') after = after_destination(after, '[', close_sq_);
        }
        if (after == npos) return copy(i);
        return nest(i + 1, m, after);
    }

    size_t angle(size_t i) {
        if (i + 1 >= end_) return copy(i);
        // Autolink: <scheme:...> or <user@host>, up to white space, "<" or ">".
        size_t q = i + 1;
        bool marker = false;
        while (q < end_) {
            unsigned char b = static_cast<unsigned char>(s_[q]);
            if (b == '<' || b == '>') break;
            if (b == ':' || b == '@') marker = true;
            size_t next = q;
            if (unicode::is_white_space(unicode::next_cp(s_.substr(0, end_), next))) break;
            q = next;
        }
        steps_ += q - i;
        if (q < end_ && s_[q] == '>' && q > i + 1 && marker) {
            out_.append(s_.substr(i + 1, q - (i + 1)));
            return q + 1;
        }
        unsigned char c1 = static_cast<unsigned char>(s_[i + 1]);
        if (!is_ascii_letter(c1) && c1 != '/') return copy(i);
        size_t close = gt_.find_before(i + 1, end_);
        if (close == npos) return copy(i);
        tag(s_.substr(i, close + 1 - i));
        return close + 1;
    }

    // An HTML tag leaves nothing, except a picture tag, which leaves its alt or title text.
    void tag(std::string_view t) {
        std::string lower(t);
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        std::string_view rest = std::string_view(lower).substr(1);
        if (rest.size() < 4 || !rest.starts_with("img") || (rest[3] != ' ' && rest[3] != '>' && rest[3] != '/'))
            return;
        static constexpr std::string_view PATTERNS[] = {"alt=\"", "alt='", "title=\"", "title='"};
        for (auto pat : PATTERNS) {
            size_t p = lower.find(pat);
            if (p == std::string::npos) continue;
            size_t v = p + pat.size();
            size_t q = lower.find(pat.back(), v);
            if (q == std::string::npos) continue;
            image_label(t.substr(v, q - v));
            return;
        }
        out_.append("[Image]");
    }

    static inline const std::vector<bool> NONE;  // for the searches that backslashes do not affect

    std::string_view s_;
    std::string& out_;
    std::vector<bool> escaped_;
    size_t begin_ = 0, end_ = 0;
    FrameStack frames_;
    Finder star1_, star2_, star3_, under1_, under2_, under3_, tilde2_, tick_, close_sq_, close_paren_, close_angle_, gt_;
    std::vector<std::pair<size_t, size_t>> pairs_;  // each "[" of the line and its "]" or npos
    std::vector<std::pair<size_t, size_t>> paren_pairs_;  // each "(" and its ")", the same way
    bool pairs_made_ = false;
    bool parens_made_ = false;
    size_t run_begin_ = npos, run_end_ = npos;
    uint64_t steps_ = 0;  // steps, bytes matched over and bytes read past, for the work meter
};

// The first byte from `from` on that can start inline syntax, skipping the underscore runs the
// stripper keeps as they are (between two ASCII alphanumerics, as in snake_case); none before
// `begin` counts as a word's inside.
size_t next_syntax(std::string_view s, size_t from, size_t begin) {
    size_t k = next_special(s, from);
    while (k < s.size() && s[k] == '_') {
        size_t r = k;
        while (r < s.size() && s[r] == '_') ++r;
        if (k <= begin || r >= s.size() || !ascii_is_alnum(s[k - 1]) || !ascii_is_alnum(s[r])) return k;
        k = next_special(s, r);
    }
    return k;
}

// Whether text starts (ends) with a printable ASCII byte, which no trim removes: the common case,
// tested before calling the trims.
bool bare_byte(char c) { return c > 0x20 && c < 0x7F; }
bool starts_bare(std::string_view s) { return !s.empty() && bare_byte(s.front()); }
bool bare_ends(std::string_view s) { return !s.empty() && bare_byte(s.front()) && bare_byte(s.back()); }

// Strips the start of a line as the stripper would, as long as its syntax is of the kinds that
// nest nothing: code spans, backslash escapes, a "!" that opens no image and underscores inside a
// word (prose in notebooks and docstrings is mostly that). Returns where it stopped: the end of the
// line, or the first byte that needs the stripper, which carries on from there. The bytes from
// `copied` to `i` are plain text not yet in `out`.
size_t strip_simple_prefix(std::string_view text, size_t copied, size_t i, std::string& out) {
    while (i < text.size()) {
        const char c = text[i];
        size_t next;
        if (c == '`') {
            const size_t close = text.find('`', i + 1);
            const size_t inner_end = close == npos ? text.size() : close;
            out.append(text.substr(copied, i - copied));
            out.append(unicode::trim(text.substr(i + 1, inner_end - (i + 1))));
            copied = next = close == npos ? text.size() : close + 1;
        } else if (c == '\\') {
            if (i + 1 < text.size() && is_ascii_punct(static_cast<unsigned char>(text[i + 1]))) {
                out.append(text.substr(copied, i - copied));
                copied = i + 1;  // the escaped character is kept, the backslash dropped
                next = i + 2;
            } else {
                next = i + 1;
            }
        } else if (c == '!' && (i + 1 == text.size() || text[i + 1] != '[')) {
            next = i + 1;
        } else if (c == '_') {
            // Kept as it is between two ASCII alphanumerics; any other neighbour needs the stripper.
            size_t r = i;
            while (r < text.size() && text[r] == '_') ++r;
            if (i == 0 || r == text.size() || !ascii_is_alnum(text[i - 1]) || !ascii_is_alnum(text[r])) break;
            next = r;
        } else {
            break;
        }
        i = next < text.size() ? next_special(text, next) : text.size();
    }
    out.append(text.substr(copied, i - copied));
    return i;
}

// A line "**label** text" whose label holds no inline syntax (the key lines of records, bold run-in
// labels) is the label, then the text stripped from there as at a line's top level: what the
// stripper gives, without setting it up for the label. Returns where the text's stripping stopped
// (see strip_simple_prefix), or npos for a line of another shape.
size_t strip_bold_label(std::string_view text, std::string& out) {
    if (text.size() < 5 || text[0] != '*' || text[1] != '*' || text[2] == '*') return npos;
    size_t close = next_syntax(text, 2, 2);
    if (close + 1 >= text.size() || text[close] != '*' || text[close + 1] != '*') return npos;
    out.append(text.substr(2, close - 2));
    return strip_simple_prefix(text, close + 2, next_special(text, close + 2), out);
}

// Appends the stripped text to `out`; most lines have no inline syntax and are copied as they are.
void strip_inline_into(std::string_view text, std::string& out) {
    const size_t first = next_special(text, 0);
    if (first == text.size()) {
        out.append(text);
        return;
    }
    // A bold label is read over once, the rest as any line's text; the plain words before the
    // first candidate are not read a second time.
    const size_t after = first == 0 ? strip_bold_label(text, out) : npos;
    const size_t rest = after != npos ? after : strip_simple_prefix(text, 0, first, out);
    if (rest < text.size()) Stripper(text, out).run(rest);
}

}  // namespace

std::string strip_inline(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    strip_inline_into(text, out);
    return out;
}

std::string strip_block_content(std::string_view text, bool is_list) {
    std::string out;
    out.reserve(text.size());
    strip_block_content_into(text, is_list, out);
    return out;
}

void strip_block_content_into(std::string_view text, bool is_list, std::string& out) {
    out.clear();
    size_t pos = 0;
    while (pos <= text.size()) {
        // The library search: a block's lines are mostly long, a paragraph often one line whole.
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == npos ? npos : nl - pos);
        pos = nl == npos ? text.size() + 1 : nl + 1;

        size_t indent = 0;
        if (is_list) {
            for (char ch : line) {
                if (ch == ' ') indent += 1;
                else if (ch == '\t') indent += 4;
                else break;
                if (indent >= limits::MD_LIST_INDENT_CAP) break;
            }
            if (indent > limits::MD_LIST_INDENT_CAP) indent = limits::MD_LIST_INDENT_CAP;
        }
        std::string_view l = starts_bare(line) ? line : unicode::trim_start(line);
        while (!l.empty() && l.front() == '>') {
            while (!l.empty() && l.front() == '>') l.remove_prefix(1);
            l = unicode::trim_start(l);
        }
        if (is_list) l = strip_list_prefix(l);
        // Strip straight onto the end of `out`, then trim that tail in place.
        const size_t mark = out.size();
        if (mark) out.push_back('\n');
        const size_t body = out.size();
        strip_inline_into(l, out);
        std::string_view tail = std::string_view(out).substr(body);
        std::string_view t = bare_ends(tail) ? tail : unicode::trim(tail);
        if (t.empty()) {
            out.resize(mark);
            continue;
        }
        const size_t lead = static_cast<size_t>(t.data() - (out.data() + body));
        const size_t len = t.size();
        const size_t pad = is_list ? indent : 0;
        // Keep exactly `pad` spaces before the trimmed text.
        out.resize(body + lead + len);
        if (lead > pad) out.erase(body, lead - pad);
        else if (lead < pad) out.insert(body, pad - lead, ' ');
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(body), pad, ' ');
    }
}

}  // namespace brevora::text::markdown
