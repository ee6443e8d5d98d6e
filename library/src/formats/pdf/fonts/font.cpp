#include "formats/pdf/fonts/font.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "formats/pdf/fonts/arabic_forms.h"
#include "formats/pdf/fonts/cff.h"
#include "formats/pdf/fonts/cmap.h"
#include "formats/pdf/syntax/filters.h"
#include "formats/pdf/fonts/truetype.h"
#include "codecs/unicode.h"

namespace brevora::pdf {

namespace {

std::string lower_ascii(std::string_view s) {
    std::string o(s);
    ascii_lower_in_place(o);
    return o;
}

// Whether a lower-cased font name names a bold face: a weight of 600 or more in any of the words
// foundries use (URW's "Medi" is their Times' bold). A subset's six-letter tag says nothing.
bool name_says_bold(std::string_view lower) {
    if (lower.size() > 7 && lower[6] == '+') lower.remove_prefix(7);
    for (std::string_view word : {"bold", "black", "heavy", "demi"})
        if (lower.find(word) != std::string_view::npos) return true;
    size_t dash = lower.rfind('-');
    if (dash == std::string_view::npos) return false;
    std::string_view style = lower.substr(dash + 1);
    return style.substr(0, 4) == "medi" && style.substr(0, 6) != "medium";
}

// Whether a lower-cased font name names an italic face: "italic" or "oblique" anywhere, or a
// style after the last dash or comma that foundries abbreviate: URW's "ReguItal" and "MediItal",
// Adobe's "It" and "BoldIt".
bool name_says_italic(std::string_view lower) {
    if (lower.find("italic") != std::string_view::npos || lower.find("oblique") != std::string_view::npos) return true;
    size_t cut = lower.find_last_of("-,");
    if (cut == std::string_view::npos) return false;
    std::string_view style = lower.substr(cut + 1);
    return style.find("ital") != std::string_view::npos || style.ends_with("it");
}

// A symbolic TrueType font without an Encoding: its codes read through the program's own
// character map; a font the PDF does not embed is taken to use the Windows code page, as the
// system's font it names would be, unless its name says it draws pictures.
Encoding symbolic_truetype(const std::optional<Obj>& descriptor, std::string_view base) {
    if (auto ff2 = descriptor ? get(*descriptor, "FontFile2") : std::nullopt; ff2 && is_stream(*ff2)) {
        auto program = filters::decode_plain(*ff2);
        auto enc = program ? truetype::symbolic_encoding(*program) : std::nullopt;
        return enc.value_or(Encoding{});
    }
    std::string lower = lower_ascii(base);
    for (std::string_view pictures : {"dingbat", "webding", "wingding", "marlett"})
        if (lower.find(pictures) != std::string::npos) return Encoding{};
    return encoding_tables::to_encoding(encoding_tables::WIN_ANSI_ENCODING);
}

// Whether the ToUnicode map names every code from 1 up that the Widths give a width (code 0 is a
// subset's missing glyph): the font program need not be read then.
bool maps_every_code(const Font& f) {
    if (f.to_unicode.empty()) return false;
    for (const auto& [code, width] : f.widths)
        if (code > 0 && width != 0 && !f.to_unicode.count(code)) return false;
    return true;
}

void simple_widths(const Obj& dict, Font& f) {
    int64_t first = integer(get(dict, "FirstChar")).value_or(0);
    auto w = get(dict, "Widths");
    if (!w || !is_array(*w) || first < 0 || first >= 256) return;
    int n = array_size(*w);
    int64_t code = first;
    for (int i = 0; i < n && code < 256; ++i, ++code)
        if (auto v = number(array_item(*w, i))) f.widths[static_cast<uint32_t>(code)] = static_cast<float>(*v / 1000.0);
}

// How a Type3 font's glyph names that no list knows are read: its glyphs are procedures the
// producer names as it likes, and some name each by its code.
struct NumberedNames {
    bool type3 = false;
    bool decimal = false;   // every name is digits alone, so "5" too is code 5 and not the digit
    bool hex_pairs = false;  // every name is "G" and two hex digits, so "G41" is code 0x41

