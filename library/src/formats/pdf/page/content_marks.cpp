// The marks a content stream leaves on the page: glyphs placed from shown strings (accents drawn
// apart merged, slanted baselines turned) and rules from painted paths.
#include "formats/pdf/page/content_marks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/core_limits.h"
#include "codecs/unicode.h"
#include "formats/pdf/fonts/accent_forms.h"

namespace brevora::pdf {

namespace {

// Baselines turned further than this from the nearest axis (tan 8 degrees) are read at their angle.
constexpr float SLANT_TAN_MIN = 0.14f;

// The one character of a glyph's text, or none.
std::optional<char32_t> sole_char(std::string_view text) {
    size_t i = 0;
    if (text.empty()) return std::nullopt;
    const char32_t c = unicode::next_cp(text, i);
    return i == text.size() ? std::optional<char32_t>(c) : std::nullopt;
}

// A letter and an accent drawn as a glyph of its own over or under it, as TeX sets an accent its
// font has no accented letter for (Yucat´an, fu¨r): they read as the accented letter. `a` is the
// glyph drawn before `b`, the accent either; says whether `a` now stands for both. The accent must
// sit over the letter's own width, near its baseline and in about its size, so that a caret or a
// tilde beside a letter, as code sets them, stays a character of its own. Asked only where one of
// the two may be an accent.
bool merge_accent(Glyph& a, const Glyph& b) {
    if (a.direction != b.direction || a.run + 1 < b.run) return false;
    auto ca = sole_char(a.text), cb = sole_char(b.text);
    if (!ca || !cb) return false;
    const auto& accents = accent_forms::ACCENTS;
    const bool a_accent = std::binary_search(accents.begin(), accents.end(), *ca);
    const bool b_accent = std::binary_search(accents.begin(), accents.end(), *cb);
    if (a_accent == b_accent) return false;
    const Glyph& letter = a_accent ? b : a;
    const Glyph& accent = a_accent ? a : b;
    const accent_forms::Form key{a_accent ? *cb : *ca, a_accent ? *ca : *cb, 0};
    auto form = std::lower_bound(accent_forms::FORMS.begin(), accent_forms::FORMS.end(), key,
                                 [](const accent_forms::Form& x, const accent_forms::Form& y) {
                                     return x.letter != y.letter ? x.letter < y.letter : x.accent < y.accent;
                                 });
    if (form == accent_forms::FORMS.end() || form->letter != key.letter || form->accent != key.accent) return false;
    const float size = letter.size, slack = 0.05f * size;
    const float middle = accent.x + 0.5f * accent.advance;
    if (!(letter.advance > 0 && size > 0 && middle >= letter.x - slack && middle <= letter.x + letter.advance + slack))
        return false;
    if (!(std::fabs(accent.y - letter.y) <= 0.8f * size && std::fabs(accent.size - size) <= 0.25f * size)) return false;
    std::string composed;
    unicode::append_utf8(composed, form->composed);
    if (a_accent) a = b;
    a.text = std::move(composed);
    return true;
}

// Every accent is past ASCII but for these three, so most glyphs need no closer look: the first
// byte of a glyph's text tells, looked up (an empty text's terminating zero tells no).
constexpr std::array<bool, 256> ACCENT_LEADS = [] {
    std::array<bool, 256> leads{};
    for (size_t c = 0x80; c < leads.size(); ++c) leads[c] = true;
    leads['^'] = leads['`'] = leads['~'] = true;
    return leads;
}();

inline bool may_be_accent(const std::string& t) { return ACCENT_LEADS[static_cast<unsigned char>(t.c_str()[0])]; }

// Places a glyph whose baseline runs along (ax, ay), well off both axes, in a frame turned to it;
// gives its direction. Kept out of the loop that draws glyphs, which seldom comes here.
[[gnu::noinline]] uint8_t place_slanted(Glyph& g, float ax, float ay, float px, float py) {
    float deg = std::atan2(ay, ax) * 57.29578f;
    if (deg < 0) deg += 360;
    const long step = std::lround(deg / SLANT_STEP) % static_cast<long>(360 / SLANT_STEP);
    const float turn = static_cast<float>(step) * SLANT_STEP * 0.017453292f;
    const float c = std::cos(turn), s = std::sin(turn);
    g.x = px * c + py * s, g.y = py * c - px * s;
    return static_cast<uint8_t>(SLANTED + step);
}

}  // namespace

// Vertical writing advances down the text space's y axis (up for a negative size), spacing
// counted along it: the glyphs read top to bottom as a line turned a quarter right, so the columns
// follow one another from right to left.
// A glyph without text is kept only where marked content gives text in its place (`textless`).
template <bool Vertical>
void show_as(TextState& ts, const Matrix& ctm, std::string_view bytes, PageContent& out, size_t& page_glyphs,
             Showing showing) {
    const uint32_t run = showing.run;
    const bool textless = showing.textless;
    // The word gap scales as the advances do; the font's share is worked out once per string.
    float word_gap_em = ts.font->word_gap() * std::fabs(ts.size * ts.h_scale);
    // A negative size (or horizontal scale) turns the glyphs round and sends them against the text
    // matrix's x axis, as tax-form software writes `-12 Tf` under a flipping matrix: the text reads
    // along that axis turned round, and advances and spacing count along it.
    const float sense = (ts.size * ts.h_scale < 0) != ts.font->mirrored ? -1.0f : 1.0f;
    const float down = ts.size < 0 ? -1.0f : 1.0f;
    // Whether the glyph last kept may be an accent, carried along so that each glyph's text is
    // looked at once.
    bool last_may_be_accent = !out.glyphs.empty() && may_be_accent(out.glyphs.back().text);
    // The glyph frame holds while the CTM, the sense and the direction of writing stay as they were.
    GlyphFrame& frame = ts.frame;
    const std::array<uint32_t, 6> show_key{std::bit_cast<uint32_t>(ctm.a), std::bit_cast<uint32_t>(ctm.b),
                                           std::bit_cast<uint32_t>(ctm.c), std::bit_cast<uint32_t>(ctm.d),
                                           std::bit_cast<uint32_t>(sense), std::bit_cast<uint32_t>(down)};
    if (frame.known && (show_key != frame.show_key || frame.vertical != Vertical)) frame.known = false;
    ts.font->for_each_decoded(bytes, [&](const Decoded& d) {
        const Matrix& tm = ts.text_matrix;
        const std::array<uint32_t, 4> key{std::bit_cast<uint32_t>(tm.a), std::bit_cast<uint32_t>(tm.b),
                                          std::bit_cast<uint32_t>(tm.c), std::bit_cast<uint32_t>(tm.d)};
        if (!frame.known || key != frame.text_key) {
            const Matrix full = tm.concat(ctm);
            frame.text_key = key;
            frame.show_key = show_key;
            frame.vertical = Vertical;
            frame.known = true;
            frame.a = full.a, frame.b = full.b, frame.c = full.c, frame.d = full.d;
            frame.ax = Vertical ? -down * full.c : sense * full.a;
            frame.ay = Vertical ? -down * full.d : sense * full.b;
            const float ax = frame.ax, ay = frame.ay;
            if (std::fabs(ax) >= std::fabs(ay)) frame.dir = ax >= 0 ? 0 : 2;
            else frame.dir = ay >= 0 ? 1 : 3;
            // A baseline well off both axes (a stamp, a diagonal watermark) is read in a frame
            // turned to it, so its glyphs share a line; text a scan left a little askew stays on
            // its axis.
            frame.slanted = ax != 0 && ay != 0 &&
                            std::min(std::fabs(ax), std::fabs(ay)) > SLANT_TAN_MIN * std::max(std::fabs(ax), std::fabs(ay));
            frame.row = std::sqrt(full.a * full.a + full.b * full.b);
            frame.column = std::sqrt(full.c * full.c + full.d * full.d);
        }
        Matrix m{frame.a, frame.b, frame.c, frame.d, 0, 0};
        tm.concat_translation(ctm, m.e, m.f);
        float tx = (d.width * ts.size + ts.char_spacing + (d.is_space ? ts.word_spacing : 0)) * ts.h_scale, ty = 0;
        if constexpr (Vertical) ty = -d.width * ts.size + ts.char_spacing + (d.is_space ? ts.word_spacing : 0), tx = 0;
        if ((textless || !d.text.empty()) && page_glyphs < limits::PDF_GLYPHS_PER_PAGE_MAX) {
            ++page_glyphs;
            Glyph& g = out.glyphs.emplace_back();
            float px = ts.rise * m.c + m.e, py = ts.rise * m.d + m.f;
            uint8_t dir = frame.dir;
            // The turn of a slanted baseline is rounded to a step, so that glyphs drawn one by one at
            // one angle share one frame.
            if (frame.slanted) dir = place_slanted(g, frame.ax, frame.ay, px, py);
            switch (dir) {
                case 0: g.x = px, g.y = py; break;
                case 1: g.x = py, g.y = -px; break;
                case 2: g.x = -px, g.y = -py; break;
                case 3: g.x = -py, g.y = px; break;
                default: break;
            }
            g.direction = dir;
            const float row = frame.row, column = frame.column;
            const float along = Vertical ? column : row;
            g.advance = Vertical ? -down * ty * along : sense * tx * along;
            g.spacing = (Vertical ? -down : sense * ts.h_scale) * (ts.char_spacing + (d.is_space ? ts.word_spacing : 0)) * along;
            g.word_gap = word_gap_em * along;
            g.size = std::fabs(ts.size) * ts.font->em * (Vertical ? row : column);
            g.bold = ts.font->bold;
            g.italic = ts.font->italic;
            g.mono = ts.font->mono;
            g.text = d.text;
            g.run = run;
            const bool may_be = may_be_accent(g.text);
            if (!textless && (may_be || last_may_be_accent) && out.glyphs.size() >= 2 &&
                merge_accent(out.glyphs[out.glyphs.size() - 2], g)) {
                out.glyphs.pop_back();
                --page_glyphs;
                last_may_be_accent = may_be_accent(out.glyphs.back().text);
            } else {
                last_may_be_accent = may_be;
            }
        }
        ts.text_matrix = translate(tx, ty).concat(ts.text_matrix);
    });
}

void show(TextState& ts, const Matrix& ctm, std::string_view bytes, PageContent& out, size_t& page_glyphs,
          Showing showing) {
    if (!ts.font) return;
    if (ts.font->vertical()) show_as<true>(ts, ctm, bytes, out, page_glyphs, showing);
    else show_as<false>(ts, ctm, bytes, out, page_glyphs, showing);
}

// An /ActualText span's text made fit to stand for glyphs: cut to its cap at a character's end,
// line breaks and tabs as spaces, other control characters dropped.
std::string actual_text_of(std::string_view bytes) {
    const std::string whole = text_string(bytes);
    std::string out;
    for (size_t i = 0; i < whole.size();) {
        const size_t at = i;
        const char32_t c = unicode::next_cp(whole, i);
        if (out.size() + (i - at) > limits::PDF_ACTUAL_TEXT_BYTES_MAX) break;
        if (c == '\t' || c == '\n' || c == '\r') out += ' ';
        else if (c >= 0x20 && c != 0x7F) out.append(whole, at, i - at);
    }
    return out;
}

namespace {

// Adds the piece from (x0, y0) to (x1, y1) as a rule where it runs along an axis.
void add_rule(float x0, float y0, float x1, float y1, std::vector<Rule>& rules, size_t& page_rules) {
    if (page_rules >= limits::PDF_RULES_PER_PAGE_MAX) return;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    float dx = std::fabs(x1 - x0), dy = std::fabs(y1 - y0);
    Rule r;
    if (dy <= 0.5f && dx >= 1) {
        float y = (y0 + y1) / 2;
        r = Rule{std::min(x0, x1), y, std::max(x0, x1), y};
    } else if (dx <= 0.5f && dy >= 1) {
        float x = (x0 + x1) / 2;
        r = Rule{x, std::min(y0, y1), x, std::max(y0, y1)};
    } else {
        return;
    }
    rules.push_back(r);
    ++page_rules;
}

}  // namespace

// Paints the path: a stroke keeps its horizontal and vertical pieces, a fill its rectangles thin
// enough to draw a line (as word processors draw borders).
void paint(const Path& path, bool stroke, bool fill, std::vector<Rule>& rules, size_t& page_rules) {
    if (stroke) {
        for (const auto& l : path.lines) add_rule(l.x0, l.y0, l.x1, l.y1, rules, page_rules);
        for (const auto& c : path.rects)
            for (int k = 0; k < 4; ++k) {
                int n = (k + 1) % 4;
                add_rule(c[2 * k], c[2 * k + 1], c[2 * n], c[2 * n + 1], rules, page_rules);
            }
    }
    if (!fill) return;
    for (const auto& c : path.rects) {
        // Only a rectangle upright on the page: its first and third corners are its extent.
        bool upright = (c[0] == c[2] && c[3] == c[5]) || (c[1] == c[3] && c[2] == c[4]);
        if (!upright) continue;
        float x0 = std::min(c[0], c[4]), x1 = std::max(c[0], c[4]);
        float y0 = std::min(c[1], c[5]), y1 = std::max(c[1], c[5]);
        float w = x1 - x0, h = y1 - y0;
        if (h <= 3 && w > 2 * h) add_rule(x0, (y0 + y1) / 2, x1, (y0 + y1) / 2, rules, page_rules);
        else if (w <= 3 && h > 2 * w) add_rule((x0 + x1) / 2, y0, (x0 + x1) / 2, y1, rules, page_rules);
    }
}

void Extractor::show_string(const std::shared_ptr<const Font>& font, float size, std::string_view bytes,
                            const Matrix& text_ctm, PageContent& out) {
    TextState ts;
    ts.font = font;
    ts.size = size;
    show(ts, text_ctm, bytes, out, page_glyphs_, {++page_runs_});
}

}  // namespace brevora::pdf
