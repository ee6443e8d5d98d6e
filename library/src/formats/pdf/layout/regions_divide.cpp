// The division of a group of glyphs at wide gaps into bands or columns, and the tests of whether
// its columns read as columns of text rather than the cells of a table.
#include "formats/pdf/layout/regions_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "base/core_limits.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/page/geom.h"
#include "codecs/unicode.h"

namespace brevora::pdf::regions {

namespace {

uint64_t hash_of(const Refs& g) {
    uint64_t h = 0xcbf29ce484222325u;
    for (const Glyph* p : g) h = (h ^ reinterpret_cast<uintptr_t>(p)) * 0x100000001b3u;
    return h;
}

}  // namespace

std::vector<Line> lines_of(const Refs& g, Scratch& sc) {
    if (!sc.set_aside.empty()) {
        const uint64_t h = hash_of(g);
        for (auto it = sc.set_aside.begin(); it != sc.set_aside.end(); ++it)
            if (it->hash == h && it->glyphs == g) {
                std::vector<Line> lines = std::move(it->lines);
                sc.set_aside_room += g.size();
                sc.set_aside.erase(it);
                return lines;
            }
    }
    return lines::build_refs(g);
}

void set_aside(std::vector<Refs>&& groups, std::vector<std::vector<Line>>& lines, Scratch& sc) {
    for (size_t k = 0; k < groups.size() && k < lines.size(); ++k) {
        Refs& g = groups[k];
        if (g.empty() || g.size() > sc.set_aside_room || sc.set_aside.size() >= Scratch::SET_ASIDE_MAX) continue;
        sc.set_aside_room -= g.size();
        const uint64_t h = hash_of(g);
        sc.set_aside.push_back({h, std::move(g), std::move(lines[k])});
    }
    lines.clear();
}

// Whether a gap between groups, from `lo` to `hi`, takes in a gutter.
bool spans_gutter(float lo, float hi, float tol, const std::pair<float, float>& gutter) {
    return lo <= gutter.first + tol && hi >= gutter.second - tol;
}

// The span from the leftmost start to the rightmost end of some glyphs.
std::pair<float, float> x_extent(const Refs& g) {
    float lo = INFINITY, hi = -INFINITY;
    for (const Glyph* p : g) {
        if (std::isfinite(p->x)) lo = std::min(lo, p->x);
        if (std::isfinite(p->x + p->advance)) hi = std::max(hi, p->x + p->advance);
    }
    return {lo, hi};
}

// Whether glyphs stand at least three lines of their median size high.
bool tall_enough(const Refs& g, float med) {
    float lo = INFINITY, hi = -INFINITY;
    for (const Glyph* p : g)
        if (std::isfinite(p->y)) lo = std::min(lo, p->y), hi = std::max(hi, p->y);
    return hi - lo >= 2.5f * med;
}

// Whether glyph `p`, drawn after `before`, carries on its line of code: both in a fixed-pitch face,
// on one baseline, `p` a blank or two further on. A line of code too long for its column runs on
// into the gutter, or past it, and stays whole with its column.
bool code_runs_on(const Glyph& before, const Glyph& p) {
    if (!before.mono || !p.mono || !(std::fabs(p.y - before.y) <= 0.1f * std::max(p.size, 1.0f))) return false;
    float gap = p.x - (before.x + before.advance);
    return gap >= -0.5f * p.advance && gap <= 2.5f * std::max(p.advance, before.advance);
}

namespace {

// The leftmost start and rightmost end of some lines.
std::pair<float, float> extent(const std::vector<Line>& ls) {
    float right = -INFINITY, left = INFINITY;
    for (const Line& l : ls) {
        right = std::max(right, l.x1);
        left = std::min(left, l.x0);
    }
    return {left, right};
}

bool reads_as_a_column(const std::vector<Line>& ls) {
    if (ls.size() < 2) return false;
    auto [left, right] = extent(ls);
    float width = right - left;
    if (!(width > 0)) return false;
    size_t count = 0;
    for (const Line& l : ls)
        if (l.x1 >= right - 0.04f * width) ++count;
    return static_cast<double>(count) >= static_cast<double>(ls.size()) * 0.5;
}

// Whether lines read as a column of running text set ragged right, as the justified test above
// misses: wide against their type, most lines several words long and filling most of the width,
// and nearly all of one piece (the rows of a table are pieces apart).
bool reads_as_prose(const std::vector<Line>& ls) {
    if (ls.size() < 3) return false;
    auto [left, right] = extent(ls);
    float width = right - left;
    std::vector<const Line*> refs;
    refs.reserve(ls.size());
    for (const Line& l : ls) refs.push_back(&l);
    float med = blocks::median_size(refs, 10);
    if (!(width >= 12 * med)) return false;
    size_t wordy = 0, full = 0, whole = 0;
    for (const Line& l : ls) {
        if (blocks::word_count(l.text) >= 4) ++wordy;
        if (l.x1 >= left + 0.7f * width) ++full;
        if (l.segments.size() <= 1) ++whole;
    }
    size_t n = ls.size();
    return wordy * 5 >= n * 3 && full * 2 >= n && whole * 10 >= n * 7;
}

// Whether lines read as a column of justified prose: at least three lines, most of several words,
// as wide as a column of running text, set flush on both sides.
bool justified_prose(const std::vector<Line>& ls) {
    if (ls.size() < 3 || !reads_as_a_column(ls)) return false;
    auto [left, right] = extent(ls);
    std::vector<const Line*> refs;
    refs.reserve(ls.size());
    for (const Line& l : ls) refs.push_back(&l);
    float med = blocks::median_size(refs, 10);
    if (!(right - left >= 12 * med)) return false;
    size_t wordy = 0, flush = 0;
    for (const Line& l : ls) {
        if (blocks::word_count(l.text) >= 4) ++wordy;
        if (l.x0 <= left + 0.5f * med) ++flush;
    }
    return wordy * 5 >= ls.size() * 3 && flush * 5 >= ls.size() * 3;
}

// Whether two lines in three or more are a figure alone (a column of a table of numbers).
bool figures_only(const std::vector<Line>& ls) {
    size_t n = 0;
    for (const Line& l : ls) n += blocks::is_figure(unicode::trim(l.text));
    return n * 3 >= ls.size() * 2;
}

// Whether most pieces of the lines are running text: several words, as wide as a column of it, or
// the short last line of a sentence wrapped from the line above (a table's short cells rarely end
// one).
bool running_pieces(const std::vector<Line>& ls) {
    size_t pieces = 0, wordy = 0;
    bool wrapped = false;  // the line above ended in a running piece
    for (const Line& l : ls) {
        bool running = false;
        for (const Segment& s : l.segments) {
            ++pieces;
            std::string_view t = unicode::trim(s.text);
            bool ends = !t.empty() && std::string_view(".:;?!").find(t.back()) != std::string_view::npos;
            if ((blocks::word_count(s.text) >= 4 && s.x1 - s.x0 >= 12 * l.size) || (wrapped && ends && l.segments.size() == 1)) {
                ++wordy;
                running = true;
            }
        }
        wrapped = running && l.segments.size() == 1;
    }
    return pieces > 0 && wordy * 3 >= pieces * 2;
}

// Whether a third of the lines of `side` or more share a baseline with a line of `column`: text
// beside a column set on its lines (a table's other cells, some centred between the lines of a
// wrapped cell) rather than a figure or a block of its own, whose lines meet the column's by chance
// only.
bool shares_baselines(const std::vector<Line>& side, const std::vector<Line>& column) {
    std::vector<float> ys;
    ys.reserve(column.size());
    for (const Line& l : column)
        if (!std::isnan(l.y)) ys.push_back(l.y);
    std::sort(ys.begin(), ys.end());
    size_t shared = 0;
    for (const Line& l : side) {
        float tol = 0.1f * std::max(l.size, 1.0f);
        auto it = std::lower_bound(ys.begin(), ys.end(), l.y - tol);
        if (it != ys.end() && *it <= l.y + tol) ++shared;
    }
    return shared * 3 >= side.size();
}

void record_gutters(const std::vector<Refs>& parts, Scratch& sc) {
    if (parts.size() < 2) return;
    // Each part's extent is worked out once: the right side of one gutter is the left of the next.
    float left_hi = x_extent(parts[0]).second;
    for (size_t k = 0; k + 1 < parts.size() && sc.gutters_found.size() < limits::PDF_PAGE_GUTTERS_MAX; ++k) {
        const auto [right_lo, right_hi] = x_extent(parts[k + 1]);
        sc.gutters_found.emplace_back(left_hi, right_lo);
        left_hi = right_hi;
    }
}

// Columns parted where the page's gutter runs on through this band: a table or figure in one
// column beside one in the other. Groups between the gutters stay together; sides set on the same
// baselines are a table's.
std::vector<Refs> gutter_division(const std::vector<Refs>& kept, float med, Scratch& sc,
                                  std::vector<std::vector<Line>>& built) {
    std::vector<Refs> parts{kept[0]};
    float tol = 0.5f * med;
    float left_hi = x_extent(kept[0]).second;  // of the part being gathered
    for (size_t k = 1; k < kept.size(); ++k) {
        auto [right_lo, right_hi] = x_extent(kept[k]);
        bool gutter = std::any_of(sc.gutters_known->begin(), sc.gutters_known->end(),
                                  [&, lo = right_lo](const auto& gt) { return spans_gutter(left_hi, lo, tol, gt); });
        if (gutter) {
            parts.push_back(kept[k]);
            left_hi = right_hi;
        } else {
            parts.back().insert(parts.back().end(), kept[k].begin(), kept[k].end());
            left_hi = std::max(left_hi, right_hi);
        }
    }
    if (parts.size() < 2) return {};
    std::vector<std::vector<Line>> ls;
    for (const Refs& p : parts) ls.push_back(lines::build_refs(p));
    for (size_t k = 0; k + 1 < parts.size(); ++k)
        if (shares_baselines(ls[k], ls[k + 1]) || shares_baselines(ls[k + 1], ls[k])) return {};
    built = std::move(ls);
    return parts;
}

void empty_runs_into(std::vector<std::pair<float, float>>& iv, float min_gap, std::vector<uint64_t>& order,
                     std::vector<float>& cuts, std::vector<float>* widths = nullptr);

// A division of `kept` (whose lines are `built`) into columns of running text set ragged; the
// lines of the parts replace `built`.
std::vector<Refs> ragged_division(const std::vector<Refs>& kept, std::vector<std::vector<Line>>& built, Scratch& sc) {
    // Else the division holds where columns of running text set ragged stand beside each other or
    // beside a figure or table set on lines of its own. Neighbours that are no such column stay
    // together: each part is a run of groups [first, last).
    struct Part {
        size_t first, last;
        bool prose, running;  // running: each group of the part of running pieces
    };
    std::vector<Part> parts;
    bool any = false;
    for (size_t k = 0; k < kept.size(); ++k) {
        bool text = reads_as_prose(built[k]);
        bool run = running_pieces(built[k]);
        any = any || text;
        if (!text && !parts.empty() && !parts.back().prose) {
            parts.back().last = k + 1;
            parts.back().running = parts.back().running && run;
            continue;
        }
        parts.push_back({k, k + 1, text, run});
    }
    if (!any || parts.size() < 2) return {};
    std::vector<Refs> refs(parts.size());
    std::vector<std::vector<Line>> merged(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        for (size_t j = parts[k].first; j < parts[k].last; ++j) refs[k].insert(refs[k].end(), kept[j].begin(), kept[j].end());
        if (parts[k].last - parts[k].first > 1) merged[k] = lines_of(refs[k], sc);
    }
    auto part_lines = [&](size_t k) -> const std::vector<Line>& {
        return parts[k].last - parts[k].first > 1 ? merged[k] : built[parts[k].first];
    };
    // Short pieces set on a column's lines are a table's cells (names beside their descriptions);
    // pieces of running text there are more columns, under a chart that spans them. Refused, the
    // parts' lines are set aside: the division into blocks that stand apart often asks for them.
    auto refused = [&] {
        std::vector<Refs> several;
        std::vector<std::vector<Line>> lines;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].last - parts[k].first == 1) continue;
            several.push_back(std::move(refs[k]));
            lines.push_back(std::move(merged[k]));
        }
        set_aside(std::move(several), lines, sc);
        return std::vector<Refs>{};
    };
    for (size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].prose || parts[k].running) continue;
        if (k > 0 && shares_baselines(part_lines(k), part_lines(k - 1))) return refused();
        if (k + 1 < parts.size() && shares_baselines(part_lines(k), part_lines(k + 1))) return refused();
    }
    for (size_t k = 0; k < parts.size(); ++k)
        if (parts[k].last - parts[k].first == 1) merged[k] = std::move(built[parts[k].first]);
    built = std::move(merged);
    return refs;
}

