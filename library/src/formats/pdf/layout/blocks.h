// Lines of one region to blocks: headings ranked by font size, paragraphs, list items and tables.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/layout/lines.h"

namespace brevora::pdf {

struct Style {
    std::vector<float> heading_sizes;  // descending; index k is level k + 1 (6 from index 5 on)
    float body_size = 0;
    // The text is set in a fixed-pitch face throughout: the face then marks no code, and only
    // indented, ragged lines read as such.
    bool mono_body = false;

    static Style of(const std::vector<Line>& lines);
    // The same from each line's (size, non-blank character count), in line order.
    static Style of_counts(const std::vector<std::pair<float, size_t>>& lines);
    static size_t non_blank_chars(std::string_view text);
    std::optional<uint8_t> level_of(float size) const;
};

struct Block {
    // Code: one span, its lines parted by line feeds, their indents as spaces.
    enum class Kind : uint8_t { Heading, Paragraph, ListItem, Table, Code };
    Kind kind = Kind::Paragraph;
    uint8_t level = 0;
    std::string marker;
    std::vector<Span> spans;
    std::vector<std::vector<std::string>> rows;
};

namespace blocks {

std::vector<Block> build(const std::vector<Line>& lines, const Style& style);

// Whether line b carries on the code that line a ends: both set in a fixed-pitch face in one size,
// b under a by at most `sizes` times that size (two blank lines of code at most, by default).
bool code_follows(const Line& a, const Line& b, float sizes = 4.5f);

std::optional<std::string> marker_of(std::string_view text);
// Whether a piece of text is a list marker and nothing else ("•", "2.", "(a)").
bool lone_marker(std::string_view text);
std::vector<Span> join(const std::vector<const Line*>& lines);
// Whether a word is a figure as a whole: digits with separators, led by a sign, currency or
// bracket at most, and ended by a percent sign or bracket at most ("12", "-3.50", "$1,250", "(7)").
bool is_figure(std::string_view w);
// The number of white-space-separated words of a text.
size_t word_count(std::string_view text);

// The median of the positive sizes of some lines or glyphs (pointers), or `none` where no size is
// positive.
// `s` is room for the sizes, reused by a caller that asks often.
template <typename Pointers>
float median_size(const Pointers& items, float none, std::vector<float>& s) {
    // A page sets its text in a few sizes: counted per size, the median is read off the counts.
    // Past eight sizes, one selection over them all.
    std::array<std::pair<float, size_t>, 8> seen{};
    size_t kinds = 0, n = 0, last = 0;  // `last`: the size met last, mostly met again next
    bool many = false;
    for (const auto* p : items) {
        const float size = p->size;
        if (!(size > 0)) continue;
        ++n;
        if (kinds > 0 && seen[last].first == size) {
            ++seen[last].second;
            continue;
        }
        if (many) continue;
        size_t k = 0;
        while (k < kinds && seen[k].first != size) ++k;
        if (k < kinds) ++seen[k].second;
        else if (kinds < seen.size()) seen[kinds++] = {size, 1};
        else many = true;
        last = many ? last : k;
    }
    if (n == 0) return none;
    if (!many) {
        for (size_t k = 1; k < kinds; ++k)  // a few distinct sizes, put in ascending order
            for (size_t j = k; j > 0 && seen[j].first < seen[j - 1].first; --j) std::swap(seen[j], seen[j - 1]);
        size_t rank = n / 2;
        for (size_t k = 0; k < kinds; ++k) {
            if (rank < seen[k].second) return seen[k].first;
            rank -= seen[k].second;
        }
    }
    s.clear();
    for (const auto* p : items)
        if (p->size > 0) s.push_back(p->size);
    if (s.empty()) return none;
    std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
    return s[s.size() / 2];
}
template <typename Pointers>
float median_size(const Pointers& items, float none) {
    std::vector<float> s;
    return median_size(items, none, s);
}

}  // namespace blocks

}  // namespace brevora::pdf
