#include "formats/pdf/layout/blocks.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/core_limits.h"
#include "codecs/unicode.h"
#include "formats/pdf/layout/blocks_internal.h"

namespace brevora::pdf {

namespace {

size_t non_blank(std::string_view s) {
    size_t n = 0, i = 0;
    while (i < s.size())
        if (!unicode::is_white_space(unicode::next_cp(s, i))) ++n;
    return n;
}

// First entry (in creation order) within the tolerance; entries lie at least the tolerance apart,
// so the ordered index holds only a few candidates near any size.
template <typename Cmp>
std::optional<size_t> first_near(const std::multimap<float, size_t>& idx, float s, float tol, Cmp near) {
    if (std::isnan(s)) return std::nullopt;
    std::optional<size_t> best;
    for (auto it = idx.lower_bound(s - tol); it != idx.end() && it->first <= s + tol; ++it)
        if (near(it->first, s) && (!best || it->second < *best)) best = it->second;
    return best;
}

bool is_bullet(char32_t c) {
    static const char32_t bullets[] = {U'•', U'◦', U'▪', U'‣', U'●', U'∙', U'⁃', U'*', U'-', U'–', U'—'};
    return std::find(std::begin(bullets), std::end(bullets), c) != std::end(bullets);
}

// A number of up to three digits or a single letter, after an optional "(" and before "." or ")";
// letters give a plain item.
std::optional<std::string> numbered_marker(std::string_view token) {
    if (token.empty()) return std::nullopt;
    char last = token.back();
    if ((last != '.' && last != ')') || token.size() == 1) return std::nullopt;
    std::string_view body = token.substr(0, token.size() - 1);
    if (!body.empty() && body[0] == '(') body.remove_prefix(1);
    if (body.empty() || body.size() > 3) return std::nullopt;
    if (std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(body) + ".";
    if (body.size() == 1 && ((body[0] >= 'A' && body[0] <= 'Z') || (body[0] >= 'a' && body[0] <= 'z')))
        return std::string("-");
    return std::nullopt;
}

// A character of the scripts written without spaces between words (Han, kana, Bopomofo, their
// punctuation and full-width forms), whose lines break between any two characters. Hangul is
// written with spaces, and its lines break at them.
bool unspaced(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x312F) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFF61 && c <= 0xFF9F) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

}  // namespace

// Joins the text of a line that runs on into the next line, whose text is `next`: a word broken by
// a hyphen ("exam-" + "ple") is joined, its hyphen dropped unless either part holds another
// ("self-con-" + "tained"); a line of Chinese or Japanese running on into more of it is joined
// as it is, since those scripts put no space between words; anything else is parted by a space.
// Says whether a word broken by a hyphen was joined.
bool run_on(std::string& last, std::string_view next) {
    if (!last.empty() && !next.empty()) {
        size_t lp = last.size(), np = 0;
        if (unspaced(unicode::prev_cp(last, lp)) && unspaced(unicode::next_cp(next, np))) return false;
    }
    if (!last.empty() && last.back() == '-') {
        std::string_view body(last.data(), last.size() - 1);
        // The part after the last white-space character.
        size_t e = body.size();
        while (e > 0) {
            size_t p = e;
            char32_t c = unicode::prev_cp(body, p);
            if (unicode::is_white_space(c)) break;
            e = p;
        }
        std::string_view tail = body.substr(e);
        std::string_view lt = unicode::trim_start(next);
        std::string_view head;
        if (!lt.empty()) {
            size_t k = 0, end = 0;
            while (k < lt.size()) {
                size_t p = k;
                if (unicode::is_white_space(unicode::next_cp(lt, p))) break;
                k = p;
                end = k;
            }
            head = lt.substr(0, end);
        }
        if (!tail.empty() && !head.empty()) {
            size_t tp = tail.size();
            char32_t tc = unicode::prev_cp(tail, tp);
            size_t hp = 0;
            char32_t hc = unicode::next_cp(head, hp);
            if (unicode::is_lowercase(tc) && unicode::is_lowercase(hc)) {
                if (tail.find('-') == std::string_view::npos && head.find('-') == std::string_view::npos)
                    last.pop_back();
                return true;
            }
        }
    }
    last += ' ';
    return false;
}

namespace {

// Whether lines i..end-1, in one size a heading is set in, are a heading justified over them, whose
// stretched word gaps part each line into pieces: the lines end at one right edge and the gaps of
// each are all of one width, as justifying sets them, where a table's columns leave gaps as wide
// as their cells' text leaves them. A line of two pieces, one gap, shows nothing either way.
bool justified_heading(const std::vector<Line>& lines, size_t i, size_t end, const Style& style) {
    // A heading runs over a few lines of a few words; longer runs are left to the table test.
    if (end - i > 4 || !style.level_of(lines[i].size)) return false;
    const float m = std::max(lines[i].size, 1.0f);
    bool stretched = false;
    for (size_t a = i; a < end; ++a) {
        const Line& l = lines[a];
        if (!(std::fabs(l.size - lines[i].size) < 0.6f) || !(std::fabs(l.x1 - lines[i].x1) < 0.5f * m)) return false;
        float narrow = INFINITY, wide = -INFINITY;
        for (size_t p = 1; p < l.segments.size(); ++p) {
            const float gap = l.segments[p].x0 - l.segments[p - 1].x1;
            narrow = std::min(narrow, gap);
            wide = std::max(wide, gap);
        }
        if (!(wide - narrow <= 0.1f * m)) return false;
        stretched = stretched || l.segments.size() >= 3;
    }
    return stretched;
}

void strip_marker(std::vector<Span>& spans) {
    if (spans.empty()) return;
    std::string_view t = unicode::trim_start(spans[0].text);
    size_t sp = t.find_first_of(" \t");
    std::string rest = sp == std::string_view::npos ? std::string() : std::string(unicode::trim_start(t.substr(sp + 1)));
    spans[0].text = std::move(rest);
    std::erase_if(spans, [](const Span& s) { return s.text.empty(); });
}

// Whether line j, set further in than the block's lines i..j-1, carries on their paragraph as the
// body of a hanging indent (a description list's entry, a list item's text under its marker, a
// paragraph beside a margin note). The lines before it all end at one right edge, the region's or
// the one where line j ends too (justified text). A line j that runs to that edge is followed by
// more of the body at its indent; a shorter one ends the paragraph (a second short line at its
// indent reads as an indented block, such as code).
bool hangs_under(const std::vector<Line>& lines, size_t i, size_t j, float R) {
    const Line& c = lines[j];
    float m = std::max(c.size, 1.0f);
    float edge = lines[i].x1;
    for (size_t k = i; k < j; ++k)
        if (!(std::fabs(lines[k].x1 - edge) < m) || lines[k].direction != c.direction) return false;
    bool full = std::fabs(c.x1 - edge) < m;
    if (!full && !(edge >= R - m)) return false;
    bool more = j + 1 < lines.size() && std::fabs(lines[j + 1].x0 - c.x0) < 0.5f * m;
    return full == more;
}

// Whether a word broken at the end of `prev` ("nor-") goes on at the start of `c` ("mal"): such
// lines belong to one paragraph wherever they start and end.
bool breaks_a_word(const Line& prev, const Line& c) {
    std::string_view end = unicode::trim_end(prev.text);
    if (end.empty() || end.back() != '-') return false;
    // Only the last word matters: it is all that is copied.
    size_t from = end.find_last_of(" \t");
    std::string last(end.substr(from == std::string_view::npos ? 0 : from));
    return run_on(last, c.text);
}

// Whether a text can stand as a heading: it is not figures only (a row of a table), it is
// short (a longer one is a paragraph set in a larger size), and it is no piece of a running
// sentence, which starts in lower case or breaks off at a hyphen, comma or semicolon. `lines` is
// the number of lines it spans.
bool reads_as_heading(const std::vector<Span>& spans, size_t lines) {
    std::string text;
    for (const Span& sp : spans) text += sp.text;
    std::string_view t = unicode::trim(text);
    if (t.empty()) return false;
    bool letter = false, digit = false;
    for (size_t i = 0; i < t.size() && !letter;) {
        char32_t c = unicode::next_cp(t, i);
        letter = unicode::is_alphabetic(c);
        digit = digit || (c >= U'0' && c <= U'9');
    }
    if (digit && !letter) return false;
    // Punctuation alone (a rule of underscores or dashes), or one or two letters (a drop cap set
    // large before its paragraph) are no heading; two ideographs may be.
    if (!letter && !digit) return false;
    size_t chars = 0;
    bool wide = false;
    for (size_t i = 0; i < t.size() && chars < 3;) {
        char32_t c = unicode::next_cp(t, i);
        if (unicode::is_white_space(c)) continue;
        ++chars;
        wide = wide || c >= 0x2E80;
    }
    if (chars <= 2 && !wide) return false;
    // A heading line holds a few words; a heading wrapped over two lines may hold twice as many.
    if (blocks::word_count(t) > 14 * std::min<size_t>(lines, 2)) return false;
    size_t b = 0;
    if (unicode::is_lowercase(unicode::next_cp(t, b))) return false;
    char last = t.back();
    // Lines that run on to a full stop are a paragraph set in a larger size.
    if (lines > 1 && last == '.') return false;
    return last != '-' && last != ',' && last != ';';
}

// A line set between two dashes ("- 2 -", "– iv –") is a page number or an ornament, not an item
// opened by its first dash.
bool framed_by_dashes(std::string_view text) {
    std::string_view t = unicode::trim(text);
    size_t i = 0, e = t.size();
    if (t.empty()) return false;
    char32_t open = unicode::next_cp(t, i);
    if (open != U'-' && open != U'–' && open != U'—') return false;
    if (i >= e || unicode::prev_cp(t, e) != open || e <= i) return false;
    size_t b = e;
    return unicode::is_white_space(unicode::prev_cp(t, b));
}

std::optional<std::string> list_marker(const Line& l) {
    if (framed_by_dashes(l.text)) return std::nullopt;
    return blocks::marker_of(l.text);
}

// Where the words after a list item's marker start on its line: the next segment's edge when the
// marker stands apart, else estimated by the words' share of the characters of the segment they
// start in. Set only for a line that opens with a marker and words after it.
std::optional<float> item_text_x(const Line& l) {
    if (l.segments.empty() || !list_marker(l)) return std::nullopt;
    std::string_view first = l.segments[0].text;
    std::string_view t = unicode::trim_start(first);
    const size_t sp = t.find_first_of(" \t");
    const std::string_view rest = sp == std::string_view::npos ? std::string_view() : unicode::trim_start(t.substr(sp + 1));
    if (rest.empty()) {
        if (l.segments.size() < 2) return std::nullopt;
        return l.segments[1].x0;
    }
    const Segment& sg = l.segments[0];
    const size_t all = unicode::char_count(first), after = unicode::char_count(rest);
    if (all == 0 || !(sg.x1 > sg.x0)) return std::nullopt;
    return sg.x0 + (sg.x1 - sg.x0) * static_cast<float>(all - after) / static_cast<float>(all);
}

// Where a line's first visible character stands.
float ink_start(const Line& l) { return l.mono ? l.ink_x0 : l.x0; }

// The end of the run of lines from i that can make a code block: each line carries on the code of
// the one before (with no blank line between them in a text set in a fixed-pitch face throughout,
// whose paragraphs part so). i itself when line i is no such line, or sets a heading's size.
size_t code_run(const std::vector<Line>& lines, size_t i, const Style& style) {
    const Line& first = lines[i];
    if (!first.mono || first.direction != 0 || style.level_of(first.size)) return i;
    size_t j = i + 1;
    while (j < lines.size() && blocks::code_follows(lines[j - 1], lines[j], style.mono_body ? 1.8f : 4.5f)) ++j;
    return j;
}

// Whether a run of fixed-pitch lines in a text set so throughout reads as code rather than as its
// prose: lines indented from the run's left edge, and ragged, most of them ending well before the
// region's right edge R where running text wraps.
bool reads_as_code(const std::vector<Line>& lines, size_t i, size_t end, float R) {
    if (end - i < 2) return false;
    float left = INFINITY;
    for (size_t k = i; k < end; ++k) left = std::min(left, ink_start(lines[k]));
    bool indented = false;
    size_t full = 0;
    for (size_t k = i; k < end; ++k) {
        const float w = std::max(lines[k].char_width, 0.1f);
        indented = indented || ink_start(lines[k]) > left + 0.8f * w;
        full += lines[k].x1 >= R - 8 * w;
    }
    return indented && full * 2 < end - i;
}

// The code of lines i..end-1 as text: each line's indent from the block's left edge in characters
// of its face, as spaces; a blank line where the lines stand apart by twice their spacing or more.
std::string code_text(const std::vector<Line>& lines, size_t i, size_t end) {
    float left = INFINITY, pitch = 1.5f * std::max(lines[i].size, 1.0f);
    for (size_t k = i; k < end; ++k) {
        left = std::min(left, ink_start(lines[k]));
        if (k > i) pitch = std::min(pitch, lines[k - 1].y - lines[k].y);
    }
    std::string out;
    for (size_t k = i; k < end; ++k) {
        const Line& l = lines[k];
        if (k > i) {
            out += '\n';
            const float apart = (lines[k - 1].y - l.y) / pitch;
            for (int b = 1; b < 4 && apart >= static_cast<float>(b) + 0.5f; ++b) out += '\n';
        }
        const float columns = (ink_start(l) - left) / std::max(l.char_width, 0.1f);
        if (columns >= 0.5f)
            out.append(static_cast<size_t>(std::lround(std::min(columns, static_cast<float>(limits::PDF_CODE_INDENT_MAX)))),
                       ' ');
        out += unicode::trim(l.text);
    }
    return out;
}

// Bold carries at least nine tenths of the visible characters of the spans.
bool mostly_bold(const std::vector<Span>& spans) {
    if (std::none_of(spans.begin(), spans.end(), [](const Span& sp) { return sp.bold; })) return false;
    size_t all = 0, bold = 0;
    for (const Span& sp : spans) {
        size_t n = non_blank(sp.text);
        all += n;
        if (sp.bold) bold += n;
    }
    return all > 0 && bold * 10 >= all * 9;
}

// The usual distance between the baselines of a region's lines of one size, learnt from the
// pairs of neighbouring lines of that size. The lower quartile is taken: the gaps between
// paragraphs, and lines raised by a superscript, stay above it while most pairs lie within
// paragraphs.
class LinePitch {
public:
    explicit LinePitch(const std::vector<Line>& lines) {
        for (size_t k = 1; k < lines.size(); ++k) {
            const Line& a = lines[k - 1];
            const Line& b = lines[k];
            float d = a.y - b.y;
            if (a.direction == b.direction && std::fabs(a.size - b.size) < 0.6f && b.size > 0 && d > 0 &&
                d < 3 * b.size)
                pairs_.emplace_back(b.size, d);
        }
        std::sort(pairs_.begin(), pairs_.end());
    }
    // The pitch of lines of size s, or nothing when fewer than two pairs show it.
    std::optional<float> of(float s) {
        if (!(s > 0)) return std::nullopt;
        // Sizes within a tenth of a point share a learnt pitch, so a page set in many sizes close
        // together is still read in time linear in its lines.
        auto key = static_cast<int64_t>(std::llround(s * 10));
        if (auto it = seen_.find(key); it != seen_.end()) return it->second;
        auto lo = std::lower_bound(pairs_.begin(), pairs_.end(), std::pair<float, float>(s - 0.6f, -INFINITY));
        auto hi = std::lower_bound(lo, pairs_.end(), std::pair<float, float>(s + 0.6f, -INFINITY));
        std::optional<float> pitch;
        if (hi - lo >= 2) {
            room_.clear();
            for (auto it = lo; it != hi; ++it) room_.push_back(it->second);
            auto q = room_.begin() + static_cast<std::ptrdiff_t>(room_.size() / 4);
            std::nth_element(room_.begin(), q, room_.end());
            pitch = *q;
        }
        seen_.emplace(key, pitch);
        return pitch;
    }

private:
    std::vector<std::pair<float, float>> pairs_;  // (size, distance to the line above)
    std::map<int64_t, std::optional<float>> seen_;
    std::vector<float> room_;
};

// Whether line c starts a new paragraph after `prev` although both sit at one left edge with no
// gap: `prev` stopped short of the right edge `right` though the first word of c would have fitted
// there, so its break was the writer's, not the line's. A line broken only because the next word
// was too long runs on. The word's width is estimated from its share of c's characters, taken
// generously so that an estimate on the small side does not cut a running paragraph.
bool ends_by_choice(const Line& prev, const Line& c, float right) {
    float m = std::max(c.size, 1.0f);
    float room = right - prev.x1;
    if (!(room > 2.5f * m)) return false;
    std::string_view t = unicode::trim(c.text);
    size_t all = 0, word = 0, i = 0;
    bool in_word = true;
    while (i < t.size()) {
        char32_t ch = unicode::next_cp(t, i);
        ++all;
        if (unicode::is_white_space(ch)) in_word = false;
        if (in_word) ++word;
        // Ideographic text breaks after any character: its first word is one character.
        if (ch >= 0x2E80) in_word = false;
    }
    if (all == 0) return false;
    float width = (c.x1 - c.x0) * static_cast<float>(word) / static_cast<float>(all);
    return 1.25f * width + 0.5f * m < room;
}

}  // namespace

size_t Style::non_blank_chars(std::string_view text) { return non_blank(text); }

Style Style::of(const std::vector<Line>& lines) {
    std::vector<std::pair<float, size_t>> counts;
    counts.reserve(lines.size());
    for (const Line& l : lines) counts.emplace_back(l.size, non_blank(l.text));
    return of_counts(counts);
}

Style Style::of_counts(const std::vector<std::pair<float, size_t>>& lines) {
    Style st;
    std::vector<std::pair<float, size_t>> entries;
    std::multimap<float, size_t> idx;
    size_t total = 0;
    for (const auto& [size, n] : lines) {
        if (n == 0 || !(size > 0)) continue;
        total += n;
        auto hit = first_near(idx, size, 0.6f, [](float a, float b) { return std::fabs(a - b) < 0.6f; });
        if (hit) entries[*hit].second += n;
        else {
            idx.emplace(size, entries.size());
            entries.emplace_back(size, n);
        }
    }
    if (entries.empty()) return st;
    size_t best = 0;
    for (size_t k = 1; k < entries.size(); ++k)
        if (entries[k].second >= entries[best].second) best = k;
    st.body_size = entries[best].first;
    // A size that carries a third as much text as the body's or more is running text too (a
    // letter's body over the small print of its address lines and footer): a heading stands above
    // every such size, not merely above the smallest text.
    float text_size = st.body_size;
    for (const auto& e : entries)
        if (e.second * 3 >= entries[best].second) text_size = std::max(text_size, e.first);
    size_t threshold = std::max<size_t>(total / 500, 8);
    for (const auto& e : entries)
        if (e.first > 1.12f * text_size && e.second >= threshold) st.heading_sizes.push_back(e.first);
    std::stable_sort(st.heading_sizes.begin(), st.heading_sizes.end(), [](float a, float b) { return a > b; });
    return st;
}

std::optional<uint8_t> Style::level_of(float size) const {
    for (size_t k = 0; k < heading_sizes.size(); ++k)
        if (std::fabs(heading_sizes[k] - size) < 0.6f) return static_cast<uint8_t>(std::min<size_t>(k + 1, 6));
    return std::nullopt;
}

namespace blocks {

bool code_follows(const Line& a, const Line& b, float sizes) {
    const float dy = a.y - b.y;
    return a.mono && b.mono && a.direction == 0 && b.direction == 0 && std::fabs(a.size - b.size) < 0.6f && dy > 0 &&
           dy <= sizes * std::max(a.size, 1.0f);
}

std::optional<std::string> marker_of(std::string_view text) {
    std::string_view t = unicode::trim_start(text);
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    char32_t first = unicode::next_cp(t, i);
    if (is_bullet(first) && i < t.size()) {
        size_t j = i;
        if (unicode::is_white_space(unicode::next_cp(t, j))) return std::string("-");
    }
    size_t sp = t.find_first_of(" \t");
    if (sp == std::string_view::npos) return std::nullopt;
    if (unicode::trim(t.substr(sp + 1)).empty()) return std::nullopt;
    return numbered_marker(t.substr(0, sp));
}

bool lone_marker(std::string_view text) {
    std::string_view t = unicode::trim(text);
    if (t.empty()) return false;
    size_t i = 0;
    if (is_bullet(unicode::next_cp(t, i)) && i == t.size()) return true;
    return numbered_marker(t).has_value();
}

size_t word_count(std::string_view text) {
    size_t n = 0, i = 0;
    bool in_word = false;
    while (i < text.size()) {
        bool blank = unicode::is_white_space(unicode::next_cp(text, i));
        if (!blank && !in_word) ++n;
        in_word = !blank;
    }
    return n;
}

std::vector<Span> join(const std::vector<const Line*>& lines) {
    std::vector<Span> out;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = *lines[li];
        if (li > 0 && !out.empty()) {
            std::string& last = out.back().text;
            run_on(last, l.text);
        }
        for (const Span& s : l.spans) {
            if (!out.empty() && out.back().bold == s.bold && out.back().italic == s.italic &&
                same_link(out.back().link, s.link))
                out.back().text += s.text;
            else
                out.push_back(s);
        }
    }
    return out;
}

std::vector<Block> build(const std::vector<Line>& lines, const Style& style) {
    std::vector<Block> out;
    // The right edge where running text wraps: a line of code run on past it (too long for its
    // column) does not move it, or every line of the prose beside would end short of it.
    float R = -INFINITY, code_right = -INFINITY;
    for (const Line& l : lines)
        if (!std::isnan(l.x1)) (l.mono ? code_right : R) = std::max(l.mono ? code_right : R, l.x1);
    if (R == -INFINITY) R = code_right;
    size_t i = 0;
    // The table test of each start position is remembered: lines with two or more segments are
    // looked at once per run, not once per candidate.
    std::vector<int8_t> table_memo(lines.size(), -1);
    std::vector<size_t> run_end(lines.size(), 0);
    std::vector<size_t> run_start(lines.size(), 0);
    // A run may hold lines of one segment that wrap a row's cells, so every such line after a
    // line of two or more segments counts as part of the run here (an over-estimate keeps the cap).
    auto segs = [&](size_t k) { return lines[k].segments.size(); };
    for (size_t k = 0; k < lines.size(); ++k)
        run_start[k] = (k > 0 && segs(k) >= 1 && segs(k - 1) >= 1 && (segs(k) >= 2 || segs(k - 1) >= 2) &&
                        (segs(k - 1) >= 2 || run_start[k - 1] != k - 1))
                           ? run_start[k - 1]
                           : k;
    // The last table found, as its test read it, for reading its rows once it is reached.
    struct Found {
        size_t at = SIZE_MAX, end = 0;
        std::vector<Column> cols;
        std::vector<char> wrapped;
        bool by_runs = false;
    } found;
    auto table_starts = [&](size_t k) {
        if (k - run_start[k] > limits::PDF_TABLE_STARTS_PER_RUN_MAX) return false;
        if (table_memo[k] < 0) {
            Found t;
            table_memo[k] =
                table_at(lines, k, t.end, &t.cols, &t.wrapped, &t.by_runs) && !justified_heading(lines, k, t.end, style)
                    ? 1
                    : 0;
            run_end[k] = t.end;
            if (table_memo[k] == 1) {
                t.at = k;
                found = std::move(t);
            }
        }
        return table_memo[k] == 1;
    };
    // In a text set in a fixed-pitch face throughout, a run that does not read as code is prose to
    // its end: it is judged once.
    size_t prose_until = 0;
    LinePitch pitches(lines);
    while (i < lines.size()) {
        if (size_t end = i < prose_until ? i : code_run(lines, i, style); end > i) {
            // A table set in a fixed-pitch face keeps its cells: each of its lines has two pieces or more.
            bool table = std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                     lines.begin() + static_cast<std::ptrdiff_t>(end),
                                     [](const Line& l) { return l.segments.size() >= 2; }) &&
                         table_starts(i);
            if (style.mono_body && !table && !reads_as_code(lines, i, end, R)) {
                prose_until = end;
            } else if (!table) {
                Block b;
                b.kind = Block::Kind::Code;
                b.spans.push_back({code_text(lines, i, end), nullptr, false, false});
                out.push_back(std::move(b));
                i = end;
                continue;
            }
        }
        if (table_starts(i)) {
            if (found.at != i) {
                found = Found{};
                table_at(lines, i, found.end, &found.cols, &found.wrapped, &found.by_runs);
            }
            const size_t end = found.end;
            const std::vector<Column> cols = std::move(found.cols);
            const std::vector<char> wrapped = std::move(found.wrapped);
            const bool by_runs = found.by_runs;
            found.at = SIZE_MAX;
            std::vector<const Line*> run;
            for (size_t k = i; k < end; ++k) run.push_back(&lines[k]);
            Block b;
            b.kind = Block::Kind::Table;
            b.rows = rows_of(run, cols, wrapped, by_runs);
            out.push_back(std::move(b));
            i = end;
            continue;
        }
        const Line& first = lines[i];
        float s = first.size;
        auto lvl = style.level_of(s);
        // The left edge of the block's later lines: the first line's, the deeper one of a paragraph
        // set with a hanging indent, or the shallower one under an indented first line.
        float left = first.x0;
        bool hanging = false, item = false;
        // The block's line pitch: the region's for its size, else the one its first two lines set.
        std::optional<float> pitch = pitches.of(s);
        bool bold = first.direction == 0 && mostly_bold(first.spans);
        size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            const Line& c = lines[j];
            const Line& prev = lines[j - 1];
            if (table_starts(j)) break;
            if (!style.heading_sizes.empty() && style.level_of(c.size) != lvl) break;
            if (std::fabs(c.size - s) >= 0.6f) break;
            if (c.mono != first.mono) break;  // code stands apart from the prose around it
            if (list_marker(c)) break;
            float m = std::max(c.size, 1.0f);
            // A word broken at the line before goes on here: no break by position or spacing.
            bool word = breaks_a_word(prev, c);
            // Paragraph spacing: a gap clearly beyond the block's line pitch.
            float gap = prev.y - c.y;
            if (pitch && gap > *pitch + 0.4f * m && !word) break;
            const bool had_pitch = pitch.has_value();
            if (!pitch && gap > 0 && gap < 3 * m) pitch = gap;
            // A hanging paragraph's lines are short against its own right edge, which a margin note
            // or a wider line elsewhere in the region does not move.
            float right = hanging && !item ? first.x1 : R;
            // Bold lines that stop short before a line of ordinary weight: a heading over its text.
            // Asked only while every line so far is bold: it answers nothing once one is not.
            bool bold_line = bold && mostly_bold(c.spans);
            if (bold && !bold_line && prev.x1 < right - 2.5f * m && !word) break;
            bold = bold && bold_line;
            if (c.x0 > (hanging ? left : first.x0) + 1.2f * m) {
                if (!hanging && hangs_under(lines, i, j, R)) {
                    left = c.x0;
                    hanging = true;
                    continue;
                }
                // A list item's wrapped line, under the words after its marker: its first line
                // need not reach the region's edge (a ragged item's does not), only stop where the
                // next word would not have fitted.
                if (j == i + 1 && c.direction == 0 && first.direction == 0 && (had_pitch || gap < 1.6f * m) &&
                    !ends_by_choice(first, c, R)) {
                    auto at = item_text_x(first);
                    if (at && std::fabs(c.x0 - *at) < 1.0f * m) {
                        left = c.x0;
                        hanging = item = true;
                        continue;
                    }
                }
                if (!word) break;
            }
            if (hanging && c.x0 < left - 1.2f * m && !word) break;  // back out at the first line's edge: the next item
            // Under an indented first line, a line indented again opens the next paragraph.
            if (!hanging && left < first.x0 - 0.5f * m && c.x0 > left + 0.5f * m && !word) break;
            // A line that starts left of the block's edge ends an indented block, unless it is the
            // second line under a first line indented as a paragraph's (set as the edge below).
            bool under_indent = j == i + 1 && first.x1 >= R - 2.5f * m;
            if (!hanging && c.x0 < left - 0.5f * m && !under_indent && !word) break;
            if (std::fabs(c.x0 - left) < 0.5f * m && !word && ends_by_choice(prev, c, right)) break;
            // A paragraph whose first line is indented (and runs on: it is not short) has its left
            // edge at its second line.
            if (j == i + 1 && c.x0 < first.x0 - 0.5f * m && first.x1 >= R - 2.5f * m) left = c.x0;
        }
        std::vector<const Line*> ls;
        for (size_t k = i; k < j; ++k) ls.push_back(&lines[k]);
        Block b;
        if (first.direction == 0 && lvl) {
            b.kind = Block::Kind::Heading;
            b.level = *lvl;
            b.spans = join(ls);
        } else if (first.direction == 0 && bold) {
            // Bold lines, the last of them ending well before the region's right edge (a bold
            // paragraph runs on to it). A heading's wrapped last line is short by the usual measure.
            const Line& last = lines[j - 1];
            float room = (j - i > 1 ? 2.5f : 4.0f) * std::max(s, 1.0f);
            bool heading = !unicode::trim(first.text).empty() && !(s < style.body_size - 0.6f) && !(last.x1 > R - room);
            if (heading) {
                b.kind = Block::Kind::Heading;
                b.level = static_cast<uint8_t>(std::min<size_t>(style.heading_sizes.size() + 1, 6));
                b.spans = join(ls);
            }
        }
        if (b.kind == Block::Kind::Heading && !reads_as_heading(b.spans, ls.size())) b.kind = Block::Kind::Paragraph;
        if (b.kind != Block::Kind::Heading) {
            if (auto mk = list_marker(first)) {
                b.kind = Block::Kind::ListItem;
                b.marker = *mk;
                b.spans = join(ls);
                strip_marker(b.spans);
            } else {
                b.kind = Block::Kind::Paragraph;
                b.spans = join(ls);
            }
        }
        out.push_back(std::move(b));
        i = j;
    }
    return out;
}

}  // namespace blocks

}  // namespace brevora::pdf
