// Pieces of the region cut shared between its files: the working vectors of the cut and the
// division of a group at wide gaps (regions_divide.cpp). Readers use formats/pdf/layout/regions.h.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "formats/pdf/layout/regions.h"

namespace brevora::pdf::regions {

using Refs = std::vector<const Glyph*>;

// Working vectors of the cut, reused from call to call (none is held across a recursive call).
struct Scratch {
    std::vector<float> sizes;
    std::vector<std::pair<float, float>> iv;
    std::vector<uint64_t> order;
    std::vector<int64_t> bin_cover;
    std::vector<float> cuts, widths;
    std::vector<uint32_t> group_of;
    std::vector<size_t> counts;
    // The gutters (free spans between columns) of the divisions made, and those of a first pass
    // over the page that a second pass may divide at; the gaps of the divisions into columns
    // refused (free span and tolerance).
    std::vector<std::pair<float, float>> gutters_found;
    const std::vector<std::pair<float, float>>* gutters_known = nullptr;
    struct Gap {
        float lo, hi, tol;
    };
    std::vector<Gap> refused;
    // The divisions into columns refused in a first pass over a page, each as it stood (its groups
    // and their median size), while there is room: a second pass reads the page alike unless the
    // first pass's gutters divide one of them. `refusals_all` is false once one was not kept.
    struct Refusal {
        std::vector<Refs> kept;
        float med;
    };
    static constexpr size_t REFUSALS_MAX = 256;
    std::vector<Refusal> refusals;
    bool refusals_all = true;
    size_t refusal_room = 0;  // glyphs the refusals kept may still hold
    // Lines built for a group of glyphs and then set aside by a division refused: a division that
    // asks for the same glyphs in the same order (the narrower gutter's, the one without lines
    // crossing the gutter) takes them instead of building them again. At most SET_ASIDE_MAX groups
    // and `set_aside_room` glyphs (the page's count, SET_ASIDE_GLYPHS_MAX at most): what is set
    // aside lives as long as the page's cut.
    struct SetAside {
        uint64_t hash = 0;
        Refs glyphs;
        std::vector<Line> lines;
    };
    static constexpr size_t SET_ASIDE_MAX = 64, SET_ASIDE_GLYPHS_MAX = size_t{1} << 16;
    std::vector<SetAside> set_aside;
    size_t set_aside_room = 0;
};

// The lines of `g`: those set aside for the same glyphs, else built.
std::vector<Line> lines_of(const Refs& g, Scratch& sc);
// Sets the lines of each group aside for `lines_of`, with the group's glyphs, while there is room;
// `lines` is left empty.
void set_aside(std::vector<Refs>&& groups, std::vector<std::vector<Line>>& lines, Scratch& sc);

bool spans_gutter(float lo, float hi, float tol, const std::pair<float, float>& gutter);
// Whether the division refused as `r` divides at the gutters `sc.gutters_known`, as a second pass
// over the page would divide it.
bool divides_at_known_gutters(const Scratch::Refusal& r, Scratch& sc);
std::pair<float, float> x_extent(const Refs& g);
bool tall_enough(const Refs& g, float med);
bool code_runs_on(const Glyph& before, const Glyph& p);
// A division into columns that could give `more_than` groups at most is not made, and sets `too_few`.
std::vector<Refs> divide(const Refs& g, bool rows, float med, Scratch& sc, std::vector<std::vector<Line>>& built,
                         size_t more_than = 0, bool* too_few = nullptr);

}  // namespace brevora::pdf::regions
