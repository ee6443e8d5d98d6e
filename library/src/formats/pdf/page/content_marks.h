// What the content interpreter shares with the marks it draws (content.cpp, content_marks.cpp):
// the text state, the path being built, and the calls that turn shown strings into glyphs and
// painted paths into rules.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_limits.h"
#include "formats/pdf/page/content.h"

namespace brevora::pdf {

// What a glyph's place takes from the linear parts of the text matrix and the CTM and from the
// sense the size sets, kept from glyph to glyph, and string to string, while all of them stay the
// same bit for bit: a string's glyphs move the text matrix by translations only.
struct GlyphFrame {
    std::array<uint32_t, 4> text_key{};  // the text matrix's a, b, c, d
    std::array<uint32_t, 6> show_key{};  // the CTM's a, b, c, d, the sense and the down of the string
    bool known = false, vertical = false;
    float a = 0, b = 0, c = 0, d = 0;  // of the text matrix times the CTM
    float ax = 0, ay = 0, row = 0, column = 0;
    uint8_t dir = 0;
    bool slanted = false;
};

struct TextState {
    std::shared_ptr<const Font> font;
    Matrix text_matrix, line_matrix;
    float size = 0, char_spacing = 0, word_spacing = 0, h_scale = 1, leading = 0, rise = 0;
    GlyphFrame frame;
};

inline Matrix translate(float tx, float ty) { return Matrix{1, 0, 0, 1, tx, ty}; }

// The text-showing operation a string is drawn by, counted on the page, and whether marked content
// gives text in place of its glyphs.
struct Showing {
    uint32_t run;
    bool textless = false;
};

// The straight pieces of the path being built, in page space, kept until it is painted: only
// horizontal and vertical lines are of use (a table's borders), curves move the point only.
struct Path {
    struct Piece {
        float x0, y0, x1, y1;
    };
    std::vector<Piece> lines;
    std::vector<std::array<float, 8>> rects;  // the four corners, in order round the rectangle
    float cx = 0, cy = 0, sx = 0, sy = 0;    // current point and subpath start, user space

    void clear() {
        lines.clear();
        rects.clear();
    }
    bool full() const { return lines.size() + rects.size() >= limits::PDF_PATH_PIECES_MAX; }
};

// Shows a string in the text state, adding a glyph per code that decodes to text to `out`.
void show(TextState& ts, const Matrix& ctm, std::string_view bytes, PageContent& out, size_t& page_glyphs,
          Showing showing);

// An /ActualText span's text made fit to stand for glyphs.
std::string actual_text_of(std::string_view bytes);

// Paints the path, adding the rules it draws to `rules`.
void paint(const Path& path, bool stroke, bool fill, std::vector<Rule>& rules, size_t& page_rules);

}  // namespace brevora::pdf