// A division of `kept` (whose lines are `built`) into blocks that stand apart, each on lines of its
// own (a letter's address beside its small block of details): neighbours whose lines share
// baselines are a table's columns, or labels and their values, and stay together. Each block holds
// two lines or more; the lines of the parts replace `built`.
std::vector<Refs> apart_division(const std::vector<Refs>& kept, std::vector<std::vector<Line>>& built, Scratch& sc) {
    std::vector<std::pair<size_t, size_t>> parts{{0, 1}};  // runs of groups [first, last)
    for (size_t k = 1; k < kept.size(); ++k) {
        if (shares_baselines(built[k], built[k - 1]) || shares_baselines(built[k - 1], built[k])) parts.back().second = k + 1;
        else parts.emplace_back(k, k + 1);
    }
    if (parts.size() < 2) return {};
    std::vector<Refs> refs(parts.size());
    std::vector<std::vector<Line>> merged(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        auto [first, last] = parts[k];
        for (size_t j = first; j < last; ++j) refs[k].insert(refs[k].end(), kept[j].begin(), kept[j].end());
        if (last - first > 1) merged[k] = lines_of(refs[k], sc);
        else merged[k] = built[first];
        if (merged[k].size() < 2) return {};
    }
    built = std::move(merged);
    return refs;
}

