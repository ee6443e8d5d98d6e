// Lines of one region to tables: the run of lines a table takes, the columns its pieces line up
// in, and the cells of its rows.
#include <algorithm>
#include <cmath>
#include <optional>

#include "codecs/unicode.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/layout/blocks_internal.h"

namespace brevora::pdf {

bool blocks::is_figure(std::string_view w) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    if (i < w.size() && (w[i] == '-' || w[i] == '+' || w[i] == '$' || w[i] == '(')) ++i;
    if (i >= w.size() || !digit(w[i])) return false;
    return std::all_of(w.begin() + static_cast<std::ptrdiff_t>(i), w.end(),
                       [&](char c) { return digit(c) || c == '.' || c == ',' || c == '%' || c == ')'; });
}

namespace {

// The pieces of a line a table's columns are read from: its segments, or those cut where its runs
// part (`by_runs`).
const std::vector<Segment>& cells_of(const Line& l, bool by_runs) {
    return by_runs && !l.pieces.empty() ? l.pieces : l.segments;
}

// The columns of a table run: the spans of x its lines' pieces cover together, each cut where
// only a few pieces cross between two stretches that many cover (a heading spanning two columns,
// a cell's text set close into the next one). Cells are aligned by their extents, so right-aligned
// figures of different widths, and a left-aligned header over them, are one column. A column
// holds the middles of two pieces or more. Bridges are cut only in runs of four lines or more:
// two lines of prose cut apart at different places cross each other's gaps.
std::vector<Column> columns_of(const std::vector<const Line*>& ls, bool by_runs) {
    // A region's every line may start a table run that is looked at: the lists are kept from call
    // to call.
    struct Scratch {
        std::vector<std::pair<float, int>> edges;  // (x, +1 where a piece starts, -1 where it ends)
        std::vector<std::pair<float, const Segment*>> middles;
        std::vector<Column> spans;
    };
    static thread_local Scratch sc;
    auto& [edges, middles, spans] = sc;
    edges.clear(), middles.clear(), spans.clear();
    for (const Line* l : ls)
        for (const Segment& s : cells_of(*l, by_runs))
            if (std::isfinite(s.x0) && std::isfinite(s.x1) && s.x0 <= s.x1) {
                // A piece of no width covers nothing: its end, sorted before its start, would
                // close a stretch it never opened.
                if (s.x0 < s.x1) {
                    edges.emplace_back(s.x0, 1);
                    edges.emplace_back(s.x1, -1);
                }
                middles.emplace_back(s.x0 + 0.5f * (s.x1 - s.x0), &s);
            }
    // Ends before starts at one x: pieces that only touch do not cross.
    std::sort(edges.begin(), edges.end());
    std::sort(middles.begin(), middles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int allowed = ls.size() >= 4 ? static_cast<int>(std::max<size_t>(1, ls.size() / 10)) : 0;
    // The stretches covered together, each as the cuts within it and its end.
    int over = 0;
    float dense_end = NAN;  // where the last stretch covered by more than `allowed` pieces ended
    for (const auto& [x, d] : edges) {
        const int was = over;
        over += d;
        if (was == 0 && over > 0) {
            spans.push_back({x, x});
            dense_end = NAN;
        }
        if (was <= allowed && over > allowed && !std::isnan(dense_end) && over > 0) {
            const float cut = dense_end + 0.5f * (x - dense_end);
            spans.back().x1 = cut;
            spans.push_back({cut, x});
        }
        if (was > allowed && over <= allowed) dense_end = x;
        if (over == 0) spans.back().x1 = x;
    }
    std::vector<Column> cols;
    auto m = middles.begin();
    for (const Column& span : spans) {
        size_t members = 0;
        Column seen{INFINITY, -INFINITY};
        for (; m != middles.end() && m->first <= span.x1; ++m) {
            if (m->first < span.x0) continue;
            const Segment& s = *m->second;
            ++members;
            // A bridge's own extent would cross its neighbour's.
            if (s.x0 >= span.x0 && s.x1 <= span.x1) seen = {std::min(seen.x0, s.x0), std::max(seen.x1, s.x1)};
        }
        if (members < 2) continue;
        cols.push_back(seen.x0 <= seen.x1 ? seen : span);
    }
    return cols;
}

// A line that carries on the cells of the row above it: a cell's text wrapped onto a line of its
// own. It sits closer under the line before than the table's rows sit under each other (rows are
// padded, a cell's lines are not), it fills fewer cells than the row's first line, and each of its
// pieces starts where a piece of the row starts, as wrapped text in a cell does.
bool wraps_row(const Line& row, const Line& prev, const Line& c, float row_pitch) {
    if (c.segments.empty() || c.segments.size() >= row.segments.size() || c.direction != row.direction) return false;
    if (!(std::fabs(c.size - row.size) < 0.6f)) return false;
    float pitch = prev.y - c.y;
    if (!(pitch > 0 && pitch < 0.95f * row_pitch)) return false;
    float tol = 0.5f * std::max(c.size, 1.0f);
    // Pieces run left to right, so one walk along each line above finds the starts in linear time.
    size_t r = 0, p = 0;
    auto starts_at = [&](const std::vector<Segment>& segs, size_t& k, float x) {
        while (k < segs.size() && segs[k].x0 < x - tol) ++k;
        return k < segs.size() && std::fabs(segs[k].x0 - x) <= tol;
    };
    for (const Segment& s : c.segments) {
        bool in_row = starts_at(row.segments, r, s.x0);
        bool in_prev = starts_at(prev.segments, p, s.x0);
        if (!in_row && !in_prev) return false;
    }
    return true;
}

// The end of the table run from i: lines of two or more segments, and between them the lines that
// wrap a row's cells (marked in `wrapped`, one flag per line of the run). The rows' own spacing
// is learnt from two rows that follow each other without a wrapped line.
size_t table_run(const std::vector<Line>& lines, size_t i, std::vector<char>& wrapped) {
    size_t j = i, row = i;
    float row_pitch = INFINITY, first_column = INFINITY;
    wrapped.clear();
    while (j < lines.size()) {
        const Line& l = lines[j];
        if (j > row && std::isfinite(row_pitch) && wraps_row(lines[row], lines[j - 1], l, row_pitch)) {
            wrapped.push_back(1);
            ++j;
            continue;
        }
        if (l.segments.size() < 2) break;
        first_column = std::min(first_column, l.segments.front().x0);
        if (j > i && row == j - 1) {
            float pitch = lines[row].y - l.y;
            if (pitch > 0) row_pitch = std::min(row_pitch, pitch);
        }
        wrapped.push_back(0);
        row = j++;
    }
    // A wrapped line at the end that starts at the table's first column is the text under the
    // table; one further in carries on the last row's cell.
    while (j > i && wrapped.back() && std::fabs(lines[j - 1].x0 - first_column) <= 0.5f * std::max(lines[j - 1].size, 1.0f)) {
        wrapped.pop_back();
        --j;
    }
    return j;
}

// The column a piece of a row belongs to: the one its middle lies in, else the one whose start is
// nearest its own (the earlier one on a tie: a header set flush left over right-aligned figures
// starts before them), found by bisection over the ascending columns so that wide tables stay
// linear.
size_t nearest_column(const std::vector<Column>& cols, const Segment& s) {
    const float middle = s.x0 + 0.5f * (s.x1 - s.x0);
    if (std::isnan(middle) || std::isnan(s.x0)) return 0;
    size_t in = static_cast<size_t>(
        std::lower_bound(cols.begin(), cols.end(), middle, [](const Column& c, float v) { return c.x1 < v; }) -
        cols.begin());
    if (in < cols.size() && middle >= cols[in].x0) return in;
    size_t hi = static_cast<size_t>(
        std::lower_bound(cols.begin(), cols.end(), s.x0, [](const Column& c, float v) { return c.x0 < v; }) -
        cols.begin());
    if (hi >= cols.size()) return cols.size() - 1;
    if (hi == 0) return 0;
    return std::fabs(cols[hi].x0 - s.x0) < std::fabs(cols[hi - 1].x0 - s.x0) ? hi : hi - 1;
}

// Where the last word of a piece starts, when that word is a figure standing wholly past `start`:
// a cell's text set so close before the next column's number (a wrapping description) that no gap
// parts them. The word's place is estimated from its share of the piece's characters; words of
// text stay (a label spanning columns).
std::optional<size_t> last_word_past(std::string_view text, const Segment& s, float start, float m) {
    size_t cut = text.find_last_of(" \t");
    if (cut == std::string_view::npos || !(s.x1 > start + 0.5f * m)) return std::nullopt;
    if (!blocks::is_figure(text.substr(cut + 1))) return std::nullopt;
    size_t all = 0, tail = 0, i = 0;
    while (i < text.size()) {
        unicode::next_cp(text, i);
        ++all;
        if (i > cut + 1) ++tail;
    }
    float from = s.x1 - (s.x1 - s.x0) * static_cast<float>(tail) / static_cast<float>(all);
    if (!(from >= start - 0.5f * m)) return std::nullopt;
    return cut;
}

}  // namespace

std::vector<std::vector<std::string>> rows_of(const std::vector<const Line*>& ls, const std::vector<Column>& cols,
                                              const std::vector<char>& wrapped, bool by_runs) {
    std::vector<std::vector<std::string>> rows;
    // The columns of figures: most of the pieces that start in them are figures. Only these take a
    // figure run on from the column before.
    std::vector<std::pair<size_t, size_t>> figures(cols.size());  // (figures, pieces)
    for (const Line* l : ls)
        for (const Segment& s : cells_of(*l, by_runs)) {
            auto& f = figures[nearest_column(cols, s)];
            f.first += blocks::is_figure(unicode::trim(s.text));
            ++f.second;
        }
    std::vector<size_t> at;
    std::vector<char> used;  // the columns a piece of the line is in
    for (size_t li = 0; li < ls.size(); ++li) {
        if (rows.empty() || li >= wrapped.size() || !wrapped[li]) rows.emplace_back(cols.size());
        std::vector<std::string>& row = rows.back();
        const auto& segs = cells_of(*ls[li], by_runs);
        at.clear();
        used.assign(cols.size(), 0);
        for (const Segment& s : segs) {
            at.push_back(nearest_column(cols, s));
            used[at.back()] = 1;
        }
        // A piece in the gap after its column, sharing its cell with the piece before it, heads the
        // next column when nothing else of the row does (headers set flush left over narrow
        // right-aligned figures). Taken from the right, so a row of such headers moves along.
        for (size_t k = segs.size(); k-- > 1;) {
            const size_t next = at[k] + 1;
            if (at[k] != at[k - 1] || next >= cols.size() || used[next] || !(segs[k].x1 <= cols[next].x0)) continue;
            if (!(segs[k].x0 + 0.5f * (segs[k].x1 - segs[k].x0) > cols[at[k]].x1)) continue;
            at[k] = next;
            used[next] = 1;
        }
        auto put = [&](size_t col, std::string_view text) {
            if (!row[col].empty()) {
                // A cell's wrapped line runs on from the cell's text, its broken words joined.
                if (li < wrapped.size() && wrapped[li]) run_on(row[col], text);
                else row[col] += ' ';
            }
            row[col] += text;
        };
        for (size_t k = 0; k < segs.size(); ++k) {
            std::string_view text = unicode::trim(segs[k].text);
            size_t next = at[k] + 1;
            if (next < cols.size() && figures[next].second >= 2 && figures[next].first * 3 >= figures[next].second * 2 &&
                !used[next] && row[next].empty()) {
                float m = std::max(ls[li]->size, 1.0f);
                if (auto cut = last_word_past(text, segs[k], cols[next].x0, m)) {
                    put(at[k], unicode::trim(text.substr(0, *cut)));
                    put(next, text.substr(*cut + 1));
                    continue;
                }
            }
            put(at[k], text);
        }
    }
    return rows;
}
// End of the table run from i, and whether it makes a table.
bool table_at(const std::vector<Line>& lines, size_t i, size_t& end, std::vector<Column>* cols,
              std::vector<char>* wrapped, bool* by_runs) {
    std::vector<char> marks;
    size_t j = table_run(lines, i, marks);
    end = j;
    if (j - i < 2) return false;
    // A list set with a wide gap after its markers: the markers form a column of their own, but
    // the lines are list items, not table rows.
    bool list = true;
    for (size_t k = i; k < j && list; ++k) list = marks[k - i] || blocks::lone_marker(lines[k].segments.front().text);
    if (list) return false;
    std::vector<const Line*> run;
    for (size_t k = i; k < j; ++k)
        if (!marks[k - i]) run.push_back(&lines[k]);
    std::vector<Column> c = columns_of(run, false);
    if (c.size() < 2) return false;
    // Cells drawn each on its own part where the runs do, when that lines up as more columns
    // over the rows (a right-aligned figure set close before the next cell's text).
    if (by_runs) {
        std::vector<Column> finer = columns_of(run, true);
        *by_runs = finer.size() > c.size();
        if (*by_runs) c = std::move(finer);
    }
    if (cols) *cols = std::move(c);
    if (wrapped) *wrapped = std::move(marks);
    return true;
}

}  // namespace brevora::pdf
