#include "formats/pdf/layout/regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "base/core_limits.h"
#include "codecs/unicode.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/layout/regions_internal.h"
#include "formats/pdf/page/geom.h"

namespace brevora::pdf::regions {

namespace {

constexpr unsigned MAX_DEPTH = limits::PDF_REGION_SPLIT_MAX_DEPTH;

// `built`, when given, holds the lines of `g` already.
void emit(const Refs& g, std::vector<Region>& out, std::vector<Line>* built) {
    std::vector<Line> ls = built ? std::move(*built) : lines::build_refs(g);
    if (!ls.empty()) out.push_back(std::move(ls));
}

// The glyphs of `g` (in the order drawn) that carry on a line of code from a column to the left go
// to that column's group: the run that crosses a gutter may be cut where the line's blanks are as
// wide as the gutter looked for. Returns whether any moved; the groups then hold their glyphs in
// the order drawn.
bool code_lines_whole(const Refs& g, std::vector<Refs>& groups) {
    std::vector<std::pair<const Glyph*, uint32_t>> where;
    for (size_t c = 0; c < groups.size(); ++c)
        for (const Glyph* p : groups[c]) where.emplace_back(p, static_cast<uint32_t>(c));
    std::sort(where.begin(), where.end());
    auto group_of = [&](const Glyph* p) -> uint32_t* {
        auto it = std::lower_bound(where.begin(), where.end(), std::pair<const Glyph*, uint32_t>{p, 0});
        return it != where.end() && it->first == p ? &it->second : nullptr;
    };
    bool moved = false;
    for (size_t k = 1; k < g.size(); ++k) {
        if (!code_runs_on(*g[k - 1], *g[k])) continue;
        uint32_t *a = group_of(g[k - 1]), *b = group_of(g[k]);
        if (a && b && *b > *a) *b = *a, moved = true;
    }
    if (!moved) return false;
    for (Refs& grp : groups) grp.clear();
    for (const Glyph* p : g)
        if (uint32_t* c = group_of(p)) groups[*c].push_back(p);
    return true;
}

// Whether some strip of the glyphs' extent, `width` wide, holds few glyphs with text on both sides
// of it: a cheap look, without building lines, that most regions hold no gutter crossed by a line.
bool thin_strip(const Refs& g, float width, std::vector<int64_t>& cover) {
    const auto extent = x_extent(g);
    const float lo = extent.first, hi = extent.second;  // named apart: a lambda below takes lo
    const float bin = width / 4;
    if (!(hi - lo > 2 * width) || !(bin > 0)) return false;
    // Counted as floats first: an extent past what a size holds (far-flung glyphs) takes the most.
    constexpr size_t BINS_MAX = limits::PDF_PAGE_GUTTERS_MAX * 64;
    const float count = (hi - lo) / bin;
    const size_t bins = count < static_cast<float>(BINS_MAX) ? static_cast<size_t>(count) + 1 : BINS_MAX;
    const float scale = static_cast<float>(bins) / (hi - lo), last = static_cast<float>(bins - 1);
    cover.assign(bins + 1, 0);
    // Clamped before the conversion, which a glyph far past the extent (drawn backwards) would
    // overflow; a bin's index fits an int, whose conversion is one instruction.
    static_assert(BINS_MAX < INT32_MAX);
    auto at = [&](float x) {
        return static_cast<size_t>(static_cast<int32_t>(std::min(last, std::max(0.0f, (x - lo) * scale))));
    };
    for (const Glyph* p : g) {
        if (!std::isfinite(p->x) || !std::isfinite(p->x + p->advance)) continue;
        ++cover[at(p->x)];
        --cover[at(p->x + p->advance) + 1];
    }
    // Each crossing line covers a bin with a glyph or two; text beside stacks a few lines at least.
    // The bins at a strip's edges are partly covered by the text beside it.
    constexpr int64_t thin = 6, text = 3;
    const size_t needed = std::max<size_t>(1, static_cast<size_t>(width * scale) / 2);
    int64_t c = 0;
    size_t run = 0;
    bool text_before = false;
    for (size_t k = 0; k < bins; ++k) {
        c += cover[k];
        if (c > thin) {
            if (c >= text && run >= needed && text_before) return true;
            run = 0;
        } else {
            ++run;
        }
        if (c >= text && run == 0) text_before = true;
    }
    return false;
}

// Whether the glyphs of `g` at `run` (left to right on one line) are a line of code run on past its
// column and drawn over the start of a line of the next column, which the line builder took into
// its run: glyphs in another face start under the code, and they hold words (a few letters at
// least). `own` then holds the code's glyphs (indices of `g`): from the run's first, in a
// fixed-pitch face on its baseline, one after another a blank or two apart whatever lies between;
// code further on is inline code in prose. Marks set within code in another face (brackets, bars, a
// line number) are no words, and text that only follows the code (a name in the margin, then
// prose) lies under none of it.
bool code_over_words(const Refs& g, std::span<const uint32_t> run, float med, std::vector<uint32_t>& own) {
    const Glyph& lead = *g[run[0]];
    if (!lead.mono) return false;
    own.assign(1, run[0]);
    // The glyphs in another face: where each starts, whether off the code's baseline, and whether
    // a letter.
    struct Other {
        float x;
        bool off, letter;
    };
    std::vector<Other> others;
    const float on_baseline = 0.1f * std::max(lead.size, 1.0f);
    bool chained = true;
    for (size_t j = 1; j < run.size(); ++j) {
        const Glyph& p = *g[run[j]];
        const bool off = !(std::fabs(p.y - lead.y) <= on_baseline);
        if (chained && p.mono && !off) {
            const Glyph& last = *g[own.back()];
            if (p.x - (last.x + last.advance) <= 2.5f * std::max(p.advance, last.advance)) {
                own.push_back(run[j]);
                continue;
            }
            chained = false;
        }
        if (p.mono) continue;
        size_t i = 0;
        others.push_back({p.x, off, unicode::is_alphabetic(unicode::next_cp(p.text, i))});
    }
    // Words under the code: a few letters at least, or a line that starts under it off its baseline
    // and holds them.
    constexpr size_t WORDS_LETTERS = 8;
    const Glyph& last = *g[own.back()];
    const float end = last.x + last.advance - med;
    size_t letters = 0, letters_under = 0;
    bool off_under = false;
    for (const Other& o : others) {
        letters += o.letter;
        letters_under += o.letter && o.x < end;
        off_under = off_under || (o.off && o.x < end);
    }
    return letters_under >= WORDS_LETTERS || (off_under && letters >= WORDS_LETTERS);
}

// A run of glyphs on one line of `crossed_division`, closer to each other than the gutter looked for.
struct CrossRun {
    float x0, x1;
    size_t from, to, line;  // glyphs [from, to) of the division's glyph order, on line `line`
};

// Where a strip that `crossed_division` divides at may stand: right of the third line whose first
// run ends leftmost and left of the third whose last run starts rightmost (`runs` parted at the
// narrower gutter, line by line), as a strip needs three lines of text on each side. Empty (from >
// to) where fewer than three lines hold runs.
std::pair<float, float> sided_window(std::span<const CrossRun> runs) {
    std::vector<float> ends, starts;  // of each line: its runs' leftmost end, rightmost start
    for (size_t r = 0; r < runs.size(); ++r) {
        if (r == 0 || runs[r].line != runs[r - 1].line) {
            ends.push_back(runs[r].x1), starts.push_back(runs[r].x0);
        } else {
            ends.back() = std::min(ends.back(), runs[r].x1);
            starts.back() = std::max(starts.back(), runs[r].x0);
        }
    }
    if (ends.size() < 3) return {INFINITY, -INFINITY};
    std::nth_element(ends.begin(), ends.begin() + 2, ends.end());
    std::nth_element(starts.begin(), starts.begin() + 2, starts.end(), std::greater<float>());
    return {ends[2], starts[2]};
}

// Whether the runs joined where less than `join` apart leave room within [from, to] for a strip
// `join` wide that at most `most` of them cover, one of them `crossing` wide at least: a strip that
// wide holds three whole bins two ninths of its width, and a run covering such a bin whole covers
// the strip there. A cheap look made before the runs are swept, counting in bins only the runs that
// cover them whole; it says there may be room wherever it cannot rule it out.
bool room_for_strip(std::span<const CrossRun> runs, float join, float from, float to, size_t most, float crossing,
                    std::vector<int64_t>& cover) {
    constexpr size_t BINS_MAX = size_t{1} << 14;
    constexpr double slack = 1e-6;  // of a bin: the arithmetic never counts a bin barely covered
    const double bin = static_cast<double>(join) / 4.5, span = static_cast<double>(to) - from;
    if (!(span >= join)) return false;
    if (!(bin > 0) || span / bin >= static_cast<double>(BINS_MAX)) return true;
    const size_t bins = static_cast<size_t>(std::ceil(span / bin)) + 1;
    cover.assign(bins + 1, 0);
    bool crossed = false;
    auto cover_whole = [&](float x0, float x1) {
        if (!(x1 >= x0)) return false;  // drawn backwards: it uncovers, which bins cannot tell
        crossed = crossed || (x1 > from && x0 < to && x1 - x0 >= crossing);
        const double t0 = std::clamp((x0 - from) / bin, -2.0, static_cast<double>(bins) + 2);
        const double t1 = std::clamp((x1 - from) / bin, -2.0, static_cast<double>(bins) + 2);
        // Bins k with k > t0 and k + 1 < t1.
        const auto first = static_cast<ptrdiff_t>(std::floor(t0 + slack)) + 1;
        const auto last = std::min(static_cast<ptrdiff_t>(std::ceil(t1 - slack)) - 2, static_cast<ptrdiff_t>(bins) - 1);
        if (first <= last) {
            ++cover[static_cast<size_t>(std::max<ptrdiff_t>(first, 0))];
            --cover[static_cast<size_t>(last) + 1];
        }
        return true;
    };
    float x0 = 0, x1 = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        if (r > 0 && runs[r].line == runs[r - 1].line && runs[r].x0 - x1 < join) {
            x1 = std::max(x1, runs[r].x1);
            continue;
        }
        if (r > 0 && !cover_whole(x0, x1)) return true;
        x0 = runs[r].x0, x1 = runs[r].x1;
    }
    if (!runs.empty() && !cover_whole(x0, x1)) return true;
    if (!crossed) return false;
    int64_t c = 0;
    size_t open = 0;
    for (size_t k = 0; k < bins; ++k) {
        c += cover[k];
        open = c <= static_cast<int64_t>(most) ? open + 1 : 0;
        if (open >= 3) return true;
    }
    return false;
}

// A line too long for its column (code, a reference no line can break) runs on through the gutter
// and hides it from the sweep of `divide`. Where a strip as wide as a gutter is crossed by a few
// runs of glyphs only, with text on both sides of it, the glyphs are divided without those runs,
// and each run then goes with the column it starts in. Fewer than two groups: not divided. A
// division into `more_than` groups or fewer is of no use to the caller, and is returned without
// the crossing runs, as soon as its count is known; one that could give no more is not made, and
// the narrower gutter is tried.
std::vector<Refs> crossed_division(const Refs& g, float med, Scratch& sc, std::vector<std::vector<Line>>& built,
                                   size_t more_than = 0) {
    if (g.size() > std::numeric_limits<uint32_t>::max()) return {};
    // Most small groups are a line or two, less tall than the walk below asks: told so at once.
    if (g.size() <= 256 && !tall_enough(g, med)) return {};
    const float gap = std::max(0.91f * med, 6.0f), narrow_gap = std::min(gap, std::max(0.5f * med, 3.0f));
    // The glyphs on one baseline, as the line builder gathers them, left to right. Glyphs mostly come
    // drawn line by line, left to right: while they come so, one walk parts their lines and notes
    // where each one's first run ends and its last starts, and takes their height as `tall_enough`
    // does. The walk only counts the placed glyphs; `at` (their indices) is made once a page gets
    // past the cheap looks.
    std::vector<uint32_t> at;
    std::vector<size_t> line_start{0};
    // Of each line: where its first run ends and its last starts, the runs parted at the narrower
    // gutter (a line of one run ends and starts where it does).
    std::vector<float> first_end, last_start;
    auto same_line = [](const Glyph& lead, const Glyph& p) {
        return std::fabs(lead.y - p.y) <= 0.5f * std::max(lead.size, 1.0f);
    };
    auto new_line = [&](size_t k) { return !same_line(*g[at[line_start.back()]], *g[at[k]]); };
    auto placed = [](const Glyph& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.x + p.advance); };
    size_t count = 0;  // placed glyphs walked
    auto fill_at = [&] {
        if (count == g.size()) {  // every glyph placed, as the walk counted
            at.resize(g.size());
            std::iota(at.begin(), at.end(), uint32_t{0});
            return;
        }
        at.reserve(g.size());
        for (size_t k = 0; k < g.size(); ++k)
            if (placed(*g[k])) at.push_back(static_cast<uint32_t>(k));
    };
    // The line walked: the end of its run so far, where that run starts and where its first ended.
    float y_lo = INFINITY, y_hi = -INFINITY, end = 0, run_start = 0, run_end = NAN;
    bool in_order = true;
    auto close_line = [&] {
        first_end.push_back(std::isnan(run_end) ? end : run_end);
        last_start.push_back(run_start);
    };
    // Carries the line on to a glyph from `x` to `right`, left of none before it.
    auto carry_on = [&](float x, float right) {
        if (!(x - end < narrow_gap)) {
            if (std::isnan(run_end)) run_end = end;
            run_start = x;
        }
        end = std::max(end, right);
    };
    auto open_line = [&](float x, float right) { end = right, run_start = x, run_end = NAN; };
    // Of the placed glyph walked last and of its line's first, the values the walk compares (a glyph
    // is placed when its baseline and its right end are finite, its left end then being so too).
    bool started = false;
    float last_x = 0, last_y = 0, lead_y = 0, lead_tol = 0;
    size_t walked = 0;
    for (; walked < g.size(); ++walked) {
        const Glyph& p = *g[walked];
        const float x = p.x, y = p.y, right = x + p.advance;
        if (!std::isfinite(y)) continue;
        y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
        if (!std::isfinite(right)) continue;
        ++count;
        if (started) {
            if (y > last_y) break;
            if (std::fabs(lead_y - y) <= lead_tol) {
                if (x < last_x) break;
                carry_on(x, right);
                last_x = x, last_y = y;
                continue;
            }
            line_start.push_back(count - 1);
            close_line();
        }
        open_line(x, right);
        started = true;
        last_x = x, last_y = lead_y = y, lead_tol = 0.5f * std::max(p.size, 1.0f);
    }
    // Out of order: the rest are only counted, and their height taken.
    in_order = walked == g.size();
    for (walked = in_order ? walked : walked + 1; walked < g.size(); ++walked) {
        const Glyph& p = *g[walked];
        if (!std::isfinite(p.y)) continue;
        y_lo = std::min(y_lo, p.y), y_hi = std::max(y_hi, p.y);
        count += std::isfinite(p.x + p.advance);
    }
    if (!(y_hi - y_lo >= 2.5f * med)) return {};
    if (!in_order) {
        if (!thin_strip(g, narrow_gap, sc.bin_cover)) return {};
        fill_at();
        auto sort_by = [](auto from, auto to, auto before) {
            if (!std::is_sorted(from, to, before)) std::stable_sort(from, to, before);
        };
        if (!std::is_sorted(at.begin(), at.end(), [&](uint32_t a, uint32_t b) { return g[a]->y > g[b]->y; })) {
            // Baselines from the top, ties in the order drawn (`at` lists indices rising): one integer
            // sort of (baseline, index) keys. Placed glyphs have finite baselines.
            auto& keys = sc.order;
            keys.resize(at.size());
            for (size_t k = 0; k < at.size(); ++k)
                keys[k] = (static_cast<uint64_t>(~order_bits(g[at[k]]->y)) << 32) | at[k];
            std::sort(keys.begin(), keys.end());
            for (size_t k = 0; k < at.size(); ++k) at[k] = static_cast<uint32_t>(keys[k]);
        }
        line_start.assign(1, 0);
        for (size_t k = 1; k < at.size(); ++k)
            if (new_line(k)) line_start.push_back(k);
        first_end.clear(), last_start.clear();
        for (size_t k = 0; k < line_start.size(); ++k) {
            const auto from = at.begin() + static_cast<std::ptrdiff_t>(line_start[k]);
            const auto to = k + 1 < line_start.size() ? at.begin() + static_cast<std::ptrdiff_t>(line_start[k + 1]) : at.end();
            sort_by(from, to, [&](uint32_t a, uint32_t b) { return g[a]->x < g[b]->x; });
            if (from == to) continue;
            open_line(g[*from]->x, g[*from]->x + g[*from]->advance);
            for (auto j = from + 1; j != to; ++j) carry_on(g[*j]->x, g[*j]->x + g[*j]->advance);
            close_line();
        }
    } else if (count > 0) {
        close_line();
    }
    line_start.push_back(count);
    const size_t line_count = line_start.size() - 1;
    // A strip is divided only with three lines of text ending before it and three starting after it,
    // a gutter further on: three lines whose first runs end and three whose last runs start that
    // far apart. (The runs parted at the wider gutter hold these, and end and start no closer.)
    if (line_count < 3) return {};
    std::nth_element(last_start.begin(), last_start.begin() + 2, last_start.end(), std::greater<float>());
    std::nth_element(first_end.begin(), first_end.begin() + 2, first_end.end());
    if (!(last_start[2] - first_end[2] >= narrow_gap)) return {};
    if (in_order) fill_at();
    // A few lines of the page may cross: one in ten, three at most.
    const size_t crossing_max = std::clamp<size_t>(line_count / 10, 1, 3);
    using Run = CrossRun;
    // Runs: the glyphs of a line closer than a gutter to each other. Those of the narrower gutter
    // are made from the glyphs; those of the wider one join them as their glyphs would join.
    std::vector<Run> narrow_runs;
    for (size_t k = 0; k < line_count; ++k)
        for (size_t j = line_start[k]; j < line_start[k + 1]; ++j) {
            const Glyph& p = *g[at[j]];
            if (j > line_start[k] && p.x - narrow_runs.back().x1 < narrow_gap) {
                narrow_runs.back().x1 = std::max(narrow_runs.back().x1, p.x + p.advance);
                narrow_runs.back().to = j + 1;
            } else {
                narrow_runs.push_back({p.x, p.x + p.advance, j, j + 1, k});
            }
        }
    // Most regions leave no room for a strip at either gutter: that is found from the runs, before
    // they are swept and before the glyphs' cover is looked at.
    const auto [from, to] = sided_window(narrow_runs);
    const float crossing_width = 12 * med;  // a run crossing a strip: as wide as a column's line at least
    const bool room[2] = {room_for_strip(narrow_runs, gap, from, to, crossing_max, crossing_width, sc.bin_cover),
                          room_for_strip(narrow_runs, narrow_gap, from, to, crossing_max, crossing_width, sc.bin_cover)};
    if (!room[0] && !room[1]) return {};
    if (in_order && !thin_strip(g, narrow_gap, sc.bin_cover)) return {};
    std::vector<char> undivided;  // the glyphs set apart by a pass whose division gave nothing of use
    for (const size_t pass : {0, 1}) {
        if (!room[pass]) continue;
        const float join = pass == 0 ? gap : narrow_gap;
        std::vector<Run> runs;
        if (join == narrow_gap) {
            runs = std::move(narrow_runs);
        } else {
            for (const Run& r : narrow_runs) {
                if (!runs.empty() && runs.back().line == r.line && r.x0 - runs.back().x1 < join) {
                    runs.back().x1 = std::max(runs.back().x1, r.x1);
                    runs.back().to = r.to;
                } else {
                    runs.push_back(r);
                }
            }
        }
        // Strips covered by few runs, within the glyphs' extent.
        std::vector<std::pair<float, int>> events;
        events.reserve(2 * runs.size());
        float lo = INFINITY, hi = -INFINITY;
        for (const Run& r : runs) {
            events.emplace_back(r.x0, 1);
            events.emplace_back(r.x1, -1);
            lo = std::min(lo, r.x0), hi = std::max(hi, r.x1);
        }
        std::sort(events.begin(), events.end());
        std::vector<std::pair<float, float>> strips;
        size_t cover = 0;
        float open = NAN;  // where the strip being swept began
        for (const auto& [x, step] : events) {
            if (step > 0) {
                if (cover == crossing_max && !std::isnan(open)) {
                    if (x - open >= join && open > lo && x < hi) strips.emplace_back(open, x);
                    open = NAN;
                }
                ++cover;
            } else {
                --cover;
                if (cover == crossing_max) open = x;
            }
        }
        if (strips.empty()) continue;
        // Lines of text on both sides of each strip, and the runs that reach into it, as wide as a
        // column's line at least (a short one there is the ragged edge of a column or a table's
        // cell, no line run out of its column).
        std::vector<char> crossing(runs.size(), 0);
        bool sided = true, any = false;
        for (const auto& [a, b] : strips) {
            size_t left = 0, right = 0, left_line = SIZE_MAX, right_line = SIZE_MAX;
            for (size_t r = 0; r < runs.size(); ++r) {
                size_t line = runs[r].line;
                if (runs[r].x1 <= a) left += std::exchange(left_line, line) != line;
                else if (runs[r].x0 >= b) right += std::exchange(right_line, line) != line;
                else if (runs[r].x1 - runs[r].x0 >= crossing_width) crossing[r] = 1, any = true;
            }
            sided = sided && left >= 3 && right >= 3;
        }
        if (!sided || !any) continue;
        // The crossing runs leave the division, but for a line of code drawn over the next column's
        // words: it leaves alone, and the words stay with their column.
        std::vector<char> out(g.size(), 0);
        std::vector<uint32_t> own;
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!crossing[r]) continue;
            if (code_over_words(g, std::span(at).subspan(runs[r].from, runs[r].to - runs[r].from), med, own)) {
                for (uint32_t k : own) out[k] = 1;
            } else {
                for (size_t j = runs[r].from; j < runs[r].to; ++j) out[at[j]] = 1;
            }
        }
        // The narrower gutter often sets apart the same glyphs as the wider one did: what is left
        // divides as it did then, into nothing of use.
        if (out == undivided) continue;
        Refs rest;
        rest.reserve(g.size());
        for (size_t k = 0; k < g.size(); ++k)
            if (!out[k]) rest.push_back(g[k]);
        const size_t refused = sc.refused.size();
        bool too_few = false;
        std::vector<Refs> groups = divide(rest, false, med, sc, built, more_than, &too_few);
        if (too_few || groups.empty()) {
            if (!too_few) sc.refused.resize(refused);  // gaps the crossing runs close are no gutter refused
            undivided = std::move(out);
            continue;
        }
        if (groups.size() <= more_than) return groups;
        std::vector<float> starts;
        for (const Refs& grp : groups) starts.push_back(x_extent(grp).first);
        std::vector<char> grown(groups.size(), 0);
        for (size_t r = 0; r < runs.size(); ++r) {
            if (!crossing[r]) continue;
            auto it = std::upper_bound(starts.begin(), starts.end(), runs[r].x0 + 0.5f * med);
            size_t k = it == starts.begin() ? 0 : static_cast<size_t>(it - starts.begin()) - 1;
            for (size_t j = runs[r].from; j < runs[r].to; ++j)
                if (out[at[j]]) groups[k].push_back(g[at[j]]);
            grown[k] = 1;
        }
        if (code_lines_whole(g, groups)) std::fill(grown.begin(), grown.end(), 1);
        if (built.size() == groups.size())
            for (size_t k = 0; k < groups.size(); ++k)
                if (grown[k]) built[k] = lines::build_refs(groups[k]);
        return groups;
    }
    return {};
}

