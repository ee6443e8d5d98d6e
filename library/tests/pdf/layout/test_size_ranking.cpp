// The ranking of a document's sizes needs each size once, with all its text, where it first
// carries text: the reader keeps no more than that while a document's pages are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "formats/pdf/layout/blocks.h"

namespace brevora::pdf {
namespace {

using Counts = std::vector<std::pair<float, size_t>>;

// Each size with text once, in order of its first line with text, with all its lines' text.
Counts per_size(const Counts& lines) {
    Counts out;
    for (const auto& [size, n] : lines) {
        if (n == 0 || !(size > 0)) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& c) { return c.first == size; });
        if (it == out.end()) out.emplace_back(size, n);
        else it->second += n;
    }
    return out;
}

void expect_same_style(const Counts& lines) {
    Style a = Style::of_counts(lines), b = Style::of_counts(per_size(lines));
    EXPECT_EQ(a.heading_sizes, b.heading_sizes);
    EXPECT_EQ(a.body_size, b.body_size);
    EXPECT_EQ(a.mono_body, b.mono_body);
}

TEST(PdfSizeRanking, SizesCountedOnceRankAsTheirLinesDo) {
    // A size that comes back after a near size (10.4 beside 10 and 10.9) goes to the group its
    // first line joined, and sizes without text or place are passed over.
    expect_same_style({{10, 100}, {10.4f, 5}, {10.9f, 40}, {10.4f, 60}, {10, 100}, {14, 9}, {0, 50}, {NAN, 7},
                       {10.9f, 1}, {14, 9}, {-3, 4}, {12, 0}, {12, 30}, {10.4f, 80}});
    // Sequences of sizes set a few tenths apart, in every order a small generator makes.
    const float sizes[] = {9.5f, 10, 10.4f, 10.9f, 11.5f, 12, 12.5f, 14, 0, NAN};
    uint32_t state = 12345;
    auto next = [&](uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int run = 0; run < 500; ++run) {
        Counts lines(1 + next(60));
        for (auto& [size, n] : lines) size = sizes[next(std::size(sizes))], n = next(40);
        expect_same_style(lines);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace brevora::pdf