    std::optional<char32_t> read(std::string_view name) const {
        if (!type3) return font::glyph_to_char(name);
        if (decimal) return font::decimal_code(name);
        if (hex_pairs) return font::hex_pair_code(name);
        if (auto ch = font::glyph_to_char(name)) return ch;
        return font::decimal_code(name);
    }
};

NumberedNames numbered_names(const Obj& diffs, int n, bool type3) {
    NumberedNames out{type3, type3, type3};
    bool any = false;
    for (int i = 0; i < n && type3; ++i)
        if (auto name = name_of(array_item_stored(diffs, i)); name && *name != ".notdef") {
            any = true;
            out.decimal = out.decimal && font::all_digits(*name);
            out.hex_pairs = out.hex_pairs && font::hex_pair_name(*name);
        }
    out.decimal = out.decimal && any;
    out.hex_pairs = out.hex_pairs && any;
    return out;
}

// Differences array applied to the encoding; glyphs named by bare index are collected.
void apply_differences(const Obj& enc_dict, bool type3, Encoding& enc,
                       std::vector<std::pair<uint32_t, uint16_t>>& pending) {
    auto diffs = get(enc_dict, "Differences");
    if (!diffs || !is_array(*diffs)) return;
    int n = array_size(*diffs);
    const NumberedNames names = numbered_names(*diffs, n, type3);
    uint64_t code = 0;
    for (int i = 0; i < n; ++i) {
        auto item = array_item_stored(*diffs, i);
        if (!item) continue;
        if (is_integer(*item)) {
            int64_t v = integer(item).value_or(0);
            code = v < 0 ? 0 : static_cast<uint64_t>(v);
        } else if (is_real(*item)) {
            double v = number(item).value_or(0);
            if (!(v > 0)) code = 0;
            else if (v >= 18446744073709551615.0) code = std::numeric_limits<uint64_t>::max();
            else code = static_cast<uint64_t>(v);
        } else if (auto name = name_of(item)) {
            if (code < 256) {
                // A Type3 font's names are its procedures', never glyph indexes.
                auto idx = font::bare_index(*name);
                if (type3 || !(idx && *idx == code)) {
                    auto ch = names.read(*name);
                    enc[code] = ch.value_or(0);
                    if (!ch && idx && !type3) pending.emplace_back(static_cast<uint32_t>(code), *idx);
                }
            }
            if (code < std::numeric_limits<uint64_t>::max()) ++code;
        }
    }
}

// A Type3 font's glyphs are drawn in a space of its own that the FontMatrix maps to text space:
// dvips writes [1 0 0 -1 0 0] with glyphs some hundred units wide shown at size 1. Its widths are
// scaled by the matrix rather than taken as thousandths. The em is one unit of text space, as for
// other fonts, while the font's letters (its middle width) or, with few widths, its box fit that;
// otherwise it is the height of the font's box, which spans about an em, or twice the middle width
// (a letter is about half an em wide) where the box is missing or far from that. The usual
// thousandth changes nothing.
void type3_space(const Obj& dict, Font& f) {
    auto fm = get(dict, "FontMatrix");
    if (!fm || !is_array(*fm) || array_size(*fm) < 6) return;
    double a = number(array_item(*fm, 0)).value_or(0), d = number(array_item(*fm, 3)).value_or(0);
    if (!std::isfinite(a) || !std::isfinite(d) || a == 0 || std::fabs(std::fabs(a) * 1000 - 1) < 1e-3) return;
    const float scale = static_cast<float>(a * 1000);
    std::vector<float> sizes;
    for (auto& [code, w] : f.widths) {
        w *= scale;
        if (w != 0 && std::isfinite(w)) sizes.push_back(std::fabs(w));
    }
    f.mirrored = a < 0;
    float by_widths = 0, by_box = 0;
    if (sizes.size() >= 3) {
        std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
        by_widths = 2 * sizes[sizes.size() / 2];
    }
    if (auto box = get(dict, "FontBBox"); box && is_array(*box) && array_size(*box) >= 4) {
        double y0 = number(array_item(*box, 1)).value_or(0), y1 = number(array_item(*box, 3)).value_or(0);
        by_box = static_cast<float>(std::fabs((y1 - y0) * d));
        if (!std::isfinite(by_box)) by_box = 0;
    }
    const bool fits = by_widths > 0 ? by_widths >= 0.2f && by_widths <= 4 : by_box == 0 || (by_box >= 0.3f && by_box <= 3);
    if (!fits) {
        float em = by_box > 0 && (by_widths == 0 || (by_box >= 0.5f * by_widths && by_box <= 2 * by_widths))
                       ? by_box
                       : by_widths;
        if (std::isfinite(em) && em > 0) f.em = em;
    }
    f.default_width = 0.5f * f.em * (f.mirrored ? -1 : 1);
}

// A descendant's W (widths) or W2 (vertical metrics, three numbers a code, of which the first is
// the advance down the page): the first number of each code's group times `scale`, by CID.
void composite_metrics(const Obj& desc, const char* key, int group, float scale, std::unordered_map<uint32_t, float>& out) {
    auto w = get(desc, key);
    if (!w || !is_array(*w)) return;
    int n = array_size(*w);
    size_t insertions = 0;
    auto code_of = [](double v) -> uint32_t {
        float fv = static_cast<float>(v);
        if (!(fv > 0)) return 0;
        if (fv >= 4294967295.0f) return 4294967295u;
        return static_cast<uint32_t>(fv);
    };
    auto set = [&](uint64_t code, double width) {
        ++insertions;
        if (code <= limits::PDF_FONT_CODE_MAX) out[static_cast<uint32_t>(code)] = static_cast<float>(width) * scale;
    };
    int k = 0;
    while (k < n && insertions < limits::PDF_FONT_MAP_INSERTIONS_MAX) {
        auto first = number(array_item(*w, k));
        if (!first || k + 1 >= n) break;
        uint32_t c0 = code_of(*first);
        auto next = array_item(*w, k + 1);
        if (next && is_array(*next)) {
            int m = array_size(*next);
            uint32_t c = c0;
            for (int i = 0; i < m && insertions < limits::PDF_FONT_MAP_INSERTIONS_MAX; i += group, ++c) {
                if (auto v = number(array_item(*next, i))) set(c, static_cast<float>(*v));
                if (c > limits::PDF_FONT_CODE_MAX) break;  // later codes are above the cap too
            }
            k += 2;
            continue;
        }
        auto last = number(next);
        auto width = k + 1 + group < n ? number(array_item(*w, k + 2)) : std::nullopt;
        if (!last || !width) break;
        uint64_t c1 = code_of(*last);
        uint64_t end = std::min<uint64_t>(c1, uint64_t{c0} + 65535);
        end = std::min<uint64_t>(end, limits::PDF_FONT_CODE_MAX);
        for (uint64_t c = c0; c <= end && insertions < limits::PDF_FONT_MAP_INSERTIONS_MAX; ++c)
            set(c, static_cast<float>(*width));
        k += 2 + group;
    }
}

// The Encoding CMap a font embeds: its own codespace and CIDs, or the predefined CMap it only
// names (usecmap) when it gives no codespace; one that gives neither reads as Identity.
cjk::CMap embedded_cmap(cmap::CidMap m) {
    cjk::CMap out;
    if (m.spaces.empty()) {
        if (auto base = cjk::predefined(m.base)) out = *base;
    } else {
        out.kind = cjk::CMap::Kind::Embedded;
    }
    out.vertical = out.vertical || m.vertical;
    if (out.kind == cjk::CMap::Kind::Embedded) out.embedded = std::make_shared<const cmap::CidMap>(std::move(m));
    return out;
}

// A composite font's CMap and the collection of its CIDs: a predefined CMap names both; with
// Identity or an embedded CMap the descendant's CIDSystemInfo gives the collection.
void composite_encoding(const Obj& dict, const Obj& desc, Font& f) {
    auto enc = get(dict, "Encoding");
    if (auto name = name_of(enc)) {
        if (auto m = cjk::predefined(*name)) f.cmap = *m;
    } else if (enc && is_stream(*enc)) {
        if (auto data = filters::decode_plain(*enc)) f.cmap = embedded_cmap(cmap::parse_cid_map(*data));
    }
    f.collection = f.cmap.collection;
    if (f.collection < 0)
        if (auto info = get(desc, "CIDSystemInfo"); info && is_dict(*info))
            if (auto ordering = string_bytes(get(*info, "Ordering"))) f.collection = cjk::collection_of(*ordering);
}

// An embedded TrueType program's own character map read back through CIDToGIDMap: the text of
// each CID of an Identity-encoded font that has no ToUnicode map.
void embedded_truetype_texts(const Obj& desc, const std::optional<Obj>& descriptor, Font& f) {
    if (!descriptor || name_of(get_stored(desc, "Subtype")) != std::optional<std::string>("CIDFontType2")) return;
    auto ff2 = get(*descriptor, "FontFile2");
    if (!ff2 || !is_stream(*ff2)) return;
    auto program = filters::decode_plain(*ff2);
    if (!program) return;
    auto texts = truetype::glyph_texts(*program);
    if (texts.empty()) return;
    auto map = get(desc, "CIDToGIDMap");
    if (map && is_stream(*map)) {
        auto gids = filters::decode_plain(*map);
        if (!gids) return;
        const size_t n = std::min<size_t>(gids->size() / 2, size_t{limits::PDF_FONT_CODE_MAX} + 1);
        for (size_t cid = 0; cid < n; ++cid) {
            auto gid = static_cast<uint16_t>((static_cast<uint8_t>((*gids)[2 * cid]) << 8) |
                                             static_cast<uint8_t>((*gids)[2 * cid + 1]));
            if (auto it = texts.find(gid); it != texts.end()) f.to_unicode.emplace(static_cast<uint32_t>(cid), it->second);
        }
    } else {
        for (auto& [gid, text] : texts) f.to_unicode.emplace(gid, std::move(text));  // Identity: CIDs are glyphs
    }
}

// The space's width: that of the lowest code showing a space whose width the font gives (a default
// width says nothing of the face).
void set_space_width(Font& f) {
    if (f.two_byte) {
        // Widths are by CID, which only an embedded CMap makes differ from the code.
        auto cid_of = [&f](uint32_t code) {
            if (f.cmap.kind != cjk::CMap::Kind::Embedded) return code;
            return f.cmap.cid({code, static_cast<uint8_t>(code > 0xFF ? 2 : 1)});
        };
        std::optional<uint32_t> lowest;
        for (const auto& [code, text] : f.to_unicode)
            if (text == " " && f.widths.count(cid_of(code)) && (!lowest || code < *lowest)) lowest = code;
        if (lowest) f.space_width = f.widths[cid_of(*lowest)];
    } else {
        for (uint32_t c = 0; c < 256; ++c)
            if (f.widths.count(c) && f.decode_code(c, false).text == " ") {
                f.space_width = f.widths[c];
                break;
            }
    }
}

// Bold and italic, from the face's name or else its descriptor.
void set_face_style(Font& f, const std::string& base, const std::optional<Obj>& descriptor) {
    std::string lower = lower_ascii(base);
    f.bold = name_says_bold(lower);
    if (!f.bold && descriptor) {
        // The stem width is no sign: producers write 120 and more for regular faces.
        auto flags = integer(get_stored(*descriptor, "Flags"));
        auto weight = number(get(*descriptor, "FontWeight"));
        f.bold = (flags && (*flags & 262144) != 0) || (weight && *weight >= 600);
    }
    if (name_says_italic(lower)) f.italic = true;
    else if (descriptor) {
        auto angle = number(get_stored(*descriptor, "ItalicAngle"));
        if (angle && *angle != 0) f.italic = true;  // NaN counts as non-zero
        else if (auto flags = integer(get_stored(*descriptor, "Flags"))) f.italic = (*flags & 64) != 0;
    }
}

// Whether a face is fixed-pitch: its descriptor says so, its name is that of a monospaced family,
// or the widths it gives its letters are all one (a subset drawn from such a face, named and
// flagged as a proportional one). A few digits alone prove nothing: most faces set figures at one
// width; nor do ideographs, all a full em wide in any face, nor a Type3 font's widths, which the
// tools that draw glyphs as procedures often give all alike.
bool fixed_pitch(const Font& f, const std::string& base, const std::optional<Obj>& descriptor, bool type3) {
    if (descriptor)
        if (auto flags = integer(get_stored(*descriptor, "Flags")); flags && (*flags & 1) != 0) return true;
    // Monotype's faces and American Typewriter are proportional, whatever their names hold.
    std::string lower = lower_ascii(base);
    for (std::string_view maker : {"monotype", "americantypewriter"})
        for (size_t at = lower.find(maker); at != std::string::npos; at = lower.find(maker, at)) lower.erase(at, maker.size());
    for (std::string_view family : {"mono", "courier", "consol", "menlo", "monaco", "typewriter", "cmtt", "cousine",
                                    "sourcecode", "firacode", "cascadia"})
        if (lower.find(family) != std::string::npos) return true;
    if (type3) return false;
    float width = 0;
    size_t equal = 0, letters = 0;
    for (const auto& [code, w] : f.widths) {
        if (w == 0 || !std::isfinite(w)) continue;
        if (width == 0) width = w;
        if (std::fabs(w - width) > 0.01f * std::fabs(width)) return false;
        ++equal;
        char32_t c = 0;
        if (auto it = f.to_unicode.find(code); it != f.to_unicode.end() && !it->second.empty()) {
            size_t i = 0;
            c = unicode::next_cp(it->second, i);
        } else if (!f.two_byte && code < 256) {
            c = f.encoding[code];
        }
        letters += unicode::is_alphabetic(c);
    }
    return equal >= 8 && letters >= 4 && width < 0.75f;
}

}  // namespace

Font Font::from_dict(const Obj& dict) {
    Font f;
    const auto subtype = name_of(get_stored(dict, "Subtype"));
    f.two_byte = subtype == std::optional<std::string>("Type0");
    Obj desc = dict;
    if (f.two_byte) {
        f.default_width = 1.0f;
        auto d = get(dict, "DescendantFonts");
        std::optional<Obj> first;
        if (d && is_array(*d)) first = array_item(*d, 0);
        if (first && is_dict(*first)) desc = *first;
    }
    std::string base = name_of(get_stored(dict, "BaseFont")).value_or("");
    std::optional<Obj> descriptor = get(desc, "FontDescriptor");
    if (descriptor && !is_dict(*descriptor)) descriptor.reset();

    if (auto tu = get(dict, "ToUnicode"); tu && is_stream(*tu)) {
        if (auto data = filters::decode_plain(*tu)) f.to_unicode = cmap::parse(*data);
    } else if (auto identity = name_of(tu); identity && f.two_byte) {
        f.unicode_codes = *identity == "Identity-H" || *identity == "Identity-V";
    }

    std::vector<std::pair<uint32_t, uint16_t>> pending;
    if (!f.two_byte) {
        simple_widths(dict, f);
        auto enc_obj = get(dict, "Encoding");
        std::optional<std::string> base_enc;
        if (enc_obj) {
            if (auto n = name_of(enc_obj)) base_enc = n;
            else if (is_dict(*enc_obj)) base_enc = name_of(get_stored(*enc_obj, "BaseEncoding"));
        }
        using namespace encoding_tables;
        if (base_enc == "WinAnsiEncoding") f.encoding = to_encoding(WIN_ANSI_ENCODING);
        else if (base_enc == "MacRomanEncoding") f.encoding = to_encoding(MAC_ROMAN_ENCODING);
        else if (base_enc == "StandardEncoding") f.encoding = to_encoding(STANDARD_ENCODING);
        else {
            std::optional<Encoding> builtin;
            if (descriptor) {
                if (auto ff = get(*descriptor, "FontFile"); ff && is_stream(*ff)) {
                    // Its clear text only: the encrypted rest is most of a program.
                    if (auto prog = filters::decode_prefix(*ff, type1::CLEAR_TEXT_MAX + 5, "eexec"))
                        builtin = type1::builtin_encoding(*prog);
                } else if (auto ff3 = get(*descriptor, "FontFile3"); ff3 && is_stream(*ff3)) {
                    if (auto prog = filters::decode_plain(*ff3)) builtin = cff::builtin_encoding(*prog);
                }
            }
            if (builtin) f.encoding = *builtin;
            else if (base.find("Symbol") != std::string::npos) f.encoding = to_encoding(SYMBOL_ENCODING);
            else {
                auto flags = descriptor ? integer(get_stored(*descriptor, "Flags")) : std::nullopt;
                if (!(flags && (*flags & 4))) f.encoding = to_encoding(STANDARD_ENCODING);
                else if (subtype == std::optional<std::string>("TrueType") && !maps_every_code(f))
                    f.encoding = symbolic_truetype(descriptor, base);
            }
        }
        const bool type3 = subtype == std::optional<std::string>("Type3");
        if (enc_obj && is_dict(*enc_obj)) apply_differences(*enc_obj, type3, f.encoding, pending);
        if (auto pairs = cambria::resolve(base, pending, f.widths))
            for (auto [code, ch] : *pairs)
                if (code < 256) f.encoding[code] = ch;
    }

    if (f.two_byte) {
        composite_encoding(dict, desc, f);
        if (f.to_unicode.empty() && !f.unicode_codes && f.cmap.kind == cjk::CMap::Kind::Identity)
            embedded_truetype_texts(desc, descriptor, f);
    }

    if (f.two_byte) {
        composite_metrics(desc, "W", 1, 1 / 1000.0f, f.widths);
        if (auto dw = number(get(desc, "DW"))) f.default_width = static_cast<float>(*dw / 1000.0);
        if (f.cmap.vertical) {
            composite_metrics(desc, "W2", 3, -1 / 1000.0f, f.heights);
            if (auto dw2 = get(desc, "DW2"); dw2 && is_array(*dw2) && array_size(*dw2) >= 2)
                if (auto w1 = number(array_item(*dw2, 1)); w1 && std::isfinite(*w1)) f.default_height = static_cast<float>(-*w1 / 1000.0);
        }
        f.byte_codes_ = f.cmap.kind == cjk::CMap::Kind::Embedded && f.cmap.embedded->one_byte();
    } else {
        if (f.widths.empty()) {
            auto answer = base14::widths_for(base);
            if (auto* fixed = std::get_if<base14::Fixed>(&answer)) {
                for (uint32_t c = 0; c < 256; ++c)
                    if (f.encoding[c]) f.widths[c] = fixed->width / 1000.0f;
            } else if (auto* table = std::get_if<base14::Table>(&answer)) {
                for (uint32_t c = 0; c < 256; ++c)
                    if (f.encoding[c])
                        if (auto w = base14::lookup(*table, f.encoding[c])) f.widths[c] = *w / 1000.0f;
            }
        }
        if (descriptor)
            if (auto mw = number(get(*descriptor, "MissingWidth"))) f.default_width = static_cast<float>(*mw / 1000.0);
        if (subtype == std::optional<std::string>("Type3")) type3_space(dict, f);
    }

    set_space_width(f);
    set_face_style(f, base, descriptor);
    f.mono = fixed_pitch(f, base, descriptor, subtype == std::optional<std::string>("Type3"));
    return f;
}

namespace {

// The letters an Arabic presentation form stands for; none for other characters. Positional glyph
// forms (and their ligatures) reach the text through ToUnicode maps, where a search for the word
// would never match them.
std::optional<std::string_view> arabic_letters(char32_t c) {
    if (!((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))) return std::nullopt;
    const auto& forms = arabic_forms::FORMS;
    auto it = std::lower_bound(forms.begin(), forms.end(), c, [](const arabic_forms::Form& f, char32_t v) { return f.form < v; });
    if (it == forms.end() || it->form != c) return std::nullopt;
    return arabic_forms::LETTERS.substr(it->offset, it->length);
}

// `src` with its ligatures spelled out and Arabic presentation forms as their letters.
void append_spelled(std::string& out, std::string_view src) {
    size_t i = 0;
    while (i < src.size()) {
        size_t st = i;
        char32_t c = unicode::next_cp(src, i);
        switch (c) {
            case 0xFB00: out += "ff"; break;
            case 0xFB01: out += "fi"; break;
            case 0xFB02: out += "fl"; break;
            case 0xFB03: out += "ffi"; break;
            case 0xFB04: out += "ffl"; break;
            case 0xFB05:
            case 0xFB06: out += "st"; break;
            default:
                if (auto letters = arabic_letters(c)) out += *letters;
                else out.append(src.substr(st, i - st));
        }
    }
}

// A code that is its own text (one UTF-16 unit): a lone surrogate half or a control code says
// nothing.
void append_unicode_code(std::string& out, uint32_t code) {
    if (code < 0x20 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0x7F && code < 0xA0)) return;
    std::string one;
    unicode::append_utf8(one, static_cast<char32_t>(code));
    append_spelled(out, one);
}

}  // namespace