// A band's division into columns as `divide` left it, with the gutters and refused gaps it noted,
// kept so that cutting the band later replays it instead of building its lines again.
struct Division {
    float med = 0;  // the band's median glyph size
    std::vector<Refs> groups;
    std::vector<std::vector<Line>> lines;
    std::vector<Scratch::Gap> refused;
    std::vector<std::pair<float, float>> gutters;
    // Whether `crossed_division` found no columns in the band: asked again, it would find none again.
    bool none_crossed = false;
};

Division divide_kept(const Refs& band, float med, Scratch& sc) {
    Division d;
    d.med = med;
    const size_t refused = sc.refused.size(), gutters = sc.gutters_found.size();
    d.groups = divide(band, false, med, sc, d.lines);
    d.refused.assign(sc.refused.begin() + static_cast<std::ptrdiff_t>(refused), sc.refused.end());
    d.gutters.assign(sc.gutters_found.begin() + static_cast<std::ptrdiff_t>(gutters), sc.gutters_found.end());
    return d;
}

// Notes again what the division noted when it was made, under the same caps.
void replay(const Division& d, Scratch& sc) {
    for (const Scratch::Gap& r : d.refused)
        if (sc.refused.size() < limits::PDF_PAGE_REFUSED_GAPS_MAX) sc.refused.push_back(r);
    for (const auto& gt : d.gutters)
        if (sc.gutters_found.size() < limits::PDF_PAGE_GUTTERS_MAX) sc.gutters_found.push_back(gt);
}

