#include "formats/pdf/layout/ruled.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>

#include "base/core_limits.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/layout/lines.h"
#include "codecs/unicode.h"

namespace brevora::pdf::ruled {

namespace {

// Rules this close meet, and positions this close are one: borders are drawn with their ends a
// line's width apart.
constexpr float TOL = 2.0f;

// A horizontal rule at y = `at` from x = lo to hi, or a vertical one at x = `at`.
struct Seg {
    float at, lo, hi;
};

// Collinear pieces that touch become one rule (a border drawn cell by cell).
std::vector<Seg> merged(std::vector<Seg> s) {
    std::sort(s.begin(), s.end(), [](const Seg& a, const Seg& b) { return a.at != b.at ? a.at < b.at : a.lo < b.lo; });
    std::vector<Seg> out;
    for (const Seg& g : s) {
        if (!out.empty() && std::fabs(out.back().at - g.at) <= 0.5f && g.lo <= out.back().hi + TOL)
            out.back().hi = std::max(out.back().hi, g.hi);
        else
            out.push_back(g);
    }
    return out;
}

size_t root(std::vector<size_t>& parent, size_t k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
}

// The distinct positions of some rules, ascending: positions within TOL of the previous are one.
std::vector<float> positions(const std::vector<const Seg*>& segs) {
    std::vector<float> at;
    for (const Seg* s : segs) at.push_back(s->at);
    std::sort(at.begin(), at.end());
    std::vector<float> out;
    for (float a : at)
        if (out.empty() || a - out.back() > TOL) out.push_back(a);
    return out;
}

// The index of the position nearest `a` in ascending `ps`.
size_t nearest(const std::vector<float>& ps, float a) {
    size_t hi = static_cast<size_t>(std::lower_bound(ps.begin(), ps.end(), a) - ps.begin());
    if (hi >= ps.size()) return ps.size() - 1;
    if (hi == 0) return 0;
    return ps[hi] - a < a - ps[hi - 1] ? hi : hi - 1;
}

bool covers(const Seg& s, float lo, float hi) { return s.lo <= lo + TOL && s.hi >= hi - TOL; }

// One framed grid: its column edges xs (ascending), row edges ys (descending), and which inner
// edges are drawn through each cell (cells a missing edge joins are one).
struct Grid {
    std::vector<float> xs, ys;
    std::vector<char> v_drawn;  // [row * xs.size() + k]: the edge at xs[k] is drawn beside the row
    std::vector<char> h_drawn;  // [k * xs.size() + col]: the edge at ys[k] is drawn over the column
    size_t cols() const { return xs.size() - 1; }
    size_t rows() const { return ys.size() - 1; }
};

std::optional<Grid> grid_of(const std::vector<const Seg*>& hs, const std::vector<const Seg*>& vs) {
    Grid g;
    g.xs = positions(vs);
    g.ys = positions(hs);
    if (g.xs.size() < 3 || g.ys.size() < 3) return std::nullopt;
    if ((g.xs.size() - 1) * (g.ys.size() - 1) > limits::PDF_RULED_CELLS_MAX) return std::nullopt;
    std::reverse(g.ys.begin(), g.ys.end());
    const float top = g.ys.front(), bottom = g.ys.back();
    // A table ruled across, with rules between its columns but none down its sides: the rules along
    // its top and bottom say where its first and last columns end.
    auto reach = [&](float at) {
        float lo = INFINITY, hi = -INFINITY;
        for (const Seg* s : hs)
            if (std::fabs(s->at - at) <= TOL) lo = std::min(lo, s->lo), hi = std::max(hi, s->hi);
        return std::pair{lo, hi};
    };
    auto [top_lo, top_hi] = reach(top);
    auto [bottom_lo, bottom_hi] = reach(bottom);
    const float open_lo = std::max(top_lo, bottom_lo), open_hi = std::min(top_hi, bottom_hi);
    const bool open_left = open_lo < g.xs.front() - TOL, open_right = open_hi > g.xs.back() + TOL;
    if (open_left) g.xs.insert(g.xs.begin(), open_lo);
    if (open_right) g.xs.push_back(open_hi);
    if ((g.xs.size() - 1) * (g.ys.size() - 1) > limits::PDF_RULED_CELLS_MAX) return std::nullopt;
    const float left = g.xs.front(), right = g.xs.back();
    // The grid is framed: rules run along its four sides (or across it, where a side is open).
    auto framed = [&](const std::vector<const Seg*>& segs, float at, float lo, float hi) {
        return std::any_of(segs.begin(), segs.end(),
                           [&](const Seg* s) { return std::fabs(s->at - at) <= TOL && covers(*s, lo, hi); });
    };
    if (!framed(hs, top, left, right) || !framed(hs, bottom, left, right) ||
        (!open_left && !framed(vs, left, bottom, top)) || (!open_right && !framed(vs, right, bottom, top)))
        return std::nullopt;
    const size_t nx = g.xs.size();
    g.v_drawn.assign(g.rows() * nx, 0);
    g.h_drawn.assign(g.ys.size() * nx, 0);
    for (const Seg* s : vs) {
        size_t k = nearest(g.xs, s->at);
        for (size_t r = 0; r < g.rows(); ++r) {
            float mid = (g.ys[r] + g.ys[r + 1]) / 2;
            if (s->lo <= mid && s->hi >= mid) g.v_drawn[r * nx + k] = 1;
        }
    }
    std::vector<float> ys_up(g.ys.rbegin(), g.ys.rend());
    for (const Seg* s : hs) {
        size_t k = g.ys.size() - 1 - nearest(ys_up, s->at);
        for (size_t c = 0; c < g.cols(); ++c) {
            float mid = (g.xs[c] + g.xs[c + 1]) / 2;
            if (s->lo <= mid && s->hi >= mid) g.h_drawn[k * nx + c] = 1;
        }
    }
    return g;
}

// The page-space point (x, y) in the reading frame of glyphs of direction `dir` (0 to 3).
std::pair<float, float> in_frame(float x, float y, uint8_t dir) {
    switch (dir) {
        case 1: return {y, -x};
        case 2: return {-x, -y};
        case 3: return {-y, x};
        default: return {x, y};
    }
}

// The merged horizontal and vertical rules in the reading frame of glyphs of direction `dir`; none
// when either kind is too few to make a grid.
std::optional<std::pair<std::vector<Seg>, std::vector<Seg>>> rules_in_frame(const std::vector<Rule>& rules,
                                                                            uint8_t dir) {
    std::vector<Seg> h_raw, v_raw;
    for (const Rule& r : rules) {
        auto [ax, ay] = in_frame(r.x0, r.y0, dir);
        auto [bx, by] = in_frame(r.x1, r.y1, dir);
        if (r.horizontal() == (dir % 2 == 0)) h_raw.push_back({ay, std::min(ax, bx), std::max(ax, bx)});
        else v_raw.push_back({ax, std::min(ay, by), std::max(ay, by)});
    }
    if (h_raw.size() < 3 || v_raw.size() < 3) return std::nullopt;
    return std::pair{merged(std::move(h_raw)), merged(std::move(v_raw))};
}

// Rules that meet are of one grid: every horizontal rule is compared with every vertical one
// (the rules of a page are bounded). Each group: its horizontal rules, its vertical ones.
std::vector<std::pair<std::vector<const Seg*>, std::vector<const Seg*>>> meeting_rules(const std::vector<Seg>& hs,
                                                                                       const std::vector<Seg>& vs) {
    std::vector<size_t> parent(hs.size() + vs.size());
    std::iota(parent.begin(), parent.end(), size_t{0});
    for (size_t i = 0; i < hs.size(); ++i)
        for (size_t j = 0; j < vs.size(); ++j) {
            const Seg &h = hs[i], &v = vs[j];
            if (v.at >= h.lo - TOL && v.at <= h.hi + TOL && h.at >= v.lo - TOL && h.at <= v.hi + TOL)
                parent[root(parent, i)] = root(parent, hs.size() + j);
        }
    std::vector<std::pair<size_t, size_t>> members;  // (component, rule)
    for (size_t k = 0; k < parent.size(); ++k) members.emplace_back(root(parent, k), k);
    std::sort(members.begin(), members.end());
    std::vector<std::pair<std::vector<const Seg*>, std::vector<const Seg*>>> out;
    for (size_t a = 0; a < members.size();) {
        size_t b = a;
        auto& [comp_h, comp_v] = out.emplace_back();
        for (; b < members.size() && members[b].first == members[a].first; ++b) {
            size_t k = members[b].second;
            if (k < hs.size()) comp_h.push_back(&hs[k]);
            else comp_v.push_back(&vs[k - hs.size()]);
        }
        a = b;
    }
    return out;
}

// (cell, glyph) for each glyph of the direction not yet taken whose middle lies in the grid: its
// cell, or the cell that a missing edge joins it to (left, then up). None when text runs across a
// drawn edge (a chart's labels over its grid), which says the rules are no table's: a glyph astride
// an edge, or the next glyph of one string set close beyond it.
std::optional<std::vector<std::pair<size_t, size_t>>> glyphs_in_cells(const std::vector<Glyph>& glyphs,
                                                                      const std::vector<char>& taken, uint8_t dir,
                                                                      const Grid& g) {
    const size_t nx = g.xs.size(), cols = g.cols();
    std::vector<std::pair<size_t, size_t>> in;
    size_t last_glyph = SIZE_MAX, last_cell = 0;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const Glyph& p = glyphs[k];
        if (taken[k] || p.direction != dir) continue;
        float cx = p.x + p.advance / 2, cy = p.y + 0.3f * p.size;
        if (!(cx > g.xs.front() && cx < g.xs.back() && cy < g.ys.front() && cy > g.ys.back())) continue;
        size_t col = static_cast<size_t>(std::upper_bound(g.xs.begin(), g.xs.end(), cx) - g.xs.begin()) - 1;
        size_t row = static_cast<size_t>(std::upper_bound(g.ys.begin(), g.ys.end(), cy, std::greater<float>()) -
                                         g.ys.begin()) - 1;
        col = std::min(col, cols - 1);
        row = std::min(row, g.rows() - 1);
        float lo = p.x + 0.2f * p.advance, hi = p.x + 0.8f * p.advance;
        if ((col > 0 && g.v_drawn[row * nx + col] && lo < g.xs[col]) ||
            (col + 1 < cols && g.v_drawn[row * nx + col + 1] && hi > g.xs[col + 1]))
            return std::nullopt;
        while (col > 0 && !g.v_drawn[row * nx + col]) --col;
        while (row > 0 && !g.h_drawn[row * nx + col]) --row;
        size_t cell = row * cols + col;
        if (last_glyph != SIZE_MAX && k == last_glyph + 1 && glyphs[last_glyph].run == p.run && cell != last_cell) {
            const Glyph& q = glyphs[last_glyph];
            if (std::fabs(p.y - q.y) < 0.5f * p.size && p.x - (q.x + q.advance) < 0.5f * p.size) return std::nullopt;
        }
        last_glyph = k;
        last_cell = cell;
        in.emplace_back(cell, k);
    }
    return in;
}

// The glyphs set on the grid's lines just outside it, within a few ems of its left side (`left`)
// or of its right one.
std::vector<size_t> text_beside_grid(const std::vector<Glyph>& glyphs, const std::vector<char>& taken, uint8_t dir,
                                     const Grid& g, const std::vector<std::pair<size_t, size_t>>& in, bool left) {
    std::vector<float> baselines;
    for (const auto& e : in) baselines.push_back(glyphs[e.second].y);
    std::sort(baselines.begin(), baselines.end());
    std::vector<size_t> beside;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        const Glyph& p = glyphs[k];
        if (taken[k] || p.direction != dir || !(p.size > 0)) continue;
        float cy = p.y + 0.3f * p.size, reach = 3 * p.size;
        if (!(cy < g.ys.front() && cy > g.ys.back())) continue;
        bool near = left ? p.x + p.advance <= g.xs.front() && g.xs.front() - (p.x + p.advance) < reach
                         : p.x >= g.xs.back() && p.x - g.xs.back() < reach;
        if (!near) continue;
        float tol = 0.3f * p.size;
        auto it = std::lower_bound(baselines.begin(), baselines.end(), p.y - tol);
        if (it != baselines.end() && *it <= p.y + tol) beside.push_back(k);
    }
    return beside;
}

