#include "formats/pdf/page/content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "base/core_limits.h"
#include "formats/pdf/syntax/filters.h"
#include "formats/pdf/syntax/tokenizer.h"

namespace brevora::pdf {

namespace {

using content::Operand;

struct TextState {
    std::shared_ptr<const Font> font;
    Matrix text_matrix, line_matrix;
    float size = 0, char_spacing = 0, word_spacing = 0, h_scale = 1, leading = 0, rise = 0;
};

float num_or(std::span<const Operand> ops, size_t i, float def = 0) {
    if (i < ops.size() && ops[i].is_number()) return ops[i].as_float();
    return def;
}

std::optional<Matrix> matrix_of(std::span<const Operand> ops) {
    if (ops.size() < 6) return std::nullopt;
    return Matrix{num_or(ops, 0), num_or(ops, 1), num_or(ops, 2), num_or(ops, 3), num_or(ops, 4), num_or(ops, 5)};
}

constexpr uint16_t op_code(char a, char b = 0) {
    return static_cast<uint16_t>((static_cast<uint8_t>(a) << 8) | static_cast<uint8_t>(b));
}

Matrix translate(float tx, float ty) { return Matrix{1, 0, 0, 1, tx, ty}; }

// Baselines turned further than this from the nearest axis (tan 8 degrees) are read at their angle.
constexpr float SLANT_TAN_MIN = 0.14f;

// Vertical writing advances down the text space's y axis (up for a negative size), spacing
// counted along it: the glyphs read top to bottom as a line turned a quarter right, so the columns
// follow one another from right to left.
template <bool Vertical>
void show_as(TextState& ts, const Matrix& ctm, std::string_view bytes, PageContent& out, size_t& page_glyphs,
             uint32_t run) {
    // The word gap scales as the advances do; the font's share is worked out once per string.
    float word_gap_em = ts.font->word_gap() * std::fabs(ts.size * ts.h_scale);
    // A negative size (or horizontal scale) turns the glyphs round and sends them against the text
    // matrix's x axis, as tax-form software writes `-12 Tf` under a flipping matrix: the text reads
    // along that axis turned round, and advances and spacing count along it.
    const float sense = (ts.size * ts.h_scale < 0) != ts.font->mirrored ? -1.0f : 1.0f;
    const float down = ts.size < 0 ? -1.0f : 1.0f;
    ts.font->for_each_decoded(bytes, [&](const Decoded& d) {
        Matrix m = ts.text_matrix.concat(ctm);
        float tx = (d.width * ts.size + ts.char_spacing + (d.is_space ? ts.word_spacing : 0)) * ts.h_scale, ty = 0;
        if constexpr (Vertical) ty = -d.width * ts.size + ts.char_spacing + (d.is_space ? ts.word_spacing : 0), tx = 0;
        if (!d.text.empty() && page_glyphs < limits::PDF_GLYPHS_PER_PAGE_MAX) {
            ++page_glyphs;
            Glyph& g = out.glyphs.emplace_back();
            float px = ts.rise * m.c + m.e, py = ts.rise * m.d + m.f;
            const float ax = Vertical ? -down * m.c : sense * m.a, ay = Vertical ? -down * m.d : sense * m.b;
            uint8_t dir;
            if (std::fabs(ax) >= std::fabs(ay)) dir = ax >= 0 ? 0 : 2;
            else dir = ay >= 0 ? 1 : 3;
            // A baseline well off both axes (a stamp, a diagonal watermark) is read in a frame
            // turned to it, so its glyphs share a line; text a scan left a little askew stays on
            // its axis. The turn is rounded to a step, so that glyphs drawn one by one at one angle
            // share one frame.
            if (ax != 0 && ay != 0 &&
                std::min(std::fabs(ax), std::fabs(ay)) > SLANT_TAN_MIN * std::max(std::fabs(ax), std::fabs(ay))) {
                float deg = std::atan2(ay, ax) * 57.29578f;
                if (deg < 0) deg += 360;
                const long step = std::lround(deg / SLANT_STEP) % static_cast<long>(360 / SLANT_STEP);
                dir = static_cast<uint8_t>(SLANTED + step);
                const float turn = static_cast<float>(step) * SLANT_STEP * 0.017453292f;
                const float c = std::cos(turn), s = std::sin(turn);
                g.x = px * c + py * s, g.y = py * c - px * s;
            }
            switch (dir) {
                case 0: g.x = px, g.y = py; break;
                case 1: g.x = py, g.y = -px; break;
                case 2: g.x = -px, g.y = -py; break;
                case 3: g.x = -py, g.y = px; break;
                default: break;
            }
            g.direction = dir;
            const float row = std::sqrt(m.a * m.a + m.b * m.b), column = std::sqrt(m.c * m.c + m.d * m.d);
            const float along = Vertical ? column : row;
            g.advance = Vertical ? -down * ty * along : sense * tx * along;
            g.spacing = (Vertical ? -down : sense * ts.h_scale) * (ts.char_spacing + (d.is_space ? ts.word_spacing : 0)) * along;
            g.word_gap = word_gap_em * along;
            g.size = std::fabs(ts.size) * ts.font->em * (Vertical ? row : column);
            g.bold = ts.font->bold;
            g.italic = ts.font->italic;
            g.text = d.text;
            g.run = run;
        }
        ts.text_matrix = translate(tx, ty).concat(ts.text_matrix);
    });
}

void show(TextState& ts, const Matrix& ctm, std::string_view bytes, PageContent& out, size_t& page_glyphs,
          uint32_t run) {
    if (!ts.font) return;
    if (ts.font->vertical()) show_as<true>(ts, ctm, bytes, out, page_glyphs, run);
    else show_as<false>(ts, ctm, bytes, out, page_glyphs, run);
}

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

}  // namespace

Matrix form_matrix(const Obj& form) {
    Matrix fm;
    if (auto m = get_stored(form, "Matrix"); m && is_array(*m) && array_size(*m) >= 6) {
        float v[6];
        for (int i = 0; i < 6; ++i) v[i] = static_cast<float>(number(array_item(*m, i)).value_or(0));
        fm = Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    return fm;
}

void Extractor::run_page(std::string_view content, const Obj& resources, const Matrix& ctm, PageContent& out) {
    form_runs_ = 0;
    page_glyphs_ = 0;
    page_images_ = 0;
    page_rules_ = 0;
    page_runs_ = 0;
    Matrix m = ctm;
    std::vector<ObjId> forms;
    run_inner(content, resources, m, out, forms);
}

void Extractor::run_inner(std::string_view raw, const Obj& resources, Matrix& ctm, PageContent& out,
                          std::vector<ObjId>& forms) {
    if (content_bytes_ >= content_budget_) return;
    // Content past the budget is not interpreted: a run that does not fit is skipped whole (a
    // cut would leave a malformed tail and so lose the run anyway).
    if (raw.size() > content_budget_ - content_bytes_) {
        content_bytes_ = content_budget_;
        return;
    }
    content_bytes_ += raw.size();
    // Content without inline images (most) is read in place.
    std::string cut_storage;
    std::string_view cut = raw;
    if (raw.find("BI") != std::string_view::npos) cut = cut_storage = content::cut_inline_images(raw);
    // One pass: what the run shows is collected apart and kept only when the whole content
    // tokenized (malformed content contributes nothing), or when it ends inside a token: a stream
    // cut short (a damaged Flate tail) loses the cut operation, not what came before it.
    PageContent local;
    // A page's glyphs are about as many as the last page's: one allocation instead of a doubling
    // series.
    if (forms.empty()) local.glyphs.reserve(std::min<size_t>(glyph_hint_, 1 << 16));

    TextState ts;
    std::vector<Matrix> ctm_stack;
    std::vector<TextState> ts_stack;
    std::optional<Obj> font_dict;
    if (auto f = get(resources, "Font"); f && is_dict(*f)) font_dict = f;

    // The font a resource name selects, looked up in the resources once per run: a page selects
    // a few fonts many times.
    auto font_named = [&](const std::string& name) -> std::shared_ptr<const Font> {
        std::optional<Obj> entry = get(*font_dict, name);
        if (!entry) return nullptr;
        if (auto id = id_of(*entry)) {
            auto it = fonts_.find(*id);
            if (it != fonts_.end()) return it->second;
            if (!is_dict(*entry)) return nullptr;
            auto f = std::make_shared<const Font>(Font::from_dict(*entry));
            fonts_.emplace(*id, f);
            return f;
        }
        if (is_dict(*entry)) return std::make_shared<const Font>(Font::from_dict(*entry));
        return nullptr;
    };
    constexpr size_t NAMES_REMEMBERED = 64;
    std::vector<std::pair<std::string, std::shared_ptr<const Font>>> selected;

    auto select_font = [&](std::span<const Operand> ops) {
        ts.font.reset();
        ts.size = num_or(ops, 1);
        if (ops.empty() || ops[0].kind != Operand::Kind::Name || !font_dict) return;
        const std::string& name = ops[0].s;
        for (const auto& [n, f] : selected)
            if (n == name) {
                ts.font = f;
                return;
            }
        ts.font = font_named(name);
        if (selected.size() < NAMES_REMEMBERED) selected.emplace_back(name, ts.font);
    };

    auto next_line = [&]() {
        ts.line_matrix = translate(0, -ts.leading).concat(ts.line_matrix);
        ts.text_matrix = ts.line_matrix;
    };

    Path path;
    auto to_page = [&](float x, float y, float& px, float& py) { ctm.apply(x, y, px, py); };

    bool cut_short = false;
    bool ok = content::tokenize(cut, [&](std::string_view op, std::span<Operand> ops) {
        // Every operator read is one or two characters: compared as one number.
        const uint16_t code = op.size() == 1 ? op_code(op[0]) : op.size() == 2 ? op_code(op[0], op[1]) : 0;
        if (code == op_code('m') && ops.size() >= 2) {
            path.cx = path.sx = num_or(ops, 0);
            path.cy = path.sy = num_or(ops, 1);
        } else if ((code == op_code('l') && ops.size() >= 2) || code == op_code('h')) {
            float x = code == op_code('h') ? path.sx : num_or(ops, 0);
            float y = code == op_code('h') ? path.sy : num_or(ops, 1);
            if (!path.full()) {
                Path::Piece p{};
                to_page(path.cx, path.cy, p.x0, p.y0);
                to_page(x, y, p.x1, p.y1);
                path.lines.push_back(p);
            }
            path.cx = x, path.cy = y;
        } else if ((code == op_code('c') && ops.size() >= 6) ||
                   ((code == op_code('v') || code == op_code('y')) && ops.size() >= 4)) {
            path.cx = num_or(ops, ops.size() - 2);
            path.cy = num_or(ops, ops.size() - 1);
        } else if (code == op_code('r', 'e') && ops.size() >= 4) {
            float x = num_or(ops, 0), y = num_or(ops, 1), w = num_or(ops, 2), h = num_or(ops, 3);
            if (!path.full()) {
                std::array<float, 8> c{};
                to_page(x, y, c[0], c[1]);
                to_page(x + w, y, c[2], c[3]);
                to_page(x + w, y + h, c[4], c[5]);
                to_page(x, y + h, c[6], c[7]);
                path.rects.push_back(c);
            }
            path.cx = path.sx = x;
            path.cy = path.sy = y;
        } else if (code == op_code('S') || code == op_code('s')) {
            paint(path, true, false, local.rules, page_rules_);
            path.clear();
        } else if (code == op_code('f') || code == op_code('F') || code == op_code('f', '*')) {
            paint(path, false, true, local.rules, page_rules_);
            path.clear();
        } else if (code == op_code('B') || code == op_code('B', '*') || code == op_code('b') ||
                   code == op_code('b', '*')) {
            paint(path, true, true, local.rules, page_rules_);
            path.clear();
        } else if (code == op_code('n')) {
            path.clear();
        } else if (code == op_code('q')) {
            ctm_stack.push_back(ctm);
            ts_stack.push_back(ts);
        } else if (code == op_code('Q')) {
            if (!ctm_stack.empty()) {
                ctm = ctm_stack.back();
                ctm_stack.pop_back();
            }
            if (!ts_stack.empty()) {
                Matrix tm = ts.text_matrix, lm = ts.line_matrix;
                ts = std::move(ts_stack.back());
                ts_stack.pop_back();
                ts.text_matrix = tm;
                ts.line_matrix = lm;
            }
        } else if (code == op_code('c', 'm')) {
            if (auto m = matrix_of(ops)) ctm = m->concat(ctm);
        } else if (code == op_code('B', 'T')) {
            ts.text_matrix = ts.line_matrix = Matrix{};
        } else if (code == op_code('T', 'f')) {
            select_font(ops);
        } else if (code == op_code('T', 'c')) {
            ts.char_spacing = num_or(ops, 0);
        } else if (code == op_code('T', 'w')) {
            ts.word_spacing = num_or(ops, 0);
        } else if (code == op_code('T', 'z')) {
            ts.h_scale = num_or(ops, 0, 100) / 100;
        } else if (code == op_code('T', 'L')) {
            ts.leading = num_or(ops, 0);
        } else if (code == op_code('T', 's')) {
            ts.rise = num_or(ops, 0);
        } else if (code == op_code('T', 'd') || code == op_code('T', 'D')) {
            if (code == op_code('T', 'D')) ts.leading = -num_or(ops, 1);
            ts.line_matrix = translate(num_or(ops, 0), num_or(ops, 1)).concat(ts.line_matrix);
            ts.text_matrix = ts.line_matrix;
        } else if (code == op_code('T', 'm')) {
            if (auto m = matrix_of(ops)) ts.text_matrix = ts.line_matrix = *m;
        } else if (code == op_code('T', '*')) {
            next_line();
        } else if (code == op_code('T', 'j')) {
            if (!ops.empty() && ops[0].kind == Operand::Kind::String)
                show(ts, ctm, ops[0].s, local, page_glyphs_, ++page_runs_);
        } else if (code == op_code('\'')) {
            next_line();
            if (!ops.empty() && ops[0].kind == Operand::Kind::String)
                show(ts, ctm, ops[0].s, local, page_glyphs_, ++page_runs_);
        } else if (code == op_code('"')) {
            ts.word_spacing = num_or(ops, 0);
            ts.char_spacing = num_or(ops, 1);
            next_line();
            if (ops.size() >= 3 && ops[2].kind == Operand::Kind::String)
                show(ts, ctm, ops[2].s, local, page_glyphs_, ++page_runs_);
        } else if (code == op_code('T', 'J')) {
            if (ops.empty() || ops[0].kind != Operand::Kind::Array) return;
            uint32_t run = ++page_runs_;
            for (const Operand& e : ops[0].items) {
                if (e.kind == Operand::Kind::String) show(ts, ctm, e.s, local, page_glyphs_, run);
                else if (e.is_number()) {
                    const float shift = (e.as_float() / -1000.0f) * ts.size;
                    const bool vertical = ts.font && ts.font->vertical();
                    ts.text_matrix = (vertical ? translate(0, shift) : translate(shift * ts.h_scale, 0)).concat(ts.text_matrix);
                }
            }
        } else if (code == op_code('D', 'o')) {
            if (!ops.empty() && ops[0].kind == Operand::Kind::Name) draw_xobject(resources, ops[0].s, ctm, local, forms);
        }
    }, &cut_short);
    if (!ok && !cut_short) {
        page_glyphs_ -= local.glyphs.size();
        page_images_ -= local.images.size();
        page_rules_ -= local.rules.size();
        return;
    }
    if (forms.empty()) glyph_hint_ = local.glyphs.size() + local.glyphs.size() / 8;
    if (out.glyphs.empty()) out.glyphs = std::move(local.glyphs);
    else out.glyphs.insert(out.glyphs.end(), std::make_move_iterator(local.glyphs.begin()),
                           std::make_move_iterator(local.glyphs.end()));
    out.images.insert(out.images.end(), local.images.begin(), local.images.end());
    out.rules.insert(out.rules.end(), local.rules.begin(), local.rules.end());
}

void Extractor::run_form(const Obj& form, ObjId id, const Obj& resources, const Matrix& ctm, PageContent& out,
                         std::vector<ObjId>& forms) {
    if (std::find(forms.begin(), forms.end(), id) != forms.end()) return;
    if (forms.size() >= limits::PDF_FORM_DEPTH_MAX) return;
    if (form_runs_ >= limits::PDF_FORM_RUNS_PER_PAGE_MAX) return;
    ++form_runs_;
    auto data = filters::decode_plain(form);
    if (!data) return;
    Matrix form_ctm = form_matrix(form).concat(ctm);
    Obj res = resources;
    if (auto r = get(form, "Resources"); r && is_dict(*r)) res = *r;
    forms.push_back(id);
    run_inner(*data, res, form_ctm, out, forms);
    forms.pop_back();
}

void Extractor::run_form(const Obj& form, const Obj& resources, const Matrix& ctm, PageContent& out) {
    auto id = id_of(form);
    if (!id || !is_stream(form)) return;
    std::vector<ObjId> forms;
    run_form(form, *id, resources, ctm, out, forms);
}

void Extractor::show_string(const std::shared_ptr<const Font>& font, float size, std::string_view bytes,
                            const Matrix& text_ctm, PageContent& out) {
    TextState ts;
    ts.font = font;
    ts.size = size;
    show(ts, text_ctm, bytes, out, page_glyphs_, ++page_runs_);
}

void Extractor::draw_xobject(const Obj& resources, const std::string& name, const Matrix& ctm, PageContent& out,
                             std::vector<ObjId>& forms) {
    auto xobjects = get(resources, "XObject");
    if (!xobjects || !is_dict(*xobjects)) return;
    std::optional<Obj> entry = get(*xobjects, name);
    if (!entry || !is_stream(*entry)) return;
    auto id = id_of(*entry);
    if (!id) return;
    auto subtype = name_of(get_stored(*entry, "Subtype"));
    if (!subtype) return;
    if (*subtype == "Form") {
        run_form(*entry, *id, resources, ctm, out, forms);
    } else if (*subtype == "Image" && page_images_ < limits::PDF_IMAGES_PER_PAGE_MAX) {
        ++page_images_;
        float xs[4], ys[4];
        const float cx[4] = {0, 1, 0, 1}, cy[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) ctm.apply(cx[i], cy[i], xs[i], ys[i]);
        PlacedImage p;
        p.id = *id;
        float minx = *std::min_element(xs, xs + 4), maxx = *std::max_element(xs, xs + 4);
        float miny = *std::min_element(ys, ys + 4), maxy = *std::max_element(ys, ys + 4);
        p.top = maxy;
        p.left = minx;
        p.width = maxx - minx;
        p.height = maxy - miny;
        out.images.push_back(p);
    }
}

}  // namespace brevora::pdf