bool read_by_columns(const std::vector<Refs>& bands, std::vector<Region>& out, Scratch& sc,
                     std::vector<std::optional<Division>>& known);

// A line crossing one gutter leaves the columns on either side of it as one, to be read band by band
// and interleaved: the division of `g` into `groups` (lines in `built`) gives way to the one that
// sets such lines aside where that finds more columns.
void more_columns_crossed(const Refs& g, float med, Scratch& sc, std::vector<Refs>& groups,
                          std::vector<std::vector<Line>>& built) {
    std::vector<std::vector<Line>> crossed_lines;
    std::vector<Refs> crossed = crossed_division(g, med, sc, crossed_lines, groups.size());
    if (crossed.size() > groups.size()) {
        groups = std::move(crossed);
        built = std::move(crossed_lines);
    }
}

// What the caller already worked out of a group: `built`, the lines of a column it found;
// `known`, the division of a band into columns it already made (cut with `rows_first` false).
struct Known {
    std::vector<Line>* built = nullptr;
    Division* known = nullptr;
};

void cut(const Refs& g, unsigned depth, bool rows_first, std::vector<Region>& out, Scratch& sc, Known given = {}) {
    std::vector<Line>* built = given.built;
    Division* known = given.known;
    if (g.empty()) return;
    if (depth > MAX_DEPTH) {
        emit(g, out, built);
        return;
    }
    bool rows = rows_first;
    std::vector<std::vector<Line>> columns;
    // Asked of both axes: worked out once.
    const float med = known ? known->med : blocks::median_size(g, 10, sc.sizes);
    std::vector<Refs> groups;
    if (known) {
        groups = std::move(known->groups);
        columns = std::move(known->lines);
        replay(*known, sc);
    } else {
        groups = divide(g, rows, med, sc, columns);
    }
    if (groups.empty()) {
        rows = !rows_first;
        groups = divide(g, rows, med, sc, columns);
    }
    if (groups.empty() && !(known && known->none_crossed)) {
        rows = false;
        groups = crossed_division(g, med, sc, columns);
    } else if (!rows) {
        more_columns_crossed(g, med, sc, groups, columns);
    }
    if (groups.empty()) {
        emit(g, out, built);
        return;
    }
    std::vector<std::optional<Division>> bands_known;
    if (rows && depth == 0 && read_by_columns(groups, out, sc, bands_known)) return;
    const bool have_lines = !rows && columns.size() == groups.size();
    for (size_t k = 0; k < groups.size(); ++k) {
        Division* band_known = k < bands_known.size() && bands_known[k] ? &*bands_known[k] : nullptr;
        cut(groups[k], depth + 1, !rows, out, sc, {have_lines ? &columns[k] : nullptr, band_known});
    }
}