void empty_runs_into(std::vector<std::pair<float, float>>& iv, float min_gap, std::vector<uint64_t>& order,
                     std::vector<float>& cuts, std::vector<float>* widths) {
    cuts.clear();
    if (widths) widths->clear();
    std::erase_if(iv, [](const auto& p) { return !std::isfinite(p.first) || p.first > p.second; });
    if (iv.size() < 2) return;
    // Neighbours (in the given order) less than `min_gap` apart merge first: the space between two
    // covered points that close holds no cut, and every other gap keeps its ends. Glyphs come
    // mostly in reading order, so a page's lines collapse to a few intervals and little is sorted.
    // Not-a-number or infinite ends keep the plain sweep.
    if (min_gap > 0 && std::all_of(iv.begin(), iv.end(), [](const auto& p) { return std::isfinite(p.second); })) {
        size_t w = 0;
        for (size_t k = 1; k < iv.size(); ++k) {
            auto& cur = iv[w];
            const auto next = iv[k];
            if (std::max(cur.first, next.first) - std::min(cur.second, next.second) < min_gap) {
                cur.first = std::min(cur.first, next.first);
                cur.second = std::max(cur.second, next.second);
            } else {
                iv[++w] = next;
            }
        }
        iv.resize(w + 1);
        if (iv.size() < 2) return;
    }
    // In order of start, ties in input order (every start here is finite): one integer sort of
    // (start, index) keys.
    if (iv.size() > std::numeric_limits<uint32_t>::max()) return;
    order.resize(iv.size());
    for (size_t i = 0; i < iv.size(); ++i) order[i] = (static_cast<uint64_t>(order_bits(iv[i].first)) << 32) | i;
    std::sort(order.begin(), order.end());
    auto at = [&](size_t k) -> const std::pair<float, float>& { return iv[order[k] & 0xffffffffu]; };
    float reach = at(0).second;
    for (size_t k = 1; k < order.size(); ++k) {
        const auto& [first, second] = at(k);
        if (first - reach >= min_gap) {
            cuts.push_back((first + reach) / 2);
            if (widths) widths->push_back(first - reach);
        }
        reach = std::max(reach, second);
    }
    }

}  // namespace

