// Text lines for the PDF layout tests, made from their pieces rather than from glyphs.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "formats/pdf/layout/lines.h"

namespace brevora::pdf::testing {

// A line of size 10 holding the pieces (x0, x1, text) as its segments, its text theirs three
// spaces apart in one plain span.
inline Line line_of(const std::vector<std::tuple<float, float, std::string>>& pieces) {
    Line l;
    l.size = 10;
    for (const auto& [x0, x1, t] : pieces) {
        l.segments.push_back({t, x0, x1});
        if (!l.text.empty()) l.text += "   ";
        l.text += t;
    }
    l.spans = {{l.text, nullptr, false, false}};
    l.x0 = l.segments.front().x0;
    l.x1 = l.segments.back().x1;
    return l;
}

}  // namespace brevora::pdf::testing