Decoded Font::decode_code(uint32_t code, bool is_space) const {
    Decoded d;
    d.is_space = is_space;
    if (auto it = to_unicode.find(code); it != to_unicode.end()) {
        append_spelled(d.text, it->second);
    } else if (code < 256 && encoding[code]) {
        std::string one;
        unicode::append_utf8(one, encoding[code]);
        append_spelled(d.text, one);
    }
    auto w = widths.find(code);
    d.width = w != widths.end() ? w->second : default_width;
    return d;
}

Decoded Font::decode_composite(cjk::Code code) const {
    // Word spacing applies to a one-byte code 32, which only a byte-encoding CMap has.
    Decoded d;
    d.is_space = code.length == 1 && code.value == 32 &&
                 (cmap.kind == cjk::CMap::Kind::Table || cmap.kind == cjk::CMap::Kind::Embedded);
    const uint32_t cid = cmap.cid(code);
    if (auto it = to_unicode.find(code.value); it != to_unicode.end()) append_spelled(d.text, it->second);
    else if (unicode_codes) append_unicode_code(d.text, code.value);
    else if (cmap.kind == cjk::CMap::Kind::Ucs2 || cmap.kind == cjk::CMap::Kind::Utf16) append_spelled(d.text, cmap.unicode(code));
    else append_spelled(d.text, cjk::cid_text(collection, cid));
    if (cmap.vertical) {
        auto h = heights.find(cid);
        d.width = h != heights.end() ? h->second : default_height;
    } else {
        auto w = widths.find(cid);
        d.width = w != widths.end() ? w->second : default_width;
    }
    return d;
}

