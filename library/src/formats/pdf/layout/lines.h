// Glyphs to text lines: glyphs grouped by direction and baseline, ordered along the text, spaces
// inserted at wide gaps, styled runs (spans) and gap-separated pieces (segments) kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/pdf/page/content.h"

namespace brevora::pdf {

struct Span {
    std::string text;
    std::shared_ptr<const std::string> link;
    bool bold = false, italic = false;
};

struct Segment {
    std::string text;
    float x0 = 0, x1 = 0;
};

struct Line {
    std::string text;
    std::vector<Span> spans;
    std::vector<Segment> segments;
    // The segments cut further where a text run drawn on its own begins after a word gap (a
    // spreadsheet's cells); empty when that cuts none.
    std::vector<Segment> pieces;
    float y = 0, x0 = 0, x1 = 0, size = 0;
    uint8_t direction = 0;
    // Set in a fixed-pitch face (nearly all its characters), with the advance of one character and
    // where its first visible character stands (blanks drawn before it are an indent); both are 0
    // for other lines.
    bool mono = false;
    float char_width = 0, ink_x0 = 0;
};

bool same_link(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b);

namespace lines {

std::vector<Line> build(const std::vector<Glyph>& glyphs);
std::vector<Line> build_refs(const std::vector<const Glyph*>& glyphs);
// The spans with every word in the bold and italic most of its letters have, so that a style never
// changes between two letters (a face falls back to another for a letter it lacks); none when no
// word changes.
std::optional<std::vector<Span>> whole_word_styles(const std::vector<Span>& spans);

}  // namespace lines

}  // namespace brevora::pdf