// Columns run on past the bands they were found in, above or below, in bands that did not divide:
// a column longer than the others, or a band whose gutter is a little narrower than the one looked
// for, or crossed by a line of one column too long for it. Each band outward from [first, last)
// whose every glyph stands within a column, close to that column's top (above) or foot (below), is
// the columns' and goes to their groups. A line in a fixed-pitch face stays whole with the column it
// starts in (code too long for its column runs on). Returns the bands that are now the columns'.
std::pair<size_t, size_t> column_ends(const std::vector<Refs>& bands, size_t first, size_t last, float med,
                                      std::vector<Refs>& groups) {
    struct Column {
        float lo = INFINITY, hi = -INFINITY, top = -INFINITY, foot = INFINITY;
    };
    auto top_of = [](const Glyph& p) { return p.y + 0.78f * p.size; };
    auto foot_of = [](const Glyph& p) { return p.y - 0.22f * p.size; };
    std::vector<Column> cols(groups.size());
    for (size_t c = 0; c < groups.size(); ++c) {
        // The extent of the glyphs not in a fixed-pitch face, unless every glyph is.
        Column& col = cols[c];
        float lo = INFINITY, hi = -INFINITY;
        for (const Glyph* p : groups[c]) {
            if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->advance)) continue;
            float& l = p->mono ? lo : col.lo;
            float& h = p->mono ? hi : col.hi;
            l = std::min(l, p->x), h = std::max(h, p->x + p->advance);
            col.top = std::max(col.top, top_of(*p)), col.foot = std::min(col.foot, foot_of(*p));
        }
        if (col.lo == INFINITY) col.lo = lo, col.hi = hi;
    }
    const float tol = 0.5f * med;
    std::vector<uint32_t> at;
    std::vector<Column> part(cols.size());
    std::vector<size_t> count(cols.size()), past(cols.size());
    // Whether band `k`, above the columns or below them, goes to them.
    auto takes = [&](size_t k, bool above) {
        const Refs& band = bands[k];
        at.assign(band.size(), UINT32_MAX);
        std::fill(part.begin(), part.end(), Column{});
        std::fill(count.begin(), count.end(), 0);
        std::fill(past.begin(), past.end(), 0);
        for (size_t j = 0; j < band.size(); ++j) {
            const Glyph& p = *band[j];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            size_t c = 0;
            const Glyph* before = j > 0 ? band[j - 1] : nullptr;
            if (p.mono && before && before->mono && p.x >= before->x &&
                std::fabs(p.y - before->y) <= 0.5f * std::max(p.size, 1.0f)) {
                c = at[j - 1];
            } else {
                // Wholly within the column (a page number centred under the gutter is not), or for
                // code, starting within it.
                auto within = [&](const Column& col) {
                    return p.x >= col.lo - tol && (p.mono ? p.x < col.hi : p.x + p.advance <= col.hi + tol);
                };
                while (c < cols.size() && !within(cols[c])) ++c;
                if (c == cols.size()) return false;
            }
            at[j] = static_cast<uint32_t>(c);
            part[c].top = std::max(part[c].top, top_of(p)), part[c].foot = std::min(part[c].foot, foot_of(p));
            ++count[c];
            past[c] += p.x + p.advance > cols[c].hi + tol;
        }
        // A band in one column only that is not the first is a title over the columns to its right,
        // or under them a page number centred under a middle one; over the first it reads first all
        // the same.
        const auto empty = std::count(count.begin(), count.end(), size_t{0});
        if (empty + 1 == static_cast<std::ptrdiff_t>(count.size()) && (above || count[0] == 0)) return false;
        for (size_t c = 0; c < cols.size(); ++c) {
            if (count[c] == 0) continue;
            // A page's running header stands further above its columns than a heading over them.
            bool close = above ? part[c].foot - cols[c].top <= 2 * med : cols[c].foot - part[c].top <= 3 * med;
            // A few lines of code may run on past the column; a block of them wider is no part of it.
            if (!close || past[c] * 4 > count[c]) return false;
        }
        // In reading order: a band above goes before the column's glyphs.
        for (size_t c = 0; c < cols.size(); ++c) {
            if (count[c] == 0) continue;
            Refs mine;
            mine.reserve(count[c]);
            for (size_t j = 0; j < band.size(); ++j)
                if (at[j] == c) mine.push_back(band[j]);
            groups[c].insert(above ? groups[c].begin() : groups[c].end(), mine.begin(), mine.end());
        }
        for (size_t c = 0; c < cols.size(); ++c)
            if (count[c] > 0) cols[c].top = std::max(cols[c].top, part[c].top), cols[c].foot = std::min(cols[c].foot, part[c].foot);
        return true;
    };
    while (last < bands.size() && takes(last, false)) ++last;
    while (first > 0 && takes(first - 1, true)) --first;
    return {first, last};
}