// Groups by the rows (true) or columns axis; fewer than two groups means "not divided". A
// division into columns leaves each column's lines in `built`. `med` is the glyphs' median size.
std::vector<Refs> divide(const Refs& g, bool rows, float med, Scratch& sc, std::vector<std::vector<Line>>& built,
                         size_t more_than, bool* too_few) {
    auto& iv = sc.iv;
    iv.clear();
    iv.reserve(g.size());
    for (const Glyph* p : g) {
        if (rows) iv.emplace_back(p->y - 0.22f * p->size, p->y + 0.78f * p->size);
        else iv.emplace_back(p->x, p->x + p->advance);
    }
    std::vector<float>& cuts = sc.cuts;
    // Justified columns may stand closer than the gutter looked for (a gazette's narrow gutters): a
    // narrower gap divides a block of several lines when every side is a justified column of
    // prose. Both are found in one sweep, each cut with the width of its gap.
    const float gap = rows ? std::max(0.8f * med, 1.0f) : std::max(0.91f * med, 6.0f);
    const float narrow_gap = std::min(gap, std::max(0.5f * med, 3.0f));
    auto& widths = sc.widths;
    empty_runs_into(iv, rows ? gap : narrow_gap, sc.order, cuts, rows ? nullptr : &widths);
    bool narrow = false;
    if (!rows) {
        size_t w = 0;
        for (size_t k = 0; k < cuts.size(); ++k)
            if (widths[k] >= gap) cuts[w++] = cuts[k];
        if (w > 0 || cuts.empty() || !tall_enough(g, med)) {
            cuts.resize(w);
        } else {
            narrow = true;
            // Each side as wide as a column of prose, before any line is built: gaps that line up
            // in code or a table part narrower pieces.
            auto [lo, hi] = x_extent(g);
            float from = lo;
            for (size_t k = 0; k <= cuts.size() && !cuts.empty(); ++k) {
                float to = k < cuts.size() ? cuts[k] : hi;
                if (!(to - from >= 12 * med)) cuts.clear();
                from = to;
            }
        }
    }
    if (cuts.empty()) return {};
    // Every division below joins the groups between cuts, none parts them further.
    if (!rows && cuts.size() < more_than) {
        if (too_few) *too_few = true;
        return {};
    }
    // Each group's size is counted first, so each is allocated once.
    auto& group_of = sc.group_of;
    auto& counts = sc.counts;
    group_of.resize(g.size());
    counts.assign(cuts.size() + 1, 0);
    for (size_t k = 0; k < g.size(); ++k) {
        const Glyph* p = g[k];
        size_t idx;
        if (rows) idx = static_cast<size_t>(cuts.end() - std::upper_bound(cuts.begin(), cuts.end(), p->y));
        else idx = static_cast<size_t>(std::upper_bound(cuts.begin(), cuts.end(), p->x) - cuts.begin());
        // A coordinate that is not a number is greater than no cut and at least no cut.
        if (std::isnan(rows ? p->y : p->x)) idx = rows ? 0 : 0;
        if (!rows && k > 0 && code_runs_on(*g[k - 1], *p)) idx = std::min<size_t>(idx, group_of[k - 1]);
        group_of[k] = static_cast<uint32_t>(idx);
        ++counts[idx];
    }
    std::vector<Refs> groups(cuts.size() + 1);
    for (size_t i = 0; i < groups.size(); ++i) groups[i].reserve(counts[i]);
    for (size_t k = 0; k < g.size(); ++k) groups[group_of[k]].push_back(g[k]);
    if (rows) return groups;
    // A column of list markers belongs to the text beside it: the gap after the markers is no
    // gutter.
    std::vector<Refs> kept;
    bool justified = true;  // every group a column by the justified test
    built.clear();
    for (size_t k = 0; k < groups.size(); ++k) {
        std::vector<Line> ls = lines_of(groups[k], sc);
        bool markers = k + 1 < groups.size() && !ls.empty() &&
                       std::all_of(ls.begin(), ls.end(), [](const Line& l) { return blocks::lone_marker(l.text); });
        if (markers) {
            groups[k + 1].insert(groups[k + 1].begin(), groups[k].begin(), groups[k].end());
            continue;
        }
        justified = justified && reads_as_a_column(ls);
        kept.push_back(std::move(groups[k]));
        built.push_back(std::move(ls));
    }
    if (kept.size() < 2) return {};
    if (narrow) {
        // A justified column of running text may hold a list or a heading whose lines are set in
        // from its edge.
        auto column = [](const std::vector<Line>& ls) {
            return justified_prose(ls) || (reads_as_a_column(ls) && reads_as_prose(ls));
        };
        if (std::all_of(built.begin(), built.end(), column)) {
            record_gutters(kept, sc);
            return kept;
        }
        set_aside(std::move(kept), built, sc);
        return {};
    }
    // Columns of figures set on the lines of the column beside them are a table's columns.
    for (size_t k = 0; justified && k + 1 < kept.size(); ++k)
        if ((figures_only(built[k]) || figures_only(built[k + 1])) && shares_baselines(built[k], built[k + 1]) &&
            shares_baselines(built[k + 1], built[k]))
            justified = false;
    if (justified) {
        record_gutters(kept, sc);
        return kept;
    }
    std::vector<Refs> parts = ragged_division(kept, built, sc);
    if (!parts.empty()) {
        record_gutters(parts, sc);
        return parts;
    }
    parts = apart_division(kept, built, sc);
    if (!parts.empty()) return parts;
    if (!sc.gutters_known) {
        size_t glyphs = 0;
        for (const Refs& k : kept) glyphs += k.size();
        if (sc.refusals_all && sc.refusals.size() < Scratch::REFUSALS_MAX && glyphs <= sc.refusal_room) {
            sc.refusal_room -= glyphs;
            sc.refusals.push_back({kept, med});
        } else {
            sc.refusals_all = false;
        }
        // Each group's extent once: the right side of one gap is the left of the next.
        float left_hi = x_extent(kept[0]).second;
        for (size_t k = 0; k + 1 < kept.size() && sc.refused.size() < limits::PDF_PAGE_REFUSED_GAPS_MAX; ++k) {
            const auto [right_lo, right_hi] = x_extent(kept[k + 1]);
            sc.refused.push_back({left_hi, right_lo, 0.5f * med});
            left_hi = right_hi;
        }
    }
    if (sc.gutters_known && !sc.gutters_known->empty()) return gutter_division(kept, med, sc, built);
    set_aside(std::move(kept), built, sc);
    return {};
}

bool divides_at_known_gutters(const Scratch::Refusal& r, Scratch& sc) {
    if (!sc.gutters_known || sc.gutters_known->empty()) return false;
    std::vector<std::vector<Line>> lines;
    return !gutter_division(r.kept, r.med, sc, lines).empty();
}

std::vector<float> empty_runs(std::vector<std::pair<float, float>> iv, float min_gap) {
    std::vector<uint64_t> order;
    std::vector<float> cuts;
    empty_runs_into(iv, min_gap, order, cuts);
    return cuts;
}

}  // namespace brevora::pdf::regions
