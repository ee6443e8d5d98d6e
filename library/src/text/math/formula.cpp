#include "text/math/formula.h"

#include <cctype>
#include <utility>

#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "codecs/unicode.h"

namespace brevora::text::math {

namespace {

void take_attributes(const xml::Event& ev, Element& e) {
    for (const xml::Attribute& a : ev.attributes()) {
        if (!a.ok()) continue;
        const std::string_view name = xml::local_name(a.name);
        std::string value = encoding::decode_predefined(a.value);
        if (name == "val") {
            e.val = std::move(value);
            e.has_val = true;
        } else if (name == "open") {
            e.open = std::move(value);
        } else if (name == "close") {
            e.close = std::move(value);
        } else if (name == "separators") {
            e.separators = std::move(value);
        } else if (name == "accent") {
            e.accent = value == "true";
        }
    }
}

size_t code_points(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// True when the text is one parenthesised group: its first "(" closes at its last character.
bool wrapped(std::string_view s) {
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
    size_t depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '(') ++depth;
        else if (s[i] == ')' && depth > 0 && --depth == 0) return i + 1 == s.size();
    }
    return false;
}

// A script, index, numerator or denominator: parenthesised when it holds more than one character.
std::string group(std::string s) {
    if (code_points(s) <= 1 || wrapped(s)) return s;
    return "(" + s + ")";
}

std::string root(const std::string& index, std::string body) {
    body = wrapped(body) ? body : "(" + body + ")";
    if (index.empty() || index == "2") return "√" + body;
    if (index == "3") return "∛" + body;
    if (index == "4") return "∜" + body;
    return group(index) + "√" + body;
}

// True for an operator's name ("lim", "max", "log"): written bare under its limit, as "lim_(n→∞)",
// where a product of letters would need parentheses.
bool operator_name(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string scripts(std::string base, const std::string& sub, const std::string& sup, bool name = false) {
    std::string out = code_points(base) <= 1 || (name && operator_name(base)) ? std::move(base) : group(std::move(base));
    if (!sub.empty()) out += "_" + group(sub);
    if (!sup.empty()) out += "^" + group(sup);
    return out;
}

// Appends `next` to `out`, with a space where a script written bare (one character, as in "^n")
// would otherwise run into a letter or digit after it: "∑_(i=1)^n x_i", not "^nx_i", which
// reads as the superscript "nx".
void append(std::string& out, std::string_view next) {
    if (!next.empty() && out.size() >= 2) {
        size_t last = out.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(out[last]) & 0xC0) == 0x80) --last;
        const unsigned char first = static_cast<unsigned char>(next.front());
        const bool word = first < 0x80 && std::isalnum(first);
        if (last > 0 && (out[last - 1] == '^' || out[last - 1] == '_') && word) out += ' ';
    }
    out += next;
}

std::string joined(std::string head, std::string_view next) {
    append(head, next);
    return head;
}

const Element* child(const Element& e, std::string_view name) {
    for (const Element& c : e.children)
        if (c.name == name) return &c;
    return nullptr;
}

// ---- Word equations ----

std::string omml(const Element& e);

std::string omml_of(const Element& e, std::string_view name) {
    const Element* c = child(e, name);
    return c ? omml(*c) : std::string();
}

// A property's value: the "val" of `prop` inside the `props` child; `fallback` when not given.
std::string omml_prop(const Element& e, std::string_view props, std::string_view prop, std::string_view fallback) {
    const Element* p = child(e, props);
    const Element* v = p ? child(*p, prop) : nullptr;
    return v && v->has_val ? v->val : std::string(fallback);
}

std::string omml_joined(const Element& e, std::string_view name, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const Element& c : e.children) {
        if (c.name != name) continue;
        if (!first) out += separator;
        out += omml(c);
        first = false;
    }
    return out;
}

// True when every run under `e` is set upright (m:sty "p"), as an operator's name ("lim", "max") is
// and a product of variables is not.
bool omml_upright(const Element& e) {
    bool runs = false;
    bool upright = true;
    const auto walk = [&](const auto& self, const Element& x) -> void {
        if (x.name == "r") {
            runs = true;
            upright = upright && omml_prop(x, "rPr", "sty", "") == "p";
            return;
        }
        for (const Element& c : x.children) self(self, c);
    };
    walk(walk, e);
    return runs && upright;
}

// A script's base: an upright operator name keeps no parentheses ("lim_(n→∞)").
bool omml_named(const Element& e) {
    const Element* base = child(e, "e");
    return base && omml_upright(*base);
}

std::string omml(const Element& e) {
    const std::string_view n = e.name;
    if (n.ends_with("Pr")) return {};  // properties: how it looks, not what it says
    if (n == "f") return group(omml_of(e, "num")) + "/" + group(omml_of(e, "den"));
    if (n == "sSup") return scripts(omml_of(e, "e"), {}, omml_of(e, "sup"), omml_named(e));
    if (n == "sSub") return scripts(omml_of(e, "e"), omml_of(e, "sub"), {}, omml_named(e));
    if (n == "sSubSup") return scripts(omml_of(e, "e"), omml_of(e, "sub"), omml_of(e, "sup"), omml_named(e));
    if (n == "sPre") return joined(scripts({}, omml_of(e, "sub"), omml_of(e, "sup")), omml_of(e, "e"));
    if (n == "rad") return root(omml_of(e, "deg"), omml_of(e, "e"));
    if (n == "d") {
        return omml_prop(e, "dPr", "begChr", "(") + omml_joined(e, "e", omml_prop(e, "dPr", "sepChr", "|")) +
               omml_prop(e, "dPr", "endChr", ")");
    }
    if (n == "nary") {
        return joined(scripts(omml_prop(e, "naryPr", "chr", "∫"), omml_of(e, "sub"), omml_of(e, "sup")),
                      omml_of(e, "e"));
    }
    if (n == "func") return omml_of(e, "fName") + " " + omml_of(e, "e");
    if (n == "limLow") return scripts(omml_of(e, "e"), omml_of(e, "lim"), {}, true);
    if (n == "limUpp") return scripts(omml_of(e, "e"), {}, omml_of(e, "lim"), true);
    if (n == "acc" || n == "bar" || n == "box" || n == "borderBox" || n == "groupChr" || n == "phant")
        return omml_of(e, "e");
    if (n == "eqArr") return omml_joined(e, "e", "; ");
    if (n == "m") {
        std::string out = "[";
        bool first = true;
        for (const Element& row : e.children) {
            if (row.name != "mr") continue;
            if (!first) out += "; ";
            out += omml_joined(row, "e", ", ");
            first = false;
        }
        return out + "]";
    }
    if (n == "oMathPara") return omml_joined(e, "oMath", " ");
    // Text is only in runs' text elements; elsewhere it is the blanks of the layout.
    std::string out = n == "t" ? e.text : std::string();
    for (const Element& c : e.children) append(out, omml(c));
    return out;
}

