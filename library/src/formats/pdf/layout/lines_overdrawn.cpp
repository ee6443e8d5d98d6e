#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "codecs/unicode.h"
#include "formats/pdf/layout/lines_internal.h"

namespace brevora::pdf::lines {

namespace {

// A spacing accent or combining mark, as TeX sets over a letter drawn before it.
bool is_accent(std::string_view s) {
    size_t i = 0;
    char32_t c = unicode::next_cp(s, i);
    return c == U'^' || c == U'`' || c == U'~' || c == 0xA8 || c == 0xAF || c == 0xB4 || c == 0xB8 ||
           (c >= 0x2B0 && c <= 0x36F);
}

}  // namespace

// Text drawn over other text (a table cell running into the next one) interleaves letter by letter
// when ordered by position: two chains of runs that cross by more than half an em each keep their
// glyphs together, the one that starts first first. Single glyphs (accents placed over a letter)
// and the same text drawn again a little aside (bold made by overprinting) are ordered by position
// as before. Runs end, and glyphs have their middles, where their own widths put them (character
// spacing after a run's last glyph is no part of it). `g` is in position order, `blanks` whether it
// holds a blank glyph; returns whether any chain was set apart.
bool set_apart_crossing_runs(std::vector<const Glyph*>& g, bool blanks, Chains& c) {
    auto& runs = c.runs;
    // A run's glyphs mostly follow one another: each stretch of them is gathered apart, then folded
    // into its run (the folds skip values that are not numbers, so either order gives the same).
    for (size_t i = 0; i < g.size();) {
        const uint32_t id = g[i]->run;
        float size = NAN, start = NAN, end = NAN;
        size_t glyphs = 0;
        for (; i < g.size() && g[i]->run == id; ++i) {
            const Glyph* p = g[i];
            size = fmax_skip(size, p->size);
            if (blanks && blank_glyph(p->text)) continue;  // blanks padding a cell do not make it reach further
            start = fmin_skip(start, p->x);
            end = fmax_skip(end, p->x + p->advance - p->spacing);
            ++glyphs;
        }
        auto it = runs.begin() + static_cast<std::ptrdiff_t>(c.index(id));
        if (it == runs.end() || it->id != id) {
            if (runs.size() >= 64) return false;  // a line of many runs is no overprinted table cell
            it = runs.insert(it, Run{id});
        }
        it->size = fmax_skip(it->size, size);
        it->start = fmin_skip(it->start, start);
        it->end = fmax_skip(it->end, end);
        it->glyphs += glyphs;
    }
    if (runs.size() < 2) return false;
    auto& chains = c.chains;
    for (size_t k = 0; k < runs.size(); ++k) {
        Run& r = runs[k];
        if (k > 0 && r.id == runs[k - 1].id + 1 &&
            std::fabs(r.start - runs[k - 1].end) <= 0.5f * std::max(r.size, runs[k - 1].size)) {
            r.chain = runs[k - 1].chain;
            Run& ch = chains[r.chain];
            ch.start = fmin_skip(ch.start, r.start);
            ch.end = fmax_skip(ch.end, r.end);
            ch.size = fmax_skip(ch.size, r.size);
            ch.glyphs += r.glyphs;
        } else {
            r.chain = chains.size();
            chains.push_back(r);
        }
    }
    // The chains' texts and glyph middles are gathered only when two chains cross: most lines have
    // none.
    bool gathered = false;
    auto gather_texts = [&] {
        gathered = true;
        for (const Glyph* p : g) runs[c.index(p->run)].text += p->text;
        for (size_t k = 0; k < runs.size(); ++k) chains[runs[k].chain].text += runs[k].text;
    };
    // Each chain's glyph middles, in order: the crossing must hold letters of both (an accent set
    // over its letter is none).
    std::vector<std::vector<float>> middles;
    auto gather_middles = [&] {
        middles.resize(chains.size());
        for (const Glyph* p : g) {
            float middle = p->x + 0.5f * (p->advance - p->spacing);
            if (std::isfinite(middle) && !blank_glyph(p->text) && !is_accent(p->text))
                middles[runs[c.index(p->run)].chain].push_back(middle);
        }
        for (auto& m : middles) std::sort(m.begin(), m.end());
    };
    auto within = [](const std::vector<float>& m, float lo, float hi) {
        return std::lower_bound(m.begin(), m.end(), hi) - std::upper_bound(m.begin(), m.end(), lo);
    };
    bool any = false;
    for (size_t i = 0; i < chains.size(); ++i)
        for (size_t j = 0; j < chains.size(); ++j) {
            const Run &a = chains[i], &b = chains[j];
            if (i == j || a.glyphs < 2 || b.glyphs < 2 || !(a.start <= b.start)) continue;
            if (a.start == b.start && i > j) continue;
            if (!(b.start < a.end - 0.5f * std::max(a.size, b.size))) continue;
            if (!gathered) gather_texts();
            if (a.text == b.text) continue;
            if (middles.empty()) gather_middles();
            if (within(middles[i], b.start, a.end) >= 1 && within(middles[j], b.start, a.end) >= 1)
                chains[i].apart = chains[j].apart = any = true;
        }
    if (!any) return false;
    auto key = [&](const Glyph* p) {
        const Run& ch = *c.chain_of(p);
        return std::pair{order_key(ch.apart ? ch.start : p->x), ch.apart ? ch.id : 0};
    };
    std::stable_sort(g.begin(), g.end(), [&](const Glyph* a, const Glyph* b) { return key(a) < key(b); });
    return true;
}

// Glyphs that stand for nothing of their own, taken out of a line in position order: the same text
// drawn again at (nearly) the same place, as producers make bold by overprinting, is read once and
// its first drawing counts as bold (`bolded`); a blank drawn by another text-showing operation
// between two glyphs that touch (form software places spaces over its labels) parts nothing. A
// glyph repeats another only within one run or between runs one of which holds the other's text:
// crossing table cells may hold the same letter at one place. `blanks`: whether `g` holds a blank
// glyph; `drop` is scratch.
void drop_repeats(std::vector<const Glyph*>& g, bool blanks, std::vector<const Glyph*>& bolded,
                  std::vector<char>& drop) {
    bolded.clear();
    drop.clear();
    std::map<uint32_t, std::string> run_texts;  // gathered once a repeat between runs is met
    auto same_runs = [&](uint32_t a, uint32_t b) {
        if (a == b) return true;
        if (run_texts.empty())
            for (const Glyph* p : g) run_texts[p->run] += p->text;
        const std::string &ta = run_texts[a], &tb = run_texts[b];
        return ta.size() <= tb.size() ? tb.find(ta) != std::string::npos : ta.find(tb) != std::string::npos;
    };
    size_t last = 0;
    for (size_t k = 1; k < g.size(); ++k) {
        const Glyph *a = g[last], *p = g[k];
        float tol = 0.15f * std::max(a->size, p->size);
        const float dx = std::fabs(p->x - a->x);
        if (!(dx < tol)) {  // most glyphs: their neighbour stands a letter's width away
            last = k;
            continue;
        }
        float own = a->advance - a->spacing;
        if (own > 0) tol = std::min(tol, 0.4f * own);  // apart from a narrow letter's double
        if (dx < tol && std::fabs(p->y - a->y) < tol && a->text == p->text && same_runs(a->run, p->run)) {
            if (drop.empty()) drop.resize(g.size());
            drop[k] = 1;
            if (bolded.empty() || bolded.back() != a) bolded.push_back(a);
            continue;
        }
        last = k;
    }
    size_t kept = 0;
    if (!drop.empty()) {
        for (size_t k = 0; k < g.size(); ++k)
            if (!drop[k]) g[kept++] = g[k];
        g.resize(kept);
    }
    if (!blanks) return;
    kept = 0;
    for (size_t k = 0; k < g.size(); ++k) {
        const Glyph* p = g[k];
        if (kept > 0 && k + 1 < g.size() && blank_glyph(p->text)) {
            const Glyph *a = g[kept - 1], *b = g[k + 1];
            if (a->run != p->run && b->run != p->run && !blank_glyph(a->text) && !blank_glyph(b->text) &&
                std::fabs(b->x - (a->x + a->advance)) <= 0.1f * b->size)
                continue;
        }
        g[kept++] = p;
    }
    g.resize(kept);
}

}  // namespace brevora::pdf::lines
