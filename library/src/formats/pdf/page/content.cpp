#include "formats/pdf/page/content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/core_limits.h"
#include "codecs/unicode.h"
#include "formats/pdf/page/content_marks.h"
#include "formats/pdf/syntax/filters.h"
#include "formats/pdf/syntax/tokenizer.h"

namespace brevora::pdf {

namespace {

using content::Operand;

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

// The marked-content operators have three letters: they take codes no shorter operator has.
constexpr uint16_t OP_BDC = 0xFF01, OP_BMC = 0xFF02, OP_EMC = 0xFF03;

uint16_t operator_code(std::string_view op) {
    if (op.size() == 1) return op_code(op[0]);
    if (op.size() == 2) return op_code(op[0], op[1]);
    if (op == "BDC") return OP_BDC;
    if (op == "BMC") return OP_BMC;
    if (op == "EMC") return OP_EMC;
    return 0;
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

void Extractor::run_page(std::string_view content, const Obj& resources, const Matrix& ctm, PageContent& out,
                         const Parser& parser) {
    parser_ = &parser;
    struct Reset {
        const Parser*& at;
        ~Reset() { at = nullptr; }
    } reset{parser_};
    form_runs_ = 0;
    page_glyphs_ = 0;
    page_images_ = 0;
    page_rules_ = 0;
    page_runs_ = 0;
    Matrix m = ctm;
    std::vector<ObjId> forms;
    run_inner(content, resources, m, out, forms);
}

namespace {

// The operators the interpreter acts on, by what they act on; colours and clipping are left alone.
enum class Group : uint8_t { None, BuildPath, PaintPath, GraphicsState, TextState, ShowText, Draw, Marked };

Group group_of(uint16_t code) {
    switch (code) {
        case op_code('m'): case op_code('l'): case op_code('h'): case op_code('c'): case op_code('v'):
        case op_code('y'): case op_code('r', 'e'):
            return Group::BuildPath;
        case op_code('S'): case op_code('s'): case op_code('f'): case op_code('F'): case op_code('f', '*'):
        case op_code('B'): case op_code('B', '*'): case op_code('b'): case op_code('b', '*'): case op_code('n'):
            return Group::PaintPath;
        case op_code('q'): case op_code('Q'): case op_code('c', 'm'):
            return Group::GraphicsState;
        case op_code('B', 'T'): case op_code('T', 'f'): case op_code('T', 'c'): case op_code('T', 'w'):
        case op_code('T', 'z'): case op_code('T', 'L'): case op_code('T', 's'): case op_code('T', 'd'):
        case op_code('T', 'D'): case op_code('T', 'm'): case op_code('T', '*'):
            return Group::TextState;
        case op_code('T', 'j'): case op_code('\''): case op_code('"'): case op_code('T', 'J'):
            return Group::ShowText;
        case op_code('D', 'o'):
            return Group::Draw;
        case OP_BDC: case OP_BMC: case OP_EMC:
            return Group::Marked;
        default:
            return Group::None;
    }
}

}  // namespace

// One content stream's run (the page's, or a form's): its text state, stacks and path, and
// the names its resources were asked for. Operations come in one at a time, straight from the
// tokenizer or replayed from a form's recorded operations, and are handled by operator group.
class Extractor::Run {
public:
    // `form`, when given, is the form whose own resources, if it has any, serve instead of
    // `inherited`.
    Run(Extractor& ex, const Obj& inherited, const Obj* form, Matrix& ctm, std::vector<ObjId>& forms)
        : ex_(ex), inherited_(inherited), form_(form), ctm_(ctm), forms_(forms) {
        // A page's glyphs are about as many as the last page's: one allocation instead of a
        // doubling series.
        if (forms.empty()) local_.glyphs.reserve(std::min<size_t>(ex.glyph_hint_, 1 << 16));
    }

    void operation(uint16_t code, std::span<Operand> ops) {
        switch (group_of(code)) {
            case Group::BuildPath: return build_path(code, ops);
            case Group::PaintPath: return paint_path(code);
            case Group::GraphicsState: return graphics_state(code, ops);
            case Group::TextState: return text_state(code, ops);
            case Group::ShowText: return show_text(code, ops);
            case Group::Draw:
                if (!ops.empty() && ops[0].kind == Operand::Kind::Name) draw(ops[0].s);
                return;
            case Group::Marked: return marked(code, ops);
            case Group::None: return;
        }
    }

    // What the run collected goes to `out` when the content read whole or was cut short; a
    // malformed run gives nothing and hands its share of the page's budgets back.
    void finish(bool ok, bool cut_short, PageContent& out) {
        if (actual_.open) close_actual_text();
        if (!ok && !cut_short) {
            ex_.page_glyphs_ -= local_.glyphs.size();
            ex_.page_images_ -= local_.images.size();
            ex_.page_rules_ -= local_.rules.size();
            return;
        }
        if (forms_.empty()) ex_.glyph_hint_ = local_.glyphs.size() + local_.glyphs.size() / 8;
        if (out.glyphs.empty()) out.glyphs = std::move(local_.glyphs);
        else out.glyphs.insert(out.glyphs.end(), std::make_move_iterator(local_.glyphs.begin()),
                               std::make_move_iterator(local_.glyphs.end()));
        out.images.insert(out.images.end(), local_.images.begin(), local_.images.end());
        out.rules.insert(out.rules.end(), local_.rules.begin(), local_.rules.end());
    }

private:
    // The resources are looked up when an operation first names one: most forms of a graphics
    // manual draw paths only, and reading their resources (fonts, states) cost more than the drawing.
    const Obj& resources() {
        if (form_) {
            if (auto r = get_alone(parser(), *form_, "Resources"); r && is_dict(*r)) own_ = std::move(r);
            form_ = nullptr;
        }
        return own_ ? *own_ : inherited_;
    }

    // Objects in an object stream are read alone, not the whole stream with them: the forms of a
    // graphics manual name hundreds of fonts, each in a stream of links and destinations.
    const Parser& parser() const {
        static const Parser none;
        return ex_.parser_ ? *ex_.parser_ : none;
    }

    // An entry of the resources, read alone in a form's run; a page's resources were read alone
    // when they were merged.
    std::optional<Obj> lookup(const Obj& dict, std::string_view key) const {
        return forms_.empty() ? get(dict, key) : get_alone(parser(), dict, key);
    }

    void to_page(float x, float y, float& px, float& py) const { ctm_.apply(x, y, px, py); }

    void build_path(uint16_t code, std::span<const Operand> ops) {
        if (code == op_code('m') && ops.size() >= 2) {
            path_.cx = path_.sx = num_or(ops, 0);
            path_.cy = path_.sy = num_or(ops, 1);
        } else if ((code == op_code('l') && ops.size() >= 2) || code == op_code('h')) {
            float x = code == op_code('h') ? path_.sx : num_or(ops, 0);
            float y = code == op_code('h') ? path_.sy : num_or(ops, 1);
            if (!path_.full()) {
                Path::Piece p{};
                to_page(path_.cx, path_.cy, p.x0, p.y0);
                to_page(x, y, p.x1, p.y1);
                path_.lines.push_back(p);
            }
            path_.cx = x, path_.cy = y;
        } else if ((code == op_code('c') && ops.size() >= 6) ||
                   ((code == op_code('v') || code == op_code('y')) && ops.size() >= 4)) {
            path_.cx = num_or(ops, ops.size() - 2);
            path_.cy = num_or(ops, ops.size() - 1);
        } else if (code == op_code('r', 'e') && ops.size() >= 4) {
            float x = num_or(ops, 0), y = num_or(ops, 1), w = num_or(ops, 2), h = num_or(ops, 3);
            if (!path_.full()) {
                std::array<float, 8> c{};
                to_page(x, y, c[0], c[1]);
                to_page(x + w, y, c[2], c[3]);
                to_page(x + w, y + h, c[4], c[5]);
                to_page(x, y + h, c[6], c[7]);
                path_.rects.push_back(c);
            }
            path_.cx = path_.sx = x;
            path_.cy = path_.sy = y;
        }
    }

    void paint_path(uint16_t code) {
        const bool stroke = code == op_code('S') || code == op_code('s') || code == op_code('B') ||
                            code == op_code('B', '*') || code == op_code('b') || code == op_code('b', '*');
        const bool fill = code != op_code('S') && code != op_code('s') && code != op_code('n');
        if (stroke || fill) paint(path_, stroke, fill, local_.rules, ex_.page_rules_);
        path_.clear();
    }

    void graphics_state(uint16_t code, std::span<const Operand> ops) {
        if (code == op_code('q')) {
            ctm_stack_.push_back(ctm_);
            ts_stack_.push_back(ts_);
        } else if (code == op_code('Q')) {
            if (!ctm_stack_.empty()) {
                ctm_ = ctm_stack_.back();
                ctm_stack_.pop_back();
            }
            if (!ts_stack_.empty()) {
                Matrix tm = ts_.text_matrix, lm = ts_.line_matrix;
                ts_ = std::move(ts_stack_.back());
                ts_stack_.pop_back();
                ts_.text_matrix = tm;
                ts_.line_matrix = lm;
            }
        } else if (auto m = matrix_of(ops)) {  // cm
            ctm_ = m->concat(ctm_);
        }
    }

    void text_state(uint16_t code, std::span<const Operand> ops) {
        switch (code) {
            case op_code('B', 'T'): ts_.text_matrix = ts_.line_matrix = Matrix{}; break;
            case op_code('T', 'f'): select_font(ops); break;
            case op_code('T', 'c'): ts_.char_spacing = num_or(ops, 0); break;
            case op_code('T', 'w'): ts_.word_spacing = num_or(ops, 0); break;
            case op_code('T', 'z'): ts_.h_scale = num_or(ops, 0, 100) / 100; break;
            case op_code('T', 'L'): ts_.leading = num_or(ops, 0); break;
            case op_code('T', 's'): ts_.rise = num_or(ops, 0); break;
            case op_code('T', 'D'): ts_.leading = -num_or(ops, 1); [[fallthrough]];
            case op_code('T', 'd'):
                ts_.line_matrix = translate(num_or(ops, 0), num_or(ops, 1)).concat(ts_.line_matrix);
                ts_.text_matrix = ts_.line_matrix;
                break;
            case op_code('T', 'm'):
                if (auto m = matrix_of(ops)) ts_.text_matrix = ts_.line_matrix = *m;
                break;
            default: next_line(); break;  // T*
        }
    }

    void show_text(uint16_t code, std::span<const Operand> ops) {
        if (code == op_code('"')) {
            ts_.word_spacing = num_or(ops, 0);
            ts_.char_spacing = num_or(ops, 1);
        }
        if (code != op_code('T', 'j') && code != op_code('T', 'J')) next_line();
        if (code == op_code('T', 'J')) return show_array(ops);
        const size_t at = code == op_code('"') ? 2 : 0;
        if (ops.size() > at && ops[at].kind == Operand::Kind::String)
            show(ts_, ctm_, ops[at].s, local_, ex_.page_glyphs_, {++ex_.page_runs_, ex_.actual_text_open_ > 0});
    }

    void show_array(std::span<const Operand> ops) {
        if (ops.empty() || ops[0].kind != Operand::Kind::Array) return;
        uint32_t run = ++ex_.page_runs_;
        for (const Operand& e : ops[0].items) {
            if (e.kind == Operand::Kind::String)
                show(ts_, ctm_, e.s, local_, ex_.page_glyphs_, {run, ex_.actual_text_open_ > 0});
            else if (e.is_number()) {
                const float shift = (e.as_float() / -1000.0f) * ts_.size;
                const bool vertical = ts_.font && ts_.font->vertical();
                ts_.text_matrix =
                    (vertical ? translate(0, shift) : translate(shift * ts_.h_scale, 0)).concat(ts_.text_matrix);
            }
        }
    }

    // Marked content: only a span's /ActualText is read, given in the operator's dictionary or in the
    // resources' /Properties. A span inside one already open adds nothing: the outer text stands for
    // all the glyphs in it. The nesting is a count, so any depth costs nothing.
    void marked(uint16_t code, std::span<const Operand> ops) {
        if (code == OP_EMC) {
            if (marked_depth_ == 0) return;
            if (actual_.open && actual_.depth == marked_depth_) close_actual_text();
            --marked_depth_;
            return;
        }
        if (marked_depth_ == UINT32_MAX) return;
        ++marked_depth_;
        if (code != OP_BDC || actual_.open || ops.size() < 2) return;
        std::optional<std::string> text;
        if (ops[1].kind == Operand::Kind::Dict) {
            const auto& items = ops[1].items;
            for (size_t k = 0; k + 1 < items.size(); k += 2)
                if (items[k].kind == Operand::Kind::Name && items[k].s == "ActualText" &&
                    items[k + 1].kind == Operand::Kind::String)
                    text = actual_text_of(items[k + 1].s);
        } else if (ops[1].kind == Operand::Kind::Name) {
            text = property_text(ops[1].s);
        }
        if (!text) return;
        actual_ = {std::move(*text), local_.glyphs.size(), marked_depth_, true};
        ++ex_.actual_text_open_;
    }

    // The /ActualText of a property list the resources name.
    std::optional<std::string> property_text(const std::string& name) {
        if (!properties_) {
            properties_ = lookup(resources(), "Properties");
            if (!*properties_ || !is_dict(**properties_)) properties_->reset();
        }
        if (!*properties_) return std::nullopt;
        auto list = get(**properties_, name);
        if (!list || !is_dict(*list)) return std::nullopt;
        auto bytes = string_bytes(get(*list, "ActualText"));
        if (!bytes) return std::nullopt;
        return actual_text_of(*bytes);
    }

    // The glyphs the open span covered give way to its text, set in their place: along the first
    // one's line, from where it starts to where the last glyph on that line ends, a character at a
    // time (so word gaps and the page's glyph cap count them as any other). A span that drew no
    // glyph gives nothing: its text has no place.
    void close_actual_text() {
        actual_.open = false;
        --ex_.actual_text_open_;
        std::vector<Glyph>& glyphs = local_.glyphs;
        if (actual_.first >= glyphs.size()) return;
        Glyph first = std::move(glyphs[actual_.first]);
        float end = first.x + first.advance;
        for (size_t k = actual_.first + 1; k < glyphs.size(); ++k) {
            const Glyph& g = glyphs[k];
            if (g.direction == first.direction && std::fabs(g.y - first.y) <= 0.5f * first.size)
                end = std::max(end, g.x + g.advance);
        }
        ex_.page_glyphs_ -= glyphs.size() - actual_.first;
        glyphs.resize(actual_.first);
        const std::string& text = actual_.text;
        const size_t count = unicode::char_count(text);
        if (count == 0) return;
        const float step = std::isfinite(end - first.x) ? (end - first.x) / static_cast<float>(count) : 0;
        first.spacing = 0;
        for (size_t i = 0, k = 0; i < text.size() && ex_.page_glyphs_ < limits::PDF_GLYPHS_PER_PAGE_MAX; ++k) {
            const size_t at = i;
            unicode::next_cp(text, i);
            Glyph& g = glyphs.emplace_back(first);
            g.text.assign(text, at, i - at);
            g.x = first.x + step * static_cast<float>(k);
            g.advance = step;
            ++ex_.page_glyphs_;
        }
    }

    void next_line() {
        ts_.line_matrix = translate(0, -ts_.leading).concat(ts_.line_matrix);
        ts_.text_matrix = ts_.line_matrix;
    }

    // The font a resource name selects, looked up in the resources once per run: a page selects
    // a few fonts many times.
    void select_font(std::span<const Operand> ops) {
        ts_.font.reset();
        ts_.size = num_or(ops, 1);
        if (ops.empty() || ops[0].kind != Operand::Kind::Name) return;
        if (!font_dict_) {
            font_dict_ = lookup(resources(), "Font");
            if (!*font_dict_ || !is_dict(**font_dict_)) font_dict_->reset();
        }
        if (!*font_dict_) return;
        const std::string& name = ops[0].s;
        for (const auto& [n, f] : selected_)
            if (n == name) {
                ts_.font = f;
                return;
            }
        ts_.font = font_named(name);
        if (selected_.size() < NAMES_REMEMBERED) selected_.emplace_back(name, ts_.font);
    }

    std::shared_ptr<const Font> font_named(const std::string& name) {
        // A font built before is found by its reference alone: reading the font's dictionary
        // again (the parser lets it go with the page that read it) cost as much as building it.
        if (auto id = reference_at(**font_dict_, name)) {
            auto it = ex_.fonts_.find(*id);
            if (it != ex_.fonts_.end()) return it->second;
        }
        std::optional<Obj> entry = lookup(**font_dict_, name);
        if (!entry) return nullptr;
        if (auto id = id_of(*entry)) {
            auto it = ex_.fonts_.find(*id);
            if (it != ex_.fonts_.end()) return it->second;
            if (!is_dict(*entry)) return nullptr;
            // A page's own fonts are left to the parser: their streams are mostly the page's, which
            // it opens to read the page's links anyway.
            if (!forms_.empty()) read_font_alone(*entry);
            auto f = std::make_shared<const Font>(Font::from_dict(*entry));
            ex_.fonts_.emplace(*id, f);
            return f;
        }
        if (is_dict(*entry)) return std::make_shared<const Font>(Font::from_dict(*entry));
        return nullptr;
    }

    // What a font's dictionary points to (its widths, encoding, descriptor; a composite font's
    // descendant and what that points to) is read alone before the font is built from it.
    void read_font_alone(const Obj& font) {
        if (!ex_.parser_) return;
        read_entries_alone(parser(), font);
        std::optional<Obj> descendant;
        if (auto d = get(font, "DescendantFonts")) descendant = array_item_alone(parser(), *d, 0);
        for (const Obj* dict : std::array<const Obj*, 2>{&font, descendant ? &*descendant : nullptr}) {
            if (!dict) continue;
            if (dict != &font) read_entries_alone(parser(), *dict);
            if (auto descriptor = get(*dict, "FontDescriptor")) read_entries_alone(parser(), *descriptor);
        }
    }

    // The XObject a resource name draws, looked up once per run: a page or a form may draw one
    // mark many times.
    void draw(const std::string& name) {
        for (const auto& [n, x] : drawn_)
            if (n == name) return ex_.draw_xobject(x, resources(), ctm_, local_, forms_);
        XObject x = xobject_named(name);
        if (drawn_.size() < NAMES_REMEMBERED) drawn_.emplace_back(name, x);
        ex_.draw_xobject(x, resources(), ctm_, local_, forms_);
    }

    XObject xobject_named(const std::string& name) {
        if (!xobjects_) {
            xobjects_ = lookup(resources(), "XObject");
            if (!*xobjects_ || !is_dict(**xobjects_)) xobjects_->reset();
        }
        XObject x;
        if (!*xobjects_) return x;
        std::optional<Obj> entry = get(**xobjects_, name);
        if (!entry || !is_stream(*entry)) return x;
        auto id = id_of(*entry);
        if (!id) return x;
        auto subtype = name_of(get_stored(*entry, "Subtype"));
        if (!subtype) return x;
        x.kind = *subtype == "Form" ? XObject::Kind::Form : *subtype == "Image" ? XObject::Kind::Image : XObject::Kind::None;
        x.entry = std::move(*entry);
        x.id = *id;
        return x;
    }

    static constexpr size_t NAMES_REMEMBERED = 64;

    Extractor& ex_;
    const Obj& inherited_;
    const Obj* form_;  // until its resources are looked up
    std::optional<Obj> own_;
    Matrix& ctm_;
    std::vector<ObjId>& forms_;
    PageContent local_;
    TextState ts_;
    std::vector<Matrix> ctm_stack_;
    std::vector<TextState> ts_stack_;
    Path path_;
    std::optional<std::optional<Obj>> font_dict_;  // the resources' Font dictionary, once asked for
    std::vector<std::pair<std::string, std::shared_ptr<const Font>>> selected_;
    std::optional<std::optional<Obj>> xobjects_;  // the resources' XObject dictionary, once asked for
    std::vector<std::pair<std::string, XObject>> drawn_;
    std::optional<std::optional<Obj>> properties_;  // the resources' Properties dictionary, once asked for
    uint32_t marked_depth_ = 0;  // marked-content sequences open in this run
    // The /ActualText span open, if any: its text, the first of its glyphs and its depth.
    struct {
        std::string text;
        size_t first = 0;
        uint32_t depth = 0;
        bool open = false;
    } actual_;
};

bool Extractor::in_budget(size_t raw_size) {
    if (content_bytes_ >= content_budget_) return false;
    // Content past the budget is not interpreted: a run that does not fit is skipped whole (a
    // cut would leave a malformed tail and so lose the run anyway).
    if (raw_size > content_budget_ - content_bytes_) {
        content_bytes_ = content_budget_;
        return false;
    }
    content_bytes_ += raw_size;
    return true;
}

void Extractor::run_inner(std::string_view raw, const Obj& resources, Matrix& ctm, PageContent& out,
                          std::vector<ObjId>& forms, FormRun of) {
    const Obj* form = of.form;
    RecordedForm* record = of.record;
    if (!in_budget(raw.size())) return;
    // Content without inline images (most) is read in place.
    std::string cut_storage;
    std::string_view cut = raw;
    if (raw.find("BI") != std::string_view::npos) cut = cut_storage = content::cut_inline_images(raw);
    // One pass: what the run shows is collected apart and kept only when the whole content
    // tokenized (malformed content contributes nothing), or when it ends inside a token: a stream
    // cut short (a damaged Flate tail) loses the cut operation, not what came before it.
    Run run(*this, resources, form, ctm, forms);
    bool cut_short = false;
    bool ok = content::tokenize(cut, [&](std::string_view op, std::span<Operand> ops) {
        // Every operator read is one or two characters: compared as one number.
        const uint16_t code = operator_code(op);
        if (record) record->add(code, ops);
        run.operation(code, ops);
    }, &cut_short);
    if (record) record->close(raw.size(), ok, cut_short);
    run.finish(ok, cut_short, out);
}

void Extractor::replay(RecordedForm& form, const Obj& resources, const Obj& dict, Matrix& ctm, PageContent& out,
                       std::vector<ObjId>& forms) {
    if (!in_budget(form.raw_size)) return;
    Run run(*this, resources, &dict, ctm, forms);
    size_t at = 0;
    for (const auto& [code, count] : form.steps) {
        run.operation(code, std::span<Operand>(form.operands).subspan(at, count));
        at += count;
    }
    run.finish(form.ok, form.cut_short, out);
}

void RecordedForm::add(uint16_t code, std::span<const Operand> ops) {
    if (!kept || group_of(code) == Group::None) return;
    for (const Operand& o : ops) {
        bytes += sizeof(Operand) + o.s.capacity();
        for (const Operand& item : o.items) {
            // Only flat operands are kept (a TJ array of strings and numbers): nothing deeper is
            // worth its count here.
            if (!item.items.empty()) {
                kept = false;
                return;
            }
            bytes += sizeof(Operand) + item.s.capacity();
        }
    }
    if (bytes > limits::PDF_FORM_RECORD_BYTES_MAX) {
        kept = false;
        return;
    }
    steps.emplace_back(code, static_cast<uint32_t>(ops.size()));
    bytes += sizeof(steps.back());
    operands.insert(operands.end(), ops.begin(), ops.end());
}

void RecordedForm::close(size_t raw, bool whole, bool short_cut) {
    raw_size = raw;
    ok = whole;
    cut_short = short_cut;
    closed = true;
}

void Extractor::run_form(const Obj& form, ObjId id, const Obj& resources, const Matrix& ctm, PageContent& out,
                         std::vector<ObjId>& forms) {
    if (std::find(forms.begin(), forms.end(), id) != forms.end()) return;
    if (forms.size() >= limits::PDF_FORM_DEPTH_MAX) return;
    if (form_runs_ >= limits::PDF_FORM_RUNS_PER_PAGE_MAX) return;
    ++form_runs_;
    auto recorded = recorded_.find(id);
    std::optional<std::string> data;
    if (recorded == recorded_.end()) {
        data = filters::decode_plain(form);
        if (!data) return;
    }
    Matrix form_ctm = form_matrix(form).concat(ctm);
    forms.push_back(id);
    if (recorded != recorded_.end()) {
        replay(recorded->second, resources, form, form_ctm, out, forms);
    } else if (drawn_once_.insert(id).second || recorded_bytes_ >= limits::PDF_FORM_RECORDS_BYTES_MAX) {
        run_inner(*data, resources, form_ctm, out, forms, {&form, nullptr});
    } else {
        // A form drawn again (a mark, a logo on every page) is kept as tokenized from its second
        // run on, within a bound; one drawn once costs nothing to keep.
        RecordedForm record;
        run_inner(*data, resources, form_ctm, out, forms, {&form, &record});
        if (record.kept && record.closed && recorded_bytes_ + record.bytes <= limits::PDF_FORM_RECORDS_BYTES_MAX) {
            recorded_bytes_ += record.bytes;
            recorded_.emplace(id, std::move(record));
        }
    }
    forms.pop_back();
}

void Extractor::run_form(const Obj& form, const Obj& resources, const Matrix& ctm, PageContent& out) {
    auto id = id_of(form);
    if (!id || !is_stream(form)) return;
    std::vector<ObjId> forms;
    run_form(form, *id, resources, ctm, out, forms);
}

void Extractor::draw_xobject(const XObject& x, const Obj& resources, const Matrix& ctm, PageContent& out,
                             std::vector<ObjId>& forms) {
    if (x.kind == XObject::Kind::Form) {
        run_form(x.entry, x.id, resources, ctm, out, forms);
    } else if (x.kind == XObject::Kind::Image && page_images_ < limits::PDF_IMAGES_PER_PAGE_MAX) {
        ++page_images_;
        float xs[4], ys[4];
        const float cx[4] = {0, 1, 0, 1}, cy[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) ctm.apply(cx[i], cy[i], xs[i], ys[i]);
        PlacedImage p;
        p.id = x.id;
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