// ---- MathML ----

std::string mathml(const Element& e);

std::string mathml_at(const Element& e, size_t i) {
    return i < e.children.size() ? mathml(e.children[i]) : std::string();
}

std::string mathml_row(const Element& e) {
    std::string out(unicode::trim(e.text));
    for (const Element& c : e.children) append(out, mathml(c));
    return out;
}

std::string mathml(const Element& e) {
    const std::string_view n = e.name;
    if (n == "annotation" || n == "annotation-xml" || n == "mphantom") return {};
    if (n == "semantics") return mathml_at(e, 0);
    if (n == "mspace") return " ";
    // An operator's name (an mo base: "lim", "max") stays bare before its scripts, as in a Word equation.
    const bool name = !e.children.empty() && e.children[0].name == "mo";
    if (n == "msup") return scripts(mathml_at(e, 0), {}, mathml_at(e, 1), name);
    if (n == "msub") return scripts(mathml_at(e, 0), mathml_at(e, 1), {}, name);
    if (n == "msubsup") return scripts(mathml_at(e, 0), mathml_at(e, 1), mathml_at(e, 2), name);
    if (n == "munder") return scripts(mathml_at(e, 0), mathml_at(e, 1), {}, name);
    // An accent is marked on the mover or on its over-script (an mo accent="true", as pandoc writes a bar).
    const bool accent = e.accent || (e.children.size() > 1 && e.children[1].name == "mo" && e.children[1].accent);
    if (n == "mover") return accent ? mathml_at(e, 0) : scripts(mathml_at(e, 0), {}, mathml_at(e, 1), name);
    if (n == "munderover") return scripts(mathml_at(e, 0), mathml_at(e, 1), mathml_at(e, 2), name);
    if (n == "mfrac") return group(mathml_at(e, 0)) + "/" + group(mathml_at(e, 1));
    if (n == "msqrt") return root({}, mathml_row(e));
    if (n == "mroot") return root(mathml_at(e, 1), mathml_at(e, 0));
    if (n == "mfenced") {
        const std::string separator = e.separators.empty() ? "," : e.separators.substr(0, 1);
        std::string out = e.open.empty() ? "(" : e.open;
        for (size_t i = 0; i < e.children.size(); ++i) out += (i ? separator : "") + mathml(e.children[i]);
        return out + (e.close.empty() ? ")" : e.close);
    }
    if (n == "mtable" || n == "mtr") {
        std::string out = n == "mtable" ? "[" : "";
        for (size_t i = 0; i < e.children.size(); ++i) out += (i ? (n == "mtable" ? "; " : ", ") : "") + mathml(e.children[i]);
        return n == "mtable" ? out + "]" : out;
    }
    return mathml_row(e);
}

}  // namespace

bool read_element(xml::Reader& reader, const xml::Event& start, Element& out) {
    std::vector<Element> open;
    open.emplace_back();
    open.back().name = std::string(xml::local_name(start.name));
    take_attributes(start, open.back());
    size_t passed = 0;  // open elements below the deepest one kept
    size_t kept = 1;
    xml::Event ev;
    while (reader.next(ev)) {
        switch (ev.kind) {
            case xml::EventKind::Start:
            case xml::EventKind::Empty: {
                if (passed > 0 || open.size() >= limits::FORMULA_MAX_DEPTH || kept >= limits::FORMULA_MAX_ELEMENTS) {
                    passed += ev.kind == xml::EventKind::Start;
                    break;
                }
                ++kept;
                Element e;
                e.name = std::string(xml::local_name(ev.name));
                take_attributes(ev, e);
                if (ev.kind == xml::EventKind::Empty) open.back().children.push_back(std::move(e));
                else open.push_back(std::move(e));
                break;
            }
            case xml::EventKind::End: {
                if (passed > 0) {
                    --passed;
                    break;
                }
                Element done = std::move(open.back());
                open.pop_back();
                if (open.empty()) {
                    out = std::move(done);
                    return true;
                }
                open.back().children.push_back(std::move(done));
                break;
            }
            case xml::EventKind::Text: open.back().text += encoding::decode_predefined(ev.content); break;
            case xml::EventKind::CData: open.back().text.append(ev.content); break;
            case xml::EventKind::Reference: open.back().text += encoding::resolve_entity(ev.name); break;
            case xml::EventKind::Eof: return false;
            default: break;
        }
    }
    return false;
}

std::string omml_text(const Element& e) { return omml(e); }

std::string mathml_text(const Element& e) { return mathml(e); }

}  // namespace brevora::text::math