// The grid with one more column on its left side (`left`) or its right one, out to `edge`: its
// rows parted where the rules part the column beside it.
Grid widened(const Grid& g, bool left, float edge) {
    const size_t nx = g.xs.size(), cols = g.cols();
    Grid w;
    w.xs = g.xs;
    w.ys = g.ys;
    if (left) w.xs.insert(w.xs.begin(), edge);
    else w.xs.push_back(edge);
    const size_t wx = nx + 1, shift = left ? 1 : 0;
    w.v_drawn.assign(g.rows() * wx, 1);
    for (size_t r = 0; r < g.rows(); ++r)
        for (size_t k = 0; k < nx; ++k) w.v_drawn[r * wx + k + shift] = g.v_drawn[r * nx + k];
    w.h_drawn.assign(g.ys.size() * wx, 0);
    for (size_t k = 0; k < g.ys.size(); ++k) {
        for (size_t c = 0; c < cols; ++c) w.h_drawn[k * wx + c + shift] = g.h_drawn[k * nx + c];
        w.h_drawn[k * wx + (left ? 0 : cols)] = g.h_drawn[k * nx + (left ? 0 : cols - 1)];
    }
    return w;
}

// Text set on the grid's lines just outside it says the rules frame only part of a table: a
// column of names or totals is left unruled. The strings that reach close to a side make a column
// of their own there, from where the first of them starts (or the last ends) to the side, when
// they stand on half the grid's rows or more and wholly outside it; else the table is read as if
// unruled. Returns the grid with such columns, or none.
std::optional<Grid> with_unruled_sides(const std::vector<Glyph>& glyphs, const std::vector<char>& taken, uint8_t dir,
                                       Grid g, std::vector<std::pair<size_t, size_t>>& in) {
    bool widened_any = false;
    for (bool left : {true, false}) {
        const std::vector<size_t> beside = text_beside_grid(glyphs, taken, dir, g, in, left);
        if (beside.empty()) continue;
        std::vector<uint32_t> runs;
        for (size_t k : beside) runs.push_back(glyphs[k].run);
        std::sort(runs.begin(), runs.end());
        float edge = left ? g.xs.front() : g.xs.back();
        for (size_t k = 0; k < glyphs.size(); ++k) {
            const Glyph& p = glyphs[k];
            if (taken[k] || p.direction != dir || !std::binary_search(runs.begin(), runs.end(), p.run)) continue;
            if (left ? p.x + p.advance > g.xs.front() + TOL : p.x < g.xs.back() - TOL) return std::nullopt;
            edge = left ? std::min(edge, p.x - TOL) : std::max(edge, p.x + p.advance + TOL);
        }
        if (!std::isfinite(edge) || (g.xs.size()) * (g.ys.size() - 1) > limits::PDF_RULED_CELLS_MAX) return std::nullopt;
        Grid w = widened(g, left, edge);
        auto now = glyphs_in_cells(glyphs, taken, dir, w);
        if (!now) return std::nullopt;
        const size_t side = left ? 0 : w.cols() - 1;
        std::vector<char> rows(w.rows(), 0);
        for (const auto& [cell, k] : *now)
            if (cell % w.cols() == side) rows[cell / w.cols()] = 1;
        if (static_cast<size_t>(std::count(rows.begin(), rows.end(), 1)) * 2 < w.rows()) return std::nullopt;
        g = std::move(w);
        in = std::move(*now);
        widened_any = true;
    }
    // A grid as it was has been looked beside on both sides already.
    if (widened_any)
        for (bool left : {true, false})
            if (!text_beside_grid(glyphs, taken, dir, g, in, left).empty()) return std::nullopt;
    return g;
}

