#include "formats/pdf/page/annotations.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "formats/pdf/page/document.h"
#include "formats/pdf/fonts/font.h"

namespace brevora::pdf::annotations {

namespace {

// Annotation flags.
constexpr int64_t HIDDEN = 2, PRINT = 4, NO_VIEW = 32;
// Field flags: a multi-line text field, and a password field whose value is never shown.
constexpr int64_t MULTILINE = 1 << 12, PASSWORD = 1 << 13;

enum class Kind { None, Field, Printed };

Kind kind_of(std::string_view subtype) {
    if (subtype == "Widget") return Kind::Field;
    if (subtype == "FreeText" || subtype == "Stamp") return Kind::Printed;
    return Kind::None;
}

Kind kind_of(const Obj& a) {
    auto subtype = name_bytes(get_stored(a, "Subtype"));
    return subtype ? kind_of(*subtype) : Kind::None;
}

// The appearance a viewer draws: the normal one, chosen by the appearance state where there are
// several (a check box's on and off).
std::optional<Obj> normal_appearance(const Obj& a) {
    auto ap = get(a, "AP");
    if (!ap || !is_dict(*ap)) return std::nullopt;
    auto n = get(*ap, "N");
    if (!n) return std::nullopt;
    if (is_stream(*n)) return n;
    if (!is_dict(*n)) return std::nullopt;
    auto state = name_bytes(get(a, "AS"));
    if (!state) return std::nullopt;
    auto s = get(*n, *state);
    if (s && is_stream(*s)) return s;
    return std::nullopt;
}

struct Box {
    float x0, y0, x1, y1;
};

Box ordered(const std::array<float, 4>& r) {
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

bool finite(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

// The matrix that fits the form's box, as its own matrix turns it, onto the annotation's
// rectangle; none when either is empty.
std::optional<Matrix> placement(const Obj& form, const Box& rect) {
    auto bbox = document::rect(get(form, "BBox"));
    if (!bbox) return std::nullopt;
    const Matrix fm = form_matrix(form);
    const auto& b = *bbox;
    float xs[4], ys[4];
    const float cx[4] = {b[0], b[2], b[0], b[2]}, cy[4] = {b[1], b[1], b[3], b[3]};
    for (int i = 0; i < 4; ++i) fm.apply(cx[i], cy[i], xs[i], ys[i]);
    Box t{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
          *std::max_element(ys, ys + 4)};
    float w = t.x1 - t.x0, h = t.y1 - t.y0;
    if (!finite(t) || !(w > 0) || !(h > 0) || !(rect.x1 > rect.x0) || !(rect.y1 > rect.y0)) return std::nullopt;
    float sx = (rect.x1 - rect.x0) / w, sy = (rect.y1 - rect.y0) / h;
    return Matrix{sx, 0, 0, sy, rect.x0 - t.x0 * sx, rect.y0 - t.y0 * sy};
}

// The font size a field's default appearance sets ("/Helv 11 Tf 0 g"); none when automatic (0).
std::optional<float> appearance_size(const std::optional<std::string>& da) {
    if (!da) return std::nullopt;
    std::string_view text(*da), before;
    while (!text.empty()) {
        size_t at = text.find_first_not_of(" \t\r\n\f");
        if (at == std::string_view::npos) break;
        text.remove_prefix(at);
        size_t end = std::min(text.find_first_of(" \t\r\n\f"), text.size());
        std::string_view token = text.substr(0, end);
        text.remove_prefix(end);
        if (token == "Tf") {
            float size = 0;
            auto [ptr, ec] = std::from_chars(before.data(), before.data() + before.size(), size);
            if (ec == std::errc() && ptr == before.data() + before.size() && std::isfinite(size) && size > 0)
                return size;
            return std::nullopt;
        }
        before = token;
    }
    return std::nullopt;
}

// Whether a field holds text: a text or choice field, or a signature. A button's caption (a
// form's "Submit", often drawn by the page too) and a check box's mark are no value.
bool text_type(std::string_view type) { return type == "Tx" || type == "Ch" || type == "Sig"; }

bool holds_text(const Obj& widget) {
    auto type = name_bytes(document::inherited(widget, "FT"));
    return type && text_type(*type);
}

// A text or choice field's value, as text; none for other fields (a check box's state, a
// signature) and for a password.
std::optional<std::string> field_value(const Obj& widget) {
    auto type = name_bytes(document::inherited(widget, "FT"));
    if (!type || (*type != "Tx" && *type != "Ch")) return std::nullopt;
    int64_t flags = integer(document::inherited(widget, "Ff")).value_or(0);
    if (*type == "Tx" && (flags & PASSWORD)) return std::nullopt;
    auto v = document::inherited(widget, "V");
    if (!v) return std::nullopt;
    if (!is_array(*v)) return text_string(v);
    // A list box with several choices: one per line.
    std::string out;
    for (int i = 0, n = array_size(*v); i < n; ++i)
        if (auto t = text_string(array_item(*v, i))) {
            if (!out.empty()) out += '\n';
            out += *t;
        }
    return out;
}

// A font that shows any text, one two-byte code per distinct character, half an em wide: the
// value of a field without an appearance is drawn in no font of the file's.
struct ValueFont {
    std::shared_ptr<Font> font = std::make_shared<Font>();
    std::map<char32_t, uint32_t> codes;

    ValueFont() { font->two_byte = true; }

    // The string of codes showing `line` (valid UTF-8).
    std::string encode(std::string_view line) {
        std::string bytes;
        for (size_t i = 0; i < line.size();) {
            char32_t c = unicode::next_cp(line, i);
            if (c < 0x20) c = ' ';  // a tab
            auto it = codes.find(c);
            if (it == codes.end()) {
                if (codes.size() > 0xFFFF) continue;
                auto code = static_cast<uint32_t>(codes.size());
                it = codes.emplace(c, code).first;
                std::string text;
                unicode::append_utf8(text, c);
                font->to_unicode.emplace(code, std::move(text));
            }
            bytes += static_cast<char>(it->second >> 8);
            bytes += static_cast<char>(it->second & 0xFF);
        }
        return bytes;
    }
};

// A field's value drawn as a viewer would lay it out: from the left edge, one line per line of
// the value, the first at the top of a multi-line field, a single line centred.
void show_value(Extractor& ex, const Obj& widget, const std::string& value, const Box& rect, const Matrix& pm,
                PageContent& out) {
    std::string text = encoding::decode_utf8_lossy(value);
    if (unicode::is_blank(text)) return;
    std::optional<std::string> da;
    if (auto d = document::inherited(widget, "DA")) da = string_bytes(d);
    const float height = rect.y1 - rect.y0;
    float size = appearance_size(da).value_or(std::clamp(height * 0.7f, 4.0f, 12.0f));
    bool multiline = (integer(document::inherited(widget, "Ff")).value_or(0) & MULTILINE) != 0 ||
                     text.find_first_of("\r\n") != std::string::npos;
    // A field too low for a line below its top margin shows its first line centred.
    float baseline = multiline && height >= 1.5f * size ? rect.y1 - 2 - size
                                                         : rect.y0 + (height - size) / 2 + 0.22f * size;
    ValueFont vf;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        std::string bytes = vf.encode(std::string_view(text).substr(at, end - at));
        if (!bytes.empty())
            ex.show_string(vf.font, size, bytes, Matrix{1, 0, 0, 1, rect.x0 + 2, baseline}.concat(pm), out);
        baseline -= 1.15f * size;
        if (end == text.size()) break;
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// The page point of a glyph stored in its reading frame.
void page_point(const Glyph& g, float& px, float& py) {
    switch (g.direction) {
        case 1: px = -g.y, py = g.x; break;
        case 2: px = -g.x, py = -g.y; break;
        case 3: px = g.y, py = -g.x; break;
        default: px = g.x, py = g.y; break;
    }
}

}  // namespace

bool may_show_text(const Obj& annot) { return kind_of(annot) != Kind::None; }

bool passed_over(std::string_view subtype, std::optional<int64_t> flags, const std::optional<std::string>& field_type) {
    const Kind kind = kind_of(subtype);
    if (kind == Kind::None) return true;
    // A field's own type is the one it inherits first.
    if (kind == Kind::Field && field_type && !text_type(*field_type)) return true;
    if (!flags) return false;
    if (*flags & (HIDDEN | NO_VIEW)) return true;
    return kind == Kind::Printed && !(*flags & PRINT);
}

void show(Extractor& ex, const Parser& parser, const std::vector<Obj>& annots, const Matrix& pm,
          std::vector<Glyph>& glyphs) {
    std::optional<Obj> form_resources;  // the form's shared resources, looked up once
    bool looked_up = false;
    for (const Obj& a : annots) {
        Kind kind = kind_of(a);
        if (kind == Kind::None) continue;
        int64_t flags = integer(get(a, "F")).value_or(0);
        if (flags & (HIDDEN | NO_VIEW)) continue;
        if (kind == Kind::Printed && !(flags & PRINT)) continue;
        if (kind == Kind::Field && !holds_text(a)) continue;
        auto r = document::rect(get(a, "Rect"));
        if (!r) continue;
        Box rect = ordered(*r);
        if (!finite(rect)) continue;
        PageContent shown;
        if (auto form = normal_appearance(a)) {
            if (auto m = placement(*form, rect)) {
                if (!looked_up) {
                    looked_up = true;
                    if (auto root = catalog(parser))
                        if (auto acro = get(*root, "AcroForm"); acro && is_dict(*acro))
                            if (auto dr = get(*acro, "DR"); dr && is_dict(*dr)) form_resources = dr;
                }
                ex.run_form(*form, form_resources.value_or(new_dictionary()), m->concat(pm), shown);
            }
        }
        if (shown.glyphs.empty() && kind == Kind::Field)
            if (auto value = field_value(a)) show_value(ex, a, *value, rect, pm, shown);
        // What lies outside the rectangle is cut off by the viewer (a long line in a narrow field);
        // a glyph whose origin is off by less than its size still shows in part.
        float ax, ay, bx, by;
        pm.apply(rect.x0, rect.y0, ax, ay);
        pm.apply(rect.x1, rect.y1, bx, by);
        Box page{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
        for (Glyph& g : shown.glyphs) {
            float px, py;
            page_point(g, px, py);
            const float m = std::max(2.0f, 0.8f * g.size);
            if (px >= page.x0 - m && px <= page.x1 + m && py >= page.y0 - m && py <= page.y1 + m)
                glyphs.push_back(std::move(g));
        }
    }
}

}  // namespace brevora::pdf::annotations