// A page of columns whose gaps happen to line up across them is cut into bands first, and read
// band by band its columns would interleave. Bands at the top and bottom that are one piece each (a
// title, a page number) stay bands; when the bands between them divide into columns as a whole,
// those are read column after column. The bands' divisions made on the way are left in `known`, for
// cutting them.
bool read_by_columns(const std::vector<Refs>& bands, std::vector<Region>& out, Scratch& sc,
                     std::vector<std::optional<Division>>& known) {
    known.resize(bands.size());
    auto one_piece = [&](size_t k) {
        const float med = blocks::median_size(bands[k], 10, sc.sizes);
        known[k] = divide_kept(bands[k], med, sc);
        if (!known[k]->groups.empty()) return false;
        // A line run on through the gutter (code too long for its column) hides it from the sweep:
        // such a band holds columns all the same, and read apart it would put the foot of one
        // column before the top of the next.
        known[k]->groups = crossed_division(bands[k], med, sc, known[k]->lines);
        known[k]->none_crossed = known[k]->groups.empty();
        return known[k]->none_crossed;
    };
    size_t first = 0, last = bands.size();
    while (first < last && one_piece(first)) ++first;
    if (last == first) return false;
    // Band `first` is no one piece: looked at from below, the bands stop there at the latest.
    while (last > first + 1 && one_piece(last - 1)) --last;
    Refs middle;
    for (size_t k = first; k < last; ++k) middle.insert(middle.end(), bands[k].begin(), bands[k].end());
    const float med = blocks::median_size(middle, 10, sc.sizes);
    std::vector<std::vector<Line>> columns;
    std::vector<Refs> groups;
    if (last - first == 1) {
        // One band of columns: read by them only where one runs on below it.
        if (known[first]->groups.empty()) return false;
        groups = known[first]->groups;
    } else {
        groups = divide(middle, false, med, sc, columns);
        more_columns_crossed(middle, med, sc, groups, columns);
        if (groups.size() < 2) return false;
    }
    const size_t top = first, below = last;
    if (tall_enough(middle, 4 * med)) std::tie(first, last) = column_ends(bands, first, last, med, groups);
    const bool grown = first < top || last > below;
    if (!grown && last - first == 1) return false;
    if (grown) columns.clear();  // their lines are built anew
    for (size_t k = 0; k < first; ++k) cut(bands[k], 1, false, out, sc, {nullptr, &*known[k]});
    const bool have_lines = columns.size() == groups.size();
    for (size_t k = 0; k < groups.size(); ++k) cut(groups[k], 1, true, out, sc, {have_lines ? &columns[k] : nullptr});
    for (size_t k = last; k < bands.size(); ++k) cut(bands[k], 1, false, out, sc, {nullptr, &*known[k]});
    return true;
}