// A ruled row that holds four lines or more set beside lines of other cells, and few lines alone,
// holds rows that no rule parts: each line set beside others starts a row, a line alone goes on
// with the row above (a wrapped cell). Fewer are one cell's lines each (cells of several lines, a
// wrapped description), except in a grid of a head and a body only, where two lines beside each
// other in the body are two rows. `in` (sorted by cell) gets the cells of the table's rows, in
// their order; returns how many rows it has.
size_t split_unruled_rows(const std::vector<Glyph>& glyphs, std::vector<std::pair<size_t, size_t>>& in, size_t cols) {
    size_t ruled_rows = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (i == 0 || in[i].first / cols != in[i - 1].first / cols) ++ruled_rows;
    const size_t least = ruled_rows <= 2 ? 2 : 4;
    std::vector<size_t> sub(in.size(), 0);
    size_t total = 0;
    std::vector<std::pair<float, size_t>> ys;  // (baseline, entry)
    std::vector<size_t> col_of;
    for (size_t i = 0; i < in.size();) {
        size_t row = in[i].first / cols, j = i;
        ys.clear();
        for (; j < in.size() && in[j].first / cols == row; ++j) ys.emplace_back(glyphs[in[j].second].y, j);
        std::stable_sort(ys.begin(), ys.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        size_t groups = 0, beside = 0;
        for (size_t a2 = 0; a2 < ys.size();) {
            size_t b2 = a2;
            float tol = 0.3f * std::max(glyphs[in[ys[a2].second].second].size, 1.0f);
            col_of.clear();
            for (; b2 < ys.size() && ys[a2].first - ys[b2].first <= tol; ++b2)
                col_of.push_back(in[ys[b2].second].first % cols);
            std::sort(col_of.begin(), col_of.end());
            if (std::unique(col_of.begin(), col_of.end()) - col_of.begin() >= 2) ++beside;
            for (size_t e = a2; e < b2; ++e) sub[ys[e].second] = beside > 0 ? beside - 1 : 0;
            ++groups;
            a2 = b2;
        }
        size_t rows_here = beside >= least && beside * 3 >= groups * 2 ? beside : 1;
        for (size_t e = i; e < j; ++e) {
            if (rows_here == 1) sub[e] = 0;
            in[e].first = (total + sub[e]) * cols + in[e].first % cols;
        }
        total += rows_here;
        i = j;
    }
    std::stable_sort(in.begin(), in.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    return total;
}

// The table of `rows` rows whose cells hold the lines of their glyphs (`in`, sorted by cell).
Table filled_table(const std::vector<Glyph>& glyphs, const std::vector<std::pair<size_t, size_t>>& in, const Grid& g,
                   size_t rows) {
    const size_t cols = g.cols();
    Table t;
    t.top = g.ys.front();
    t.left = g.xs.front();
    t.right = g.xs.back();
    t.rows.assign(std::max<size_t>(rows, 1), std::vector<std::string>(cols));
    std::vector<const Glyph*> refs;
    for (size_t i = 0; i < in.size();) {
        size_t j = i;
        refs.clear();
        for (; j < in.size() && in[j].first == in[i].first; ++j) refs.push_back(&glyphs[in[j].second]);
        std::vector<Line> ls = lines::build_refs(refs);
        std::vector<const Line*> lp;
        for (const Line& l : ls) {
            lp.push_back(&l);
            t.line_counts.emplace_back(l.size, Style::non_blank_chars(l.text));
        }
        // The blanks that end a cell's lines and part them become one.
        std::string text;
        for (const Span& s : blocks::join(lp))
            for (char ch : s.text)
                if (ch != ' ' || (!text.empty() && text.back() != ' ')) text += ch;
        t.rows[in[i].first / cols][in[i].first % cols] = std::string(unicode::trim(text));
        i = j;
    }
    return t;
}

size_t filled(const std::vector<std::string>& row) {
    return static_cast<size_t>(std::count_if(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); }));
}