float Font::word_gap() const {
    // Half a space: word spaces shrink to about two thirds of it in justified text, kerns open a
    // word by a twentieth of an em at most. Fonts without a space (TeX's draw none and move to
    // the next word instead) count as having a common quarter-em one; a tenth of an em is the
    // least either way.
    float space = space_width > 0 && space_width < em ? space_width / em : 0.25f;
    return std::max(0.5f * space, 0.1f) * em;
}

void Font::fill_simple_table() const {
    simple_table_.reserve(256);
    for (uint32_t c = 0; c < 256; ++c)
        simple_table_.push_back(byte_codes_ ? decode_composite({c, 1}) : decode_code(c, c == 32));
}

const Decoded& Font::decoded_composite(cjk::Code code) const {
    // Bounded: a string may show any of 65,536 codes; text uses a few high bytes. Longer codes
    // (surrogate pairs) are rare and never kept, nor is the odd byte at the end of a string of
    // two-byte codes, whose value a two-byte code may share.
    constexpr size_t BLOCKS_KEPT = 16;
    static_assert(BLOCKS_KEPT * 256 < UINT16_MAX, "a block's slot holds the count of decodings kept");
    if (code.value > 0xFFFF || (code.length == 1 && cmap.kind != cjk::CMap::Kind::Table)) {
        uncached_ = decode_composite(code);
        return uncached_;
    }
    const uint32_t hi = (code.value >> 8) & 0xFF, lo = code.value & 0xFF;
    if (two_byte_blocks_.empty()) two_byte_blocks_.resize(256);
    std::unique_ptr<DecodedBlock>& block = two_byte_blocks_[hi];
    if (!block) {
        if (two_byte_blocks_kept_ >= BLOCKS_KEPT) {
            uncached_ = decode_composite(code);
            return uncached_;
        }
        block = std::make_unique<DecodedBlock>();
        ++two_byte_blocks_kept_;
    }
    if (!block->slot[lo]) {
        if (composite_kept_ % DECODED_CHUNK == 0) composite_chunks_.push_back(std::make_unique<std::array<Decoded, DECODED_CHUNK>>());
        Decoded& d = (*composite_chunks_.back())[composite_kept_ % DECODED_CHUNK];
        d = decode_composite(code);
        block->slot[lo] = static_cast<uint16_t>(++composite_kept_);
    }
    return composite_at(block->slot[lo] - 1u);
}

std::vector<Decoded> Font::decode(std::string_view bytes) const {
    std::vector<Decoded> out;
    if (two_byte) {
        out.reserve(bytes.size() / 2 + 1);
        for_each_decoded(bytes, [&](const Decoded& d) { out.push_back(d); });
    } else {
        out.reserve(bytes.size());
        for (unsigned char b : bytes) out.push_back(decode_code(b, b == 32));
    }
    return out;
}

}  // namespace brevora::pdf