// Whether a piece of one row lines up with the pieces of another: it starts or ends where one of
// them does, or stands centred over one of them or over two side by side (a header over the
// columns it spans).
bool lines_up(const Segment& s, const std::vector<Segment>& row, float tol) {
    float mid = 0.5f * (s.x0 + s.x1);
    for (size_t k = 0; k < row.size(); ++k) {
        const Segment& t = row[k];
        if (std::fabs(s.x0 - t.x0) <= tol || std::fabs(s.x1 - t.x1) <= tol ||
            std::fabs(mid - 0.5f * (t.x0 + t.x1)) <= tol)
            return true;
        if (k + 1 < row.size() && std::fabs(mid - 0.5f * (t.x0 + row[k + 1].x1)) <= tol) return true;
    }
    return false;
}

// Whether line `b`, under `a`, is the next row of the table `a` is a row of: both hold pieces apart,
// `b` stands within a row's pitch under `a`, and every piece of the line with fewer lines up with
// the other's. Rows padded apart by more than the gap that parts bands fall into bands of their
// own. Returns the pitch, or 0 where `b` is no such row.
float row_pitch(const Line& a, const Line& b) {
    if (a.segments.size() < 2 || b.segments.size() < 2 || a.direction != b.direction) return 0;
    float m = std::max(std::max(a.size, b.size), 1.0f);
    float pitch = a.y - b.y;
    if (!(pitch > 0 && pitch <= 3 * m)) return 0;
    const Line& few = a.segments.size() <= b.segments.size() ? a : b;
    const Line& many = &few == &a ? b : a;
    float tol = 1.5f * m;
    bool all = std::all_of(few.segments.begin(), few.segments.end(),
                           [&](const Segment& s) { return lines_up(s, many.segments, tol); });
    return all ? pitch : 0;
}