// Two rows or more with text in two cells or more: a frame of rules round a paragraph, or a
// chart's grid, is no table. A figure drawn in boxes leaves most of its grid empty; a table fills a
// third of it or more.
bool reads_as_table(const Table& t, size_t cols) {
    if (std::count_if(t.rows.begin(), t.rows.end(), [&](const auto& row) { return filled(row) >= 2; }) < 2) return false;
    size_t cells_filled = 0;
    for (const auto& row : t.rows) cells_filled += filled(row);
    return cells_filled * 3 >= t.rows.size() * cols;
}

// Rows and columns that hold nothing (parts of joined cells) are left out.
void drop_empty_rows_and_columns(Table& t, size_t cols) {
    std::erase_if(t.rows, [&](const auto& row) { return filled(row) == 0; });
    for (size_t c = cols; c-- > 0;)
        if (std::all_of(t.rows.begin(), t.rows.end(), [&](const auto& row) { return row[c].empty(); }))
            for (auto& row : t.rows) row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
}

// The tables of the glyphs of direction `dir` (0 to 3), read in their frame: a table set
// sideways on the page has its rules turned with its text.
void take_in(std::vector<Glyph>& glyphs, std::vector<char>& taken, const std::vector<Rule>& rules, uint8_t dir,
             std::vector<Table>& out, size_t& grids) {
    auto framed = rules_in_frame(rules, dir);
    if (!framed) return;
    const auto& [hs, vs] = *framed;
    for (const auto& [comp_h, comp_v] : meeting_rules(hs, vs)) {
        if (grids == limits::PDF_RULED_GRIDS_PER_PAGE_MAX) break;
        auto grid = grid_of(comp_h, comp_v);
        if (!grid) continue;
        ++grids;
        auto in = glyphs_in_cells(glyphs, taken, dir, *grid);
        if (!in) continue;
        grid = with_unruled_sides(glyphs, taken, dir, std::move(*grid), *in);
        if (!grid) continue;
        std::stable_sort(in->begin(), in->end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        const size_t rows = split_unruled_rows(glyphs, *in, grid->cols());
        Table t = filled_table(glyphs, *in, *grid, rows);
        if (!reads_as_table(t, grid->cols())) continue;
        for (const auto& [cell, k] : *in) taken[k] = 1;
        drop_empty_rows_and_columns(t, grid->cols());
        out.push_back(std::move(t));
    }
}

}  // namespace

std::vector<Table> take(std::vector<Glyph>& glyphs, const std::vector<Rule>& rules) {
    std::vector<char> taken(glyphs.size(), 0);
    std::vector<Table> out;
    size_t grids = 0;
    bool present[4] = {};
    for (const Glyph& p : glyphs)
        if (p.direction < 4) present[p.direction] = true;
    for (uint8_t dir = 0; dir < 4; ++dir)
        if (present[dir]) take_in(glyphs, taken, rules, dir, out, grids);
    if (out.empty()) return out;
    size_t k = 0;
    std::erase_if(glyphs, [&](const Glyph&) { return taken[k++] != 0; });
    std::stable_sort(out.begin(), out.end(), [](const Table& x, const Table& y) { return x.top > y.top; });
    return out;
}

}  // namespace brevora::pdf::ruled
