#include "formats/pdf/layout/lines.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "base/ascii.h"
#include "formats/pdf/layout/lines_internal.h"
#include "formats/pdf/page/geom.h"
#include "codecs/bidi.h"
#include "codecs/unicode.h"

namespace brevora::pdf {

bool same_link(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
    if (!a || !b) return !a && !b;
    return a == b || *a == *b;
}

namespace lines {

namespace {

bool begins_ws(std::string_view s) {
    if (s.empty()) return false;
    size_t i = 0;
    return unicode::is_white_space(unicode::next_cp(s, i));
}
bool ends_ws(std::string_view s) {
    if (s.empty()) return false;
    size_t e = s.size();
    return unicode::is_white_space(unicode::prev_cp(s, e));
}
size_t non_ws_count(std::string_view s) {
    if (s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80)  // most glyphs: one byte
        return unicode::is_white_space(static_cast<char32_t>(s[0])) ? 0 : 1;
    size_t n = 0, i = 0;
    while (i < s.size())
        if (!unicode::is_white_space(unicode::next_cp(s, i))) ++n;
    return n;
}

// A styled run of the line being assembled: where its text starts in the line's text (the runs'
// texts are cut from it once the line is done).
struct SpanStart {
    size_t start;
    const std::shared_ptr<const std::string>* link;
    bool bold, italic;
};

// Inlined: it runs once or twice per glyph.
[[gnu::always_inline]] inline void push(std::vector<SpanStart>& spans, std::string& text, std::string_view piece,
                                        bool bold, bool italic, const std::shared_ptr<const std::string>& link) {
    if (spans.empty() || spans.back().bold != bold || spans.back().italic != italic ||
        (spans.back().link->get() != link.get() && !same_link(*spans.back().link, link)))
        spans.push_back({text.size(), &link, bold, italic});
    if (piece.size() == 1) text.push_back(piece[0]);  // most glyphs: one byte
    else text.append(piece);
}


int64_t size_key(float s) {
    double v = static_cast<double>(s) * 100.0;
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// First class (in creation order) within `tol` of `s`. Class sizes are at least `tol` apart, so
// an ordered index finds the few candidates near `s`.
// Kept as a vector in size order (a line has few classes; a map would allocate for each).
struct ClassIndex {
    float tol;
    std::vector<std::pair<float, size_t>> by_size;
    std::optional<size_t> find(float s) const {
        if (std::isnan(s)) return std::nullopt;
        std::optional<size_t> best;
        auto it = std::lower_bound(by_size.begin(), by_size.end(), s - tol,
                                   [](const std::pair<float, size_t>& e, float v) { return e.first < v; });
        for (; it != by_size.end() && it->first <= s + tol; ++it)
            if (std::fabs(it->first - s) < tol && (!best || it->second < *best)) best = it->second;
        return best;
    }
    void add(float s, size_t idx) {
        if (std::isnan(s)) return;
        auto at = std::upper_bound(by_size.begin(), by_size.end(), s,
                                   [](float v, const std::pair<float, size_t>& e) { return v < e.first; });
        by_size.insert(at, {s, idx});
    }
};

// Stable sorts by x (then, when `by_y`, first by y descending) as integer sorts of packed keys
// with the index last; `keys` is scratch reused from call to call.
struct SortKey {
    uint64_t hi;
    uint32_t index;
    friend bool operator<(const SortKey& a, const SortKey& b) { return a.hi != b.hi ? a.hi < b.hi : a.index < b.index; }
};

void permute(std::vector<const Glyph*>& g, std::vector<SortKey>& keys) {
    // Glyphs mostly come drawn in reading order: an ordered run needs no sort. The indices rise
    // through the keys as made, so their order is that of the values alone.
    if (std::is_sorted(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.hi < b.hi; })) return;
    std::sort(keys.begin(), keys.end());
    std::vector<const Glyph*> sorted(g.size());
    for (size_t k = 0; k < keys.size(); ++k) sorted[k] = g[keys[k].index];
    g.swap(sorted);
}

// What a line holds that only some lines need passes for: blank glyphs (cell padding, form
// blanks; most lines draw their spaces as gaps) and letters that may read right to left (their
// UTF-8 lead bytes start at 0xD6). Taken in the pass that orders the glyphs by x.
struct Survey {
    bool any_blank = false;
    bool maybe_rtl = false;
    bool one_run = true;  // every glyph drawn by one text-showing operation: no runs to cross
    size_t bytes = 0;  // room for the line's text, a space after each glyph
};

Survey stable_sort_by_x(std::vector<const Glyph*>& g, std::vector<SortKey>& keys) {
    Survey s;
    keys.resize(g.size());
    for (size_t i = 0; i < g.size(); ++i) {
        const Glyph* p = g[i];
        keys[i] = {order_bits(order_key(p->x)), static_cast<uint32_t>(i)};
        s.one_run = s.one_run && p->run == g[0]->run;
        const std::string& t = p->text;
        s.bytes += t.size() + 1;
        // A text led by a printable ASCII character is no blank and reads left to right.
        const unsigned char lead = t.empty() ? 0 : static_cast<unsigned char>(t[0]);
        if (lead > ' ' && lead < 0x80) continue;
        s.maybe_rtl = s.maybe_rtl || lead >= 0xD6;
        s.any_blank = s.any_blank || blank_glyph(t);
    }
    permute(g, keys);
    return s;
}

// Where each run's last visible glyph ends on the line being assembled (its own width, character
// spacing not counted). A blank glyph past that end, or in a run of blanks only, is loose: the
// blanks a spreadsheet pads a cell with run on over the next cell, so they never decide where a
// piece of text ends or the next one begins.
struct InkEnds {
    std::vector<std::pair<uint32_t, float>> by_run;
    bool any_blank = false;
    void build(const std::vector<const Glyph*>& g, bool blanks) {
        by_run.clear();
        // Most lines draw no blank glyph at all (their spaces are gaps): nothing to gather then.
        any_blank = blanks;
        if (!any_blank) return;
        // A run's glyphs mostly come together: each stretch of them is one entry.
        for (const Glyph* p : g) {
            if (blank_glyph(p->text)) continue;
            const float end = p->x + p->advance - p->spacing;
            if (!by_run.empty() && by_run.back().first == p->run) by_run.back().second = fmax_skip(by_run.back().second, end);
            else by_run.emplace_back(p->run, end);
        }
        auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(by_run.begin(), by_run.end(), by_number)) std::sort(by_run.begin(), by_run.end(), by_number);
        size_t w = 0;
        for (size_t k = 0; k < by_run.size(); ++k) {
            if (w > 0 && by_run[w - 1].first == by_run[k].first) by_run[w - 1].second = fmax_skip(by_run[w - 1].second, by_run[k].second);
            else by_run[w++] = by_run[k];
        }
        by_run.resize(w);
    }
    // -infinity for a run without a visible glyph.
    float of(uint32_t run) const {
        auto it = std::lower_bound(by_run.begin(), by_run.end(), run,
                                   [](const std::pair<uint32_t, float>& e, uint32_t r) { return e.first < r; });
        return it != by_run.end() && it->first == run ? it->second : -INFINITY;
    }
    bool loose(const Glyph* p) const {
        return any_blank && std::isfinite(p->x) && blank_glyph(p->text) && !(p->x < of(p->run));
    }
};

void stable_sort_by_y_then_x(std::vector<const Glyph*>& g, std::vector<SortKey>& keys) {
    keys.resize(g.size());
    for (size_t i = 0; i < g.size(); ++i) {
        uint64_t y = ~order_bits(order_key(g[i]->y)) & 0xffffffffu;  // descending
        keys[i] = {(y << 32) | order_bits(order_key(g[i]->x)), static_cast<uint32_t>(i)};
    }
    permute(g, keys);
}


// The first letter of a glyph's text that has a direction, else its first character.
char32_t direction_proxy(std::string_view s) {
    size_t i = 0;
    char32_t first = 0;
    while (i < s.size()) {
        char32_t c = unicode::next_cp(s, i);
        if (bidi::strong_of(c) != bidi::Strong::none) return c;
        if (first == 0) first = c;
    }
    return first;
}

// How many glyphs of a line read right to left and, when any does, how many left to right (by
// each one's first letter with a direction). Only a text beyond ASCII may read right to left. Kept
// out of line: few lines need it, and the assembly's loop stays small.
[[gnu::noinline]] void count_directions(const std::vector<const Glyph*>& g, size_t& rtl, size_t& ltr) {
    auto ascii = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    for (const Glyph* p : g)
        if (!ascii(p->text)) rtl += bidi::strong_of(direction_proxy(p->text)) == bidi::Strong::right_to_left;
    if (rtl > 0)
        for (const Glyph* p : g) ltr += bidi::strong_of(direction_proxy(p->text)) == bidi::Strong::left_to_right;
}

// A piece of a line's text as laid out (a glyph's text or an inserted space), kept for lines that
// hold right-to-left letters, whose pieces are put in reading order once the line is done.
struct Piece {
    size_t start, size;
    const std::shared_ptr<const std::string>* link;
    bool bold, italic;
    char32_t proxy;
};

// Scratch of one build, reused from line to line.
struct Scratch {
    std::vector<const Glyph*> bolded;
    std::vector<char> dropped;
    std::vector<Piece> pieces;
    std::u32string proxies;
    std::vector<SortKey> keys;
    std::vector<const Glyph*> dir, cur;
    Chains chains;
    std::vector<SpanStart> spans;
    struct SegmentStart {
        size_t start, end;
        float x0, x1;
    };
    std::vector<SegmentStart> segments;
    // Where a run drawn on its own (a spreadsheet's cell) begins after a word gap: the end of the
    // text before it, where its own text starts, its x and the x where the text before ends.
    struct RunGap {
        size_t segment, end, start;
        float x0, x1;
    };
    std::vector<RunGap> run_gaps;
    std::vector<SegmentStart> cut;  // the segments cut where runs part
    std::vector<std::pair<float, size_t>> classes;
    ClassIndex index{0.1f, {}};
    InkEnds ink;
    std::string visual;  // a line to reorder as laid out
};

// What a line's glyphs say of how they are read: the blanks and right-to-left letters among them,
// the repeats taken out (`sc.bolded` holds the glyphs drawn again), the crossing runs set apart.
struct Reading {
    Survey survey;
    size_t rtl = 0, ltr = 0;  // glyphs that read right to left, and (when any does) left to right
    bool apart = false;       // a chain of runs was set apart
    bool reorder() const { return rtl > 0; }
};

Reading prepare(std::vector<const Glyph*>& g, Scratch& sc) {
    Reading r;
    r.survey = stable_sort_by_x(g, sc.keys);
    sc.ink.build(g, r.survey.any_blank);
    drop_repeats(g, r.survey.any_blank, sc.bolded, sc.dropped);
    if (!sc.bolded.empty()) std::sort(sc.bolded.begin(), sc.bolded.end(), std::less<const Glyph*>());
    // Right-to-left letters (Hebrew, Arabic) stand on the page in the reverse of reading order: such
    // a line is laid out piece by piece and then read in order; the line reads right to left when
    // most of its letters do. Dropping repeats takes no text away the survey saw.
    if (r.survey.maybe_rtl) count_directions(g, r.rtl, r.ltr);
    sc.pieces.clear();
    sc.chains.clear();
    r.apart = !r.survey.one_run && set_apart_crossing_runs(g, r.survey.any_blank, sc.chains);
    return r;
}

// The line's segments cut further where a run drawn on its own begins after a word gap, into
// `sc.cut`: a spreadsheet draws each cell by itself, and a right-aligned number may end
// closer before the next cell's text than a word space. Only a table's rows are read by these
// pieces, where the cuts line up over the rows.
void cut_at_runs(Scratch& sc) {
    sc.cut.clear();
    if (sc.run_gaps.empty()) return;
    size_t g = 0;
    for (size_t k = 0; k < sc.segments.size(); ++k) {
        Scratch::SegmentStart sg = sc.segments[k];
        for (; g < sc.run_gaps.size() && sc.run_gaps[g].segment == k; ++g) {
            const auto& rg = sc.run_gaps[g];
            if (!(rg.start > sg.start) || !(rg.end <= sg.end)) continue;
            sc.cut.push_back({sg.start, rg.end, sg.x0, rg.x1});
            sg.start = rg.start;
            sg.x0 = rg.x0;
        }
        sc.cut.push_back(sg);
    }
    if (sc.cut.size() == sc.segments.size()) sc.cut.clear();
}

// The chemical elements' symbols, in order of atomic number.
constexpr std::string_view ELEMENTS[] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar",
    "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr",
    "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe",
    "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf",
    "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs",
    "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

// Whether the letters from `g[k]` on, up to the first other character, are an element's symbol
// whose isotopes' mass numbers reach `number` (from its atomic number to four times that and four
// more).
bool mass_number_before_element(const std::vector<const Glyph*>& g, size_t k, unsigned number) {
    char symbol[3] = {};
    size_t n = 0;
    bool letters = true;  // so far
    for (; k < g.size() && letters; ++k)
        for (size_t i = 0; i < g[k]->text.size() && letters; ++i) {
            const char ch = g[k]->text[i];
            letters = ascii_is_alpha(ch);
            if (letters && n == 2) return false;  // a word, not a symbol
            if (letters) symbol[n++] = ch;
        }
    for (unsigned z = 1; z <= std::size(ELEMENTS); ++z)
        if (ELEMENTS[z - 1] == std::string_view(symbol, n)) return number >= z && number <= 4 * z + 4;
    return false;
}

// A glyph a footnote's mark may be made of: a digit, a letter, an asterisk or a note sign.
bool mark_glyph(std::string_view t) {
    if (t.size() == 1) return ascii_is_alnum(t[0]) || t[0] == '*';
    size_t i = 0;
    const char32_t c = unicode::next_cp(t, i);
    return i == t.size() && (c == U'\u2020' || c == U'\u2021' || c == U'\u00A7' || c == U'\u00B6' || c == U'\u2016');
}

// Where the text begins that a footnote's mark opening the line stands before, raised and small:
// TeX sets the mark against the note's text with no gap, and the two are words apart. The mark is
// one to three glyphs of one run at most four fifths of the text's size, their baselines a quarter of
// that size higher at least; the text is of another run and opens with a word or an opening bracket
// or quote, and is no element's symbol after its mass number (a raised 131 before "I" is
// iodine-131). Null when the line opens otherwise.
const Glyph* raised_mark_end(const std::vector<const Glyph*>& g) {
    constexpr size_t MOST = 3;
    // Most lines open with a run longer than a mark: told by the runs alone.
    size_t k = 1;
    while (k < g.size() && k <= MOST && g[k]->run == g[0]->run) ++k;
    if (k > MOST || k == g.size()) return nullptr;
    float largest = 0, lowest = INFINITY;
    bool digits = true;
    unsigned number = 0;
    for (size_t j = 0; j < k; ++j) {
        if (!mark_glyph(g[j]->text)) return nullptr;
        largest = std::max(largest, g[j]->size);
        lowest = std::min(lowest, g[j]->y);
        digits = digits && ascii_is_digit(g[j]->text[0]);
        if (digits) number = number * 10 + static_cast<unsigned>(g[j]->text[0] - '0');
    }
    const Glyph& p = *g[k];
    if (!(largest <= 0.8f * p.size) || !(lowest >= p.y + 0.25f * p.size)) return nullptr;
    size_t i = 0;
    const char32_t c = unicode::next_cp(p.text, i);
    if (!unicode::is_alphanumeric(c) && std::u32string_view(U"([\"'\u201C\u2018\u00AB").find(c) == std::u32string_view::npos)
        return nullptr;
    return digits && mass_number_before_element(g, k, number) ? nullptr : &p;
}

// Lays the glyphs out as the line's text, with the spaces their gaps make, into `line.text`,
// `sc.spans`, `sc.segments` and, for a line to reorder, `sc.pieces`; sets where the line starts and
// ends.
void lay_out(Line& line, const std::vector<const Glyph*>& g, const Reading& r, Scratch& sc) {
    const InkEnds& ink = sc.ink;
    const Chains& chains = sc.chains;
    const bool reorder = r.reorder();
    // Glyphs drawn again (read once) are few: most lines have none to look up.
    const bool overprinted = !sc.bolded.empty();
    auto bold_of = [&](const Glyph* p) {
        return p->bold ||
               (overprinted && std::binary_search(sc.bolded.begin(), sc.bolded.end(), p, std::less<const Glyph*>()));
    };
    const Glyph* prev = nullptr;
    line.text.reserve(r.survey.bytes);
    // Spans and segments are runs of the line's text: each is cut from it once, at its final size.
    // A segment holds what the line holds from its first glyph on, spaces included.
    auto& spans = sc.spans;
    auto& segments = sc.segments;
    spans.clear();
    segments.clear();
    float smallest = INFINITY, largest = -INFINITY, prev_end = -INFINITY, prev_size = 0;
    // The run of the letters last laid out, and whether a word gap (a blank or an inserted space)
    // came since.
    uint32_t ink_run = 0;
    bool gap_since_ink = false, any_ink = false;
    sc.run_gaps.clear();
    // Not in a line read right to left: its runs stand in the reverse of reading order, and a blank
    // ending one run there is the space before the next piece read.
    const bool loose_blanks = !reorder && r.survey.any_blank;
    // A loose blank of another run than the glyph before it, owed as a space to the next glyph
    // when that one is of another run too: drawn between two runs, it parts them though the next
    // one starts within its width (a footnote's letter, a tab, then its text).
    bool blank_owed = false;
    const Glyph* const after_raised_mark = reorder ? nullptr : raised_mark_end(g);
    for (const Glyph* p : g) {
        if (loose_blanks && ink.loose(p)) {
            // Among the glyphs of another run it is dropped (the gap makes the space); else only
            // its text is kept, a space the gap would have made anyway or one ending the piece.
            if (prev && prev->run != p->run) {
                blank_owed = true;
                continue;
            }
            if (segments.empty()) segments.push_back({std::string::npos, 0, p->x, p->x});
            if (segments.back().start != std::string::npos) segments.back().end = line.text.size() + p->text.size();
            push(spans, line.text, p->text, p->bold, p->italic, p->link);
            gap_since_ink = true;
            continue;
        }
        float gap = p->x - prev_end;
        bool prev_finite = std::isfinite(prev_end);
        bool new_segment = segments.empty() || (prev_finite && gap > 1.3f * p->size);
        if (new_segment) {
            if (!segments.empty()) segments.back().end = line.text.size();
            segments.push_back({std::string::npos, 0, p->x, p->x});
        }
        float m = std::isnan(prev_size) ? p->size : fmax_skip(p->size, prev_size);
        if (std::isnan(m)) m = p->size;
        // A font's own word gap may be narrower than the general one (a word space in justified
        // TeX output is under a fifth of an em); dot leaders, periods set that far apart, stay
        // one run.
        float limit = 0.2f * m;
        if (p->word_gap < limit && !(p->text == "." && !line.text.empty() && line.text.back() == '.'))
            limit = p->word_gap;
        // A run set apart begins a word of its own, and so does what goes back under one.
        bool run_starts = false;
        if (r.apart && prev) {
            const Run *a = chains.chain_of(prev), *b = chains.chain_of(p);
            run_starts = a != b && (b->apart || (a->apart && gap < 0));
        }
        float word_space = prev ? gap + prev->spacing : gap;
        const bool bold = bold_of(p);
        const size_t before_space = line.text.size();
        const bool owed = std::exchange(blank_owed, false) && prev && prev->run != p->run;
        const bool after_mark = p == after_raised_mark;
        if (prev_finite && (word_space > limit || run_starts || owed || after_mark) && !ends_ws(line.text) &&
            !begins_ws(p->text)) {
            if (segments.back().start != std::string::npos) segments.back().end = line.text.size() + 1;
            if (reorder) sc.pieces.push_back({line.text.size(), 1, &p->link, bold, p->italic, U' '});
            push(spans, line.text, " ", bold, p->italic, p->link);
            gap_since_ink = true;
        }
        if (blank_glyph(p->text)) gap_since_ink = true;
        else {
            if (gap_since_ink && any_ink && p->run != ink_run && !new_segment && !reorder &&
                segments.back().start != std::string::npos && prev && !blank_glyph(prev->text))
                sc.run_gaps.push_back({segments.size() - 1, before_space, line.text.size(), p->x, prev->x + prev->advance});
            ink_run = p->run;
            any_ink = true;
            gap_since_ink = false;
        }
        if (segments.back().start == std::string::npos && !p->text.empty()) segments.back().start = line.text.size();
        if (reorder)
            sc.pieces.push_back({line.text.size(), p->text.size(), &p->link, bold, p->italic, direction_proxy(p->text)});
        push(spans, line.text, p->text, bold, p->italic, p->link);
        if (segments.back().start != std::string::npos) segments.back().end = line.text.size();
        segments.back().x1 = p->x + p->advance;
        smallest = fmin_skip(smallest, p->x);
        prev_end = p->x + p->advance;
        largest = fmax_skip(largest, prev_end);
        prev_size = p->size;
        prev = p;
    }
    line.x0 = std::isfinite(smallest) ? smallest : 0;
    line.x1 = std::isfinite(largest) ? largest : 0;
    cut_at_runs(sc);
}

// The pieces of the laid-out text `sc.visual` from `from` to `to`, in reading order, appended to
// `dest` (with their styles to `styled`, when given).
void read_pieces(size_t from, size_t to, bool rtl_line, Scratch& sc, std::string& dest,
                 std::vector<SpanStart>* styled) {
    sc.proxies.clear();
    for (size_t k = from; k < to; ++k) sc.proxies.push_back(sc.pieces[k].proxy);
    for (uint32_t k : bidi::reading_order(sc.proxies, rtl_line)) {
        const Piece& pc = sc.pieces[from + k];
        std::string_view piece = std::string_view(sc.visual).substr(pc.start, pc.size);
        if (styled) push(*styled, dest, piece, pc.bold, pc.italic, *pc.link);
        else dest.append(piece);
    }
}

// Cuts the line's spans and segments from its text, once it is in reading order.
void cut_spans_and_segments(Line& line, const Reading& r, Scratch& sc) {
    const bool reorder = r.reorder();
    auto& spans = sc.spans;
    std::string_view text = line.text;
    line.spans.reserve(spans.size());
    for (size_t k = 0; k < spans.size(); ++k) {
        size_t end = k + 1 < spans.size() ? spans[k + 1].start : text.size();
        line.spans.push_back({std::string(text.substr(spans[k].start, end - spans[k].start)), *spans[k].link,
                              spans[k].bold, spans[k].italic});
    }
    for (const auto& sg : sc.segments) {
        if (sg.start == std::string::npos) continue;
        if (reorder) {
            auto at = [&](size_t byte) {
                return static_cast<size_t>(std::lower_bound(sc.pieces.begin(), sc.pieces.end(), byte,
                                                            [](const Piece& pc, size_t b) { return pc.start < b; }) -
                                           sc.pieces.begin());
            };
            std::string t;
            read_pieces(at(sg.start), at(sg.end), r.rtl > r.ltr, sc, t, nullptr);
            if (!unicode::trim(t).empty()) line.segments.push_back({std::move(t), sg.x0, sg.x1});
            continue;
        }
        std::string_view t = text.substr(sg.start, sg.end - sg.start);
        if (unicode::trim(t).empty()) continue;
        line.segments.push_back({std::string(t), sg.x0, sg.x1});
    }
    // Only a line of two segments or more may be a table's row.
    if (line.segments.size() < 2) return;
    for (const auto& sg : sc.cut) {
        std::string_view t = sg.start == std::string::npos ? std::string_view() : text.substr(sg.start, sg.end - sg.start);
        if (!unicode::trim(t).empty()) line.pieces.push_back({std::string(t), sg.x0, sg.x1});
    }
}

// What a line's visible characters say of its pitch: how many there are, how many are set in a
// fixed-pitch face (ideographs are a full em wide in any face and say nothing of it), the advance
// of the first such letter (a fixed-pitch face gives them all one) and where the first stands.
struct Pitch {
    size_t all = 0, mono = 0;
    float width = 0, ink = INFINITY;
    void add(const Glyph* p, size_t n) {
        all += n;
        ink = fmin_skip(ink, p->x);
        size_t i = 0;
        if (!p->mono || unicode::next_cp(p->text, i) >= 0x2E80) return;
        mono += n;
        const float w = (p->advance - p->spacing) / static_cast<float>(n);
        if (width == 0 && w > 0 && std::isfinite(w)) width = w;
    }
};

// The dominant size of a line's glyphs: the size class carrying the most visible characters. The
// same pass over the characters gathers their pitch.
float dominant_size(const std::vector<const Glyph*>& g, Scratch& sc, Pitch& pitch) {
    auto& classes = sc.classes;
    ClassIndex& index = sc.index;
    classes.clear();
    index.by_size.clear();
    float last_size = NAN;  // a glyph of the size of the one before is in its class
    size_t last_class = 0;
    for (const Glyph* p : g) {
        size_t n = non_ws_count(p->text);
        if (n == 0) continue;
        pitch.add(p, n);
        if (p->size == last_size) {
            classes[last_class].second += n;
            continue;
        }
        size_t c = classes.size();
        if (auto found = index.find(p->size)) c = *found;
        else {
            index.add(p->size, c);
            classes.emplace_back(p->size, 0);
        }
        classes[c].second += n;
        last_size = p->size;
        last_class = c;
    }
    float size = 0;
    if (!classes.empty()) {
        size_t best = 0;
        for (size_t k = 1; k < classes.size(); ++k) {
            const auto& c = classes[k];
            const auto& b = classes[best];
            if (c.second > b.second || (c.second == b.second && size_key(c.first) >= size_key(b.first))) best = k;
        }
        size = classes[best].first;
    }
    return size;
}

// Whether nearly all of a line's visible characters are set in a fixed-pitch face, the advance
// of one of them and where the first stands: code set apart, not a word of it in running text.
void set_pitch(Line& line, const Pitch& pitch) {
    if (pitch.width == 0 || pitch.mono * 10 < pitch.all * 9) return;
    line.mono = true;
    line.char_width = pitch.width;
    line.ink_x0 = std::isfinite(pitch.ink) ? pitch.ink : line.x0;
}

void assemble(std::vector<Line>& out, std::vector<const Glyph*>& g, uint8_t dir, float y, Scratch& sc) {
    const Reading r = prepare(g, sc);
    Line line;
    line.direction = dir;
    line.y = y;
    lay_out(line, g, r, sc);
    if (r.reorder()) {
        sc.visual = std::move(line.text);
        line.text.clear();
        sc.spans.clear();
        read_pieces(0, sc.pieces.size(), r.rtl > r.ltr, sc, line.text, &sc.spans);
    }
    cut_spans_and_segments(line, r, sc);
    if (auto restyled = whole_word_styles(line.spans)) line.spans = std::move(*restyled);
    Pitch pitch;
    line.size = dominant_size(g, sc, pitch);
    set_pitch(line, pitch);
    out.push_back(std::move(line));
    g.clear();
}

}  // namespace

std::vector<Line> build_refs(const std::vector<const Glyph*>& all) {
    std::vector<Line> out;
    Scratch sc;
    // Most text runs one way: all of it is taken in its order, and no other direction is looked for.
    const uint8_t first = all.empty() ? 0 : all.front()->direction;
    const bool one_direction =
        std::all_of(all.begin(), all.end(), [&](const Glyph* g) { return g->direction == first; });
    bool present[256] = {};
    if (one_direction) present[first] = !all.empty();
    else
        for (const Glyph* g : all) present[g->direction] = true;
    for (unsigned dir = one_direction ? first : 0, end = one_direction ? first + 1u : 256u; dir < end; ++dir) {
        if (!present[dir]) continue;
        std::vector<const Glyph*>& gs = sc.dir;
        if (one_direction) {
            gs.assign(all.begin(), all.end());
        } else {
            gs.clear();
            for (const Glyph* g : all)
                if (g->direction == dir) gs.push_back(g);
        }
        stable_sort_by_y_then_x(gs, sc.keys);
        std::vector<const Glyph*>& cur = sc.cur;
        cur.clear();
        float ly = 0, maxsize = 0;
        for (const Glyph* g : gs) {
            if (cur.empty()) {
                cur.push_back(g);
                ly = g->y;
                maxsize = fmax_skip(0.0f, g->size);
                continue;
            }
            maxsize = fmax_skip(maxsize, g->size);
            if (std::fabs(ly - g->y) <= 0.5f * maxsize) cur.push_back(g);
            else {
                assemble(out, cur, static_cast<uint8_t>(dir), ly, sc);
                cur.push_back(g);
                ly = g->y;
                maxsize = g->size;
            }
        }
        if (!cur.empty()) assemble(out, cur, static_cast<uint8_t>(dir), ly, sc);
    }
    return out;
}

std::vector<Line> build(const std::vector<Glyph>& glyphs) {
    std::vector<const Glyph*> refs;
    refs.reserve(glyphs.size());
    for (const Glyph& g : glyphs) refs.push_back(&g);
    return build_refs(refs);
}

}  // namespace lines

}  // namespace brevora::pdf
