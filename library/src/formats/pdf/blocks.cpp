/*
 * Turns positioned lines of PDF text into blocks: tables, headings, list items and paragraphs. A
 * Style is worked out first from how many non-blank characters each text size carries; it holds
 * the body size and the larger sizes that rank as headings. With that Style, blocks::build moves
 * forward through the lines in the order given, tests each position for a table and otherwise
 * gathers lines until a change of size, an indent, a marker or a short line ends the block.
 * Gathered lines are merged into styled spans, and words split by a hyphen at a line end are
 * mended on the way.
 */
#include "formats/pdf/blocks.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/core_limits.h"
#include "platform/unicode.h"

namespace brevora::pdf {

namespace {

// Counts code points, not bytes, so that accented or non-Latin text weighs the same as ASCII in
// the size statistics.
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
    // The range includes both ends and `near` has the last word, so a caller with a strict
    // tolerance can still refuse an entry exactly at the edge. The lowest creation index wins, not
    // the smallest distance.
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
    // "12." gives "12.", "(3)" gives "3." and "b)" gives "-"; "1234." and "(.", whose body is too
    // long or empty, give nothing.
    std::string_view body = token.substr(0, token.size() - 1);
    if (!body.empty() && body[0] == '(') body.remove_prefix(1);
    if (body.empty() || body.size() > 3) return std::nullopt;
    if (std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(body) + ".";
    if (body.size() == 1 && ((body[0] >= 'A' && body[0] <= 'Z') || (body[0] >= 'a' && body[0] <= 'z')))
        return std::string("-");
    return std::nullopt;
}

// Each column is anchored at the first segment start seen there and does not shift as others join
// it. With a median size of 10 the tolerance is 15, so starts 72, 80 and 200 give 72 counted twice
// and 200 once, and only 72 is returned.
std::vector<float> columns_of(const std::vector<const Line*>& ls) {
    float med = blocks::median_size(ls, 0);
    float tol = med > 0 ? 1.5f * med : 15.0f;
    std::vector<std::pair<float, size_t>> entries;
    std::multimap<float, size_t> idx;
    for (const Line* l : ls)
        for (const Segment& s : l->segments) {
            auto hit = first_near(idx, s.x0, tol, [&](float a, float b) { return std::fabs(a - b) <= tol; });
            if (hit) entries[*hit].second++;
            else {
                // A NaN start stays out of the ordered index, where it would break the ordering;
                // its entry never gets a second hit and so is dropped below.
                if (!std::isnan(s.x0)) idx.emplace(s.x0, entries.size());
                entries.emplace_back(s.x0, 1);
            }
        }
    std::vector<float> xs;
    for (const auto& e : entries)
        if (e.second >= 2) xs.push_back(e.first);
    std::stable_sort(xs.begin(), xs.end(), [](float a, float b) { return a < b; });
    return xs;
}

// `cols` must be ascending and not empty, which table_at ensures by asking for two columns.
// Segments whose own column was dropped still land in the nearest one, so their text is kept.
std::vector<std::vector<std::string>> rows_of(const std::vector<const Line*>& ls, const std::vector<float>& cols) {
    std::vector<std::vector<std::string>> rows;
    for (const Line* l : ls) {
        std::vector<std::string> row(cols.size());
        for (const Segment& s : l->segments) {
            // The nearest column start (the earlier one on a tie), found by bisection over the
            // ascending starts so that wide tables stay linear.
            size_t best = 0;
            if (!std::isnan(s.x0)) {
                size_t hi = static_cast<size_t>(std::lower_bound(cols.begin(), cols.end(), s.x0) - cols.begin());
                // With columns 72 and 200, a start of 150 is 50 from the second and 78 from the
                // first and goes to the second; 136 is 64 from both and goes to the first. A NaN
                // start stays in column 0.
                if (hi >= cols.size()) best = cols.size() - 1;
                else if (hi == 0) best = 0;
                else best = std::fabs(cols[hi] - s.x0) < std::fabs(cols[hi - 1] - s.x0) ? hi : hi - 1;
            }
            if (!row[best].empty()) row[best] += ' ';
            row[best] += unicode::trim(s.text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// End of the run of lines from i with at least two segments, and whether it makes a table.
bool table_at(const std::vector<Line>& lines, size_t i, size_t& end, std::vector<float>* cols) {
    size_t j = i;
    while (j < lines.size() && lines[j].segments.size() >= 2) ++j;
    // Set even when the answer is no; it equals `i` when the first line has fewer than two
    // segments. `cols` is written only on success and may be null.
    end = j;
    if (j - i < 2) return false;
    // A list set with a wide gap after its markers: the markers form a column of their own, but
    // the lines are list items, not table rows.
    bool list = true;
    for (size_t k = i; k < j && list; ++k) list = blocks::lone_marker(lines[k].segments.front().text);
    if (list) return false;
    std::vector<const Line*> run;
    for (size_t k = i; k < j; ++k) run.push_back(&lines[k]);
    std::vector<float> c = columns_of(run);
    if (c.size() < 2) return false;
    if (cols) *cols = std::move(c);
    return true;
}

// Removes everything up to the first space or tab of the first span, or that whole span when it
// has neither. Meant for spans whose text marker_of has already recognised.
void strip_marker(std::vector<Span>& spans) {
    if (spans.empty()) return;
    std::string_view t = unicode::trim_start(spans[0].text);
    size_t sp = t.find_first_of(" \t");
    // `t` views the span's own text, so the remainder is copied out before that text is replaced.
    std::string rest = sp == std::string_view::npos ? std::string() : std::string(unicode::trim_start(t.substr(sp + 1)));
    spans[0].text = std::move(rest);
    std::erase_if(spans, [](const Span& s) { return s.text.empty(); });
}

}  // namespace

size_t Style::non_blank_chars(std::string_view text) { return non_blank(text); }

Style Style::of(const std::vector<Line>& lines) {
    std::vector<std::pair<float, size_t>> counts;
    counts.reserve(lines.size());
    for (const Line& l : lines) counts.emplace_back(l.size, non_blank(l.text));
    return of_counts(counts);
}

// Groups sizes less than 0.6 apart under the first one seen and weighs each group by its
// characters, so a few long body lines outweigh many short ones.
Style Style::of_counts(const std::vector<std::pair<float, size_t>>& lines) {
    Style st;
    std::vector<std::pair<float, size_t>> entries;
    std::multimap<float, size_t> idx;
    size_t total = 0;
    for (const auto& [size, n] : lines) {
        // Written as a negation so that a NaN size is skipped along with zero and negative ones.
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
    // On equal weight the group created later becomes the body size.
    for (size_t k = 1; k < entries.size(); ++k)
        if (entries[k].second >= entries[best].second) best = k;
    st.body_size = entries[best].first;
    // A heading size needs at least 8 characters, or one in 500 of a longer text: 10000 characters
    // ask for 20. It must also exceed the body by more than 12 percent, so a body of 10 needs more
    // than 11.2.
    size_t threshold = std::max<size_t>(total / 500, 8);
    for (const auto& e : entries)
        if (e.first > 1.12f * st.body_size && e.second >= threshold) st.heading_sizes.push_back(e.first);
    // Largest first, because level_of turns the position in this list into the heading level.
    std::stable_sort(st.heading_sizes.begin(), st.heading_sizes.end(), [](float a, float b) { return a > b; });
    return st;
}

// The largest heading size within 0.6 wins; the seventh and smaller ones share level 6.
std::optional<uint8_t> Style::level_of(float size) const {
    for (size_t k = 0; k < heading_sizes.size(); ++k)
        if (std::fabs(heading_sizes[k] - size) < 0.6f) return static_cast<uint8_t>(std::min<size_t>(k + 1, 6));
    return std::nullopt;
}

namespace blocks {

// Gives "-" for a bullet followed by white space, the number with a dot for a numbered item, and
// nothing otherwise. A number also needs text after it, so a line holding just "3." is no list
// item here; lone_marker accepts that case.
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

// Merges the lines into spans, starting a new one only where bold, italic or link changes. The
// hyphen test looks at the last word of the last span gathered and the first word of the next
// line.
std::vector<Span> join(const std::vector<const Line*>& lines) {
    std::vector<Span> out;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = *lines[li];
        if (li > 0 && !out.empty()) {
            std::string& last = out.back().text;
            bool joined = false;
            if (!last.empty() && last.back() == '-') {
                std::string_view body(last.data(), last.size() - 1);
                size_t start = body.size();
                std::string_view tail;
                // The part after the last white-space character.
                size_t e = body.size();
                while (e > 0) {
                    size_t p = e;
                    char32_t c = unicode::prev_cp(body, p);
                    if (unicode::is_white_space(c)) break;
                    e = p;
                }
                start = e;
                tail = body.substr(start);
                std::string_view lt = unicode::trim_start(l.text);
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
                    // "docu-" and "ment" become "document". "state-of-" and "the-art" keep the
                    // hyphen, since another one in either part suggests a compound. An uppercase
                    // letter or digit on either side of the break keeps the hyphen and gets a
                    // space.
                    if (unicode::is_lowercase(tc) && unicode::is_lowercase(hc)) {
                        if (tail.find('-') == std::string_view::npos && head.find('-') == std::string_view::npos)
                            last.pop_back();
                        joined = true;
                    }
                }
            }
            if (!joined) last += ' ';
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
    // The rightmost edge of all lines given, used below to tell a line that stops short from a
    // full one.
    float R = -INFINITY;
    for (const Line& l : lines)
        if (!std::isnan(l.x1)) R = std::max(R, l.x1);
    size_t i = 0;
    // The table test of each start position is remembered: lines with two or more segments are
    // looked at once per run, not once per candidate.
    std::vector<int8_t> table_memo(lines.size(), -1);
    std::vector<size_t> run_end(lines.size(), 0);
    std::vector<size_t> run_start(lines.size(), 0);
    for (size_t k = 0; k < lines.size(); ++k)
        run_start[k] = (k > 0 && lines[k].segments.size() >= 2 && lines[k - 1].segments.size() >= 2) ? run_start[k - 1] : k;
    auto table_starts = [&](size_t k) {
        // A test reads on to the end of its run, so a long run that fails at each start would cost
        // the square of its length; starts too far into a run are refused untested.
        if (k - run_start[k] > limits::PDF_TABLE_STARTS_PER_RUN_MAX) return false;
        if (table_memo[k] < 0) {
            size_t e;
            table_memo[k] = table_at(lines, k, e, nullptr) ? 1 : 0;
            run_end[k] = e;
        }
        return table_memo[k] == 1;
    };
    while (i < lines.size()) {
        if (table_starts(i)) {
            size_t end;
            std::vector<float> cols;
            // The memo keeps only yes or no, so the test runs again for the columns and the end. A
            // table spans at least two lines, so `i` moves forward.
            table_at(lines, i, end, &cols);
            std::vector<const Line*> run;
            for (size_t k = i; k < end; ++k) run.push_back(&lines[k]);
            Block b;
            b.kind = Block::Kind::Table;
            b.rows = rows_of(run, cols);
            out.push_back(std::move(b));
            i = end;
            continue;
        }
        const Line& first = lines[i];
        float s = first.size;
        auto lvl = style.level_of(s);
        size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            const Line& c = lines[j];
            if (table_starts(j)) break;
            if (!style.heading_sizes.empty() && style.level_of(c.size) != lvl) break;
            // Compared with the first line rather than the previous one, so small differences
            // cannot add up across a block.
            if (std::fabs(c.size - s) >= 0.6f) break;
            if (marker_of(c.text)) break;
            float m = std::max(c.size, 1.0f);
            if (c.x0 > first.x0 + 1.2f * m) break;
            // A line back at the first line's left edge starts a new block when the one before it
            // stopped short. At size 10 with the right edge at 540, that means ending before 515.
            if (std::fabs(c.x0 - first.x0) < 0.5f * m && lines[j - 1].x1 < R - 2.5f * m) break;
        }
        std::vector<const Line*> ls;
        for (size_t k = i; k < j; ++k) ls.push_back(&lines[k]);
        Block b;
        // The heading test comes before the marker test, so "1. Scope" in a heading size stays a
        // heading and keeps its number in the text.
        if (first.direction == 0 && lvl) {
            b.kind = Block::Kind::Heading;
            b.level = *lvl;
            b.spans = join(ls);
        } else if (first.direction == 0 && ls.size() == 1 && !first.spans.empty()) {
            size_t all = 0, bold = 0;
            for (const Span& sp : first.spans) {
                size_t n = non_blank(sp.text);
                all += n;
                if (sp.bold) bold += n;
            }
            // A single line becomes a heading without a heading size when at least 90 percent of
            // its characters are bold, it is not clearly smaller than the body and it ends well
            // before the right edge: by 500 at size 10 with the edge at 540. The negated
            // comparisons let NaN values through.
            bool heading = all > 0 && bold * 10 >= all * 9 && !unicode::trim(first.text).empty() &&
                           !(s < style.body_size - 0.6f) && !(first.x1 > R - 4 * std::max(s, 1.0f));
            if (heading) {
                b.kind = Block::Kind::Heading;
                // One level below the headings known by size: with two heading sizes, a bold line
                // gets level 3.
                b.level = static_cast<uint8_t>(std::min<size_t>(style.heading_sizes.size() + 1, 6));
                b.spans = join(ls);
            }
        }
        if (b.kind != Block::Kind::Heading) {
            if (auto mk = marker_of(first.text)) {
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