// Regions from `first` on that carry on a table from the region before are joined to it: a region
// of one line, or one of rows joined at the same pitch, takes the next region when its first line
// is the next row.
void join_table_rows(std::vector<Region>& out, size_t first) {
    size_t w = first;
    float pitch = 0;  // of the rows joined into out[w] so far
    for (size_t k = first; k < out.size(); ++k) {
        if (k > first && (out[w].size() == 1 || pitch > 0)) {
            const Line &a = out[w].back(), &b = out[k].front();
            float p = row_pitch(a, b);
            float m = std::max(std::max(a.size, b.size), 1.0f);
            if (p > 0 && (pitch == 0 || std::fabs(p - pitch) <= 0.25f * m)) {
                pitch = out[k].size() == 1 ? p : 0;  // a region of several lines sets no pitch of rows
                for (Line& l : out[k]) out[w].push_back(std::move(l));
                continue;
            }
        }
        if (k > first) ++w;
        pitch = 0;
        if (w != k) out[w] = std::move(out[k]);
    }
    if (out.size() > first) out.resize(w + 1);
}

}  // namespace

std::vector<Region> split(const std::vector<Glyph>& glyphs) {
    std::vector<Region> out;
    Scratch sc;
    sc.set_aside_room = std::min(glyphs.size(), Scratch::SET_ASIDE_GLYPHS_MAX);
    Refs g;
    g.reserve(glyphs.size());
    bool present[256] = {};
    for (const Glyph& p : glyphs) present[p.direction] = true;
    for (unsigned dir = 0; dir < 256; ++dir) {
        if (!present[dir]) continue;
        g.clear();
        for (const Glyph& p : glyphs)
            if (p.direction == dir) g.push_back(&p);
        size_t first = out.size();
        sc.gutters_found.clear();
        sc.gutters_known = nullptr;
        sc.refused.clear();
        sc.refusals.clear();
        sc.refusals_all = true;
        sc.refusal_room = 4 * g.size();
        cut(g, 0, true, out, sc);
        // Columns found in one band but refused in another where the gutter runs on through it: the
        // second pass parts that band too.
        bool through = std::any_of(sc.refused.begin(), sc.refused.end(), [&](const Scratch::Gap& r) {
            return std::any_of(sc.gutters_found.begin(), sc.gutters_found.end(),
                               [&](const auto& gt) { return spans_gutter(r.lo, r.hi, r.tol, gt); });
        });
        if (through) {
            std::vector<std::pair<float, float>> known = std::move(sc.gutters_found);
            sc.gutters_found.clear();
            sc.gutters_known = &known;
            // The second pass differs from the first only where the gutters divide a division the
            // first refused: where they divide none, the first pass's regions stand.
            const bool differs = !sc.refusals_all ||
                                 std::any_of(sc.refusals.begin(), sc.refusals.end(), [&](const Scratch::Refusal& r) {
                                     return divides_at_known_gutters(r, sc);
                                 });
            if (differs) {
                out.resize(first);
                cut(g, 0, true, out, sc);
            }
            sc.gutters_known = nullptr;
        }
        sc.refusals.clear();
        join_table_rows(out, first);
    }
    return out;
}

}  // namespace brevora::pdf::regions
