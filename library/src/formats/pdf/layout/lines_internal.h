// Pieces of the line building shared between its files: the coordinate helpers, the blank test
// and the step that takes text drawn over other text apart (lines_overdrawn.cpp). Readers use
// formats/pdf/layout/lines.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/unicode.h"
#include "formats/pdf/page/content.h"

namespace brevora::pdf::lines {

// Sort key of a coordinate: a value that is not a number sorts first, so the order stays strict
// and weak (malformed content only).
inline float order_key(float v) { return std::isnan(v) ? -INFINITY : v; }

inline float fmax_skip(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}
inline float fmin_skip(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

// Whether a glyph's text is white space only; a one-byte text is told apart without a call.
inline bool blank_glyph(std::string_view s) {
    if (s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80)
        return s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r');
    return unicode::is_blank(s);
}

struct Run {
    uint32_t id = 0;
    float start = INFINITY, end = -INFINITY, size = 0;
    size_t glyphs = 0;
    std::string text;
    size_t chain = 0;     // of a run: its chain
    bool apart = false;   // of a chain: its glyphs stay together
};

// Runs of a line in drawing order, each continued by the next one drawn where it ends (a font
// change, a man page's "(1)" after its name) joined in chains.
struct Chains {
    std::vector<Run> runs;    // by id
    std::vector<Run> chains;
    void clear() {
        runs.clear();
        chains.clear();
    }
    size_t index(uint32_t run) const {
        auto by_id = [](const Run& r, uint32_t id) { return r.id < id; };
        return static_cast<size_t>(std::lower_bound(runs.begin(), runs.end(), run, by_id) - runs.begin());
    }
    const Run* chain_of(const Glyph* p) const { return &chains[runs[index(p->run)].chain]; }
};

// Each step takes `g` in position order, `blanks` telling whether it holds a blank glyph.
bool set_apart_crossing_runs(std::vector<const Glyph*>& g, bool blanks, Chains& c);
void drop_repeats(std::vector<const Glyph*>& g, bool blanks, std::vector<const Glyph*>& bolded,
                  std::vector<char>& drop);

}  // namespace brevora::pdf::lines
