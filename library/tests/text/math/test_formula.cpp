/*
 * Feeds small Word (OMML) and MathML fragments through the XML reader and compares the one-line
 * text that comes out with the text expected. The checks go through one helper, which walks to the
 * root's start tag, has the element tree built from there, and hands it to the converter of its
 * dialect. The expected strings pin down the notation: where parentheses, spaces and default
 * brackets appear. The last test turns to input that is too deep, too large, cut short or empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/core_limits.h"
#include "codecs/xml_reader.h"
#include "text/math/formula.h"

namespace brevora::text::math {
namespace {

enum class Dialect { Omml, MathMl };

// The formula of the document's root element, or "<unread>" when it does not read.
std::string linear(const std::string& xml, Dialect dialect) {
    xml::Reader reader(xml);
    xml::Event ev;
    // Once a start tag is met both paths return, so only the root is converted. Running out of
    // events first gives "<unread>", which cannot be mistaken for a formula whose text is empty.
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind != xml::EventKind::Start) continue;
        Element e;
        // The root's start event is already taken from the reader, so it is passed along with it.
        if (!read_element(reader, ev, e)) return "<unread>";
        return dialect == Dialect::Omml ? omml_text(e) : mathml_text(e);
    }
    return "<unread>";
}

// The text enters the markup unescaped, so a case must not pass a bare "<" or "&".
std::string r(const std::string& t) { return "<m:r><m:t>" + t + "</m:t></m:r>"; }
std::string e(const std::string& inner) { return "<m:e>" + inner + "</m:e>"; }

TEST(Formula, WordEquations) {
    struct Case {
        const char* name;
        std::string xml;
        const char* expected;
    };
    // Parentheses hold a part of several characters together: "2" stays bare in x^2, "ij" becomes
    // (ij). A base "ab" gets them too, but "max" marked upright, or "lim" in a limLow, stays bare
    // as a name. A space parts a script from a letter after it, as in x_i y_j, but not from a
    // sign, as in x_i+y.
    const Case cases[] = {
        {"superscript", "<m:oMath>" + r("a") + "<m:sSup>" + e(r("x")) + "<m:sup>" + r("2") + "</m:sup></m:sSup>" + r("+1") + "</m:oMath>",
         "ax^2+1"},
        {"long script in parentheses", "<m:oMath><m:sSub>" + e(r("a")) + "<m:sub>" + r("ij") + "</m:sub></m:sSub></m:oMath>", "a_(ij)"},
        {"fraction and root",
         "<m:oMath><m:f><m:num>" + r("1") + "</m:num><m:den><m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>" +
             e(r("x+1")) + "</m:rad></m:den></m:f></m:oMath>",
         "1/(√(x+1))"},
        {"cube root", "<m:oMath><m:rad><m:deg>" + r("3") + "</m:deg>" + e(r("y")) + "</m:rad></m:oMath>", "∛(y)"},
        {"delimiters", "<m:oMath><m:d><m:dPr><m:begChr m:val=\"[\"/><m:endChr m:val=\"]\"/></m:dPr>" + e(r("a")) + e(r("b")) +
             "</m:d></m:oMath>", "[a|b]"},
        {"sum", "<m:oMath><m:nary><m:naryPr><m:chr m:val=\"∑\"/></m:naryPr><m:sub>" + r("i=1") + "</m:sub><m:sup>" + r("n") +
             "</m:sup>" + e(r("i")) + "</m:nary></m:oMath>", "∑_(i=1)^n i"},
        {"bare scripts side by side", "<m:oMath><m:sSub>" + e(r("x")) + "<m:sub>" + r("i") + "</m:sub></m:sSub><m:sSub>" +
             e(r("y")) + "<m:sub>" + r("j") + "</m:sub></m:sSub></m:oMath>", "x_i y_j"},
        {"limit under an operator's name", "<m:oMath><m:limLow>" + e(r("lim")) + "<m:lim>" + r("n→∞") + "</m:lim></m:limLow>" +
             r("a") + "</m:oMath>", "lim_(n→∞)a"},
        {"upright name before its script", "<m:oMath><m:sSub><m:e><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>max</m:t></m:r></m:e>"
             "<m:sub>" + r("x") + "</m:sub></m:sSub></m:oMath>", "max_x"},
        {"letters before a script are a product", "<m:oMath><m:sSub>" + e(r("ab")) + "<m:sub>" + r("c") + "</m:sub></m:sSub></m:oMath>",
         "(ab)_c"},
        {"script before a sign", "<m:oMath><m:sSub>" + e(r("x")) + "<m:sub>" + r("i") + "</m:sub></m:sSub>" + r("+y") +
             "</m:oMath>", "x_i+y"},
        {"properties say nothing", "<m:oMath><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>=</m:t></m:r></m:oMath>", "="},
    };
    for (const Case& c : cases) EXPECT_EQ(linear(c.xml, Dialect::Omml), c.expected) << c.name;
}

TEST(Formula, MathMlReadsAsTheWordEquation) {
    const std::string quadratic =
        "<math><semantics><mrow><mi>x</mi><mo>=</mo><mfrac><mrow><mo>−</mo><mi>b</mi><mo>±</mo><msqrt><mrow><msup><mi>b</mi>"
        "<mn>2</mn></msup><mo>−</mo><mn>4</mn><mi>a</mi><mi>c</mi></mrow></msqrt></mrow><mrow><mn>2</mn><mi>a</mi></mrow></mfrac>"
        "</mrow><annotation encoding=\"TeX\">x=\\frac{-b}{2a}</annotation></semantics></math>";
    EXPECT_EQ(linear(quadratic, Dialect::MathMl), "x=(−b±√(b^2−4ac))/(2a)");
    // With no separator given, a comma goes between the items; m:d in the Word table falls back to
    // "|".
    EXPECT_EQ(linear("<math><mfenced open=\"[\" close=\"]\"><mi>a</mi><mi>b</mi></mfenced></math>", Dialect::MathMl), "[a,b]");
    EXPECT_EQ(linear("<math><mover accent=\"true\"><mi>v</mi><mo>→</mo></mover></math>", Dialect::MathMl), "v");
    // Degree 5 is written before the root sign, while degree 3 in the Word table gives the single
    // character ∛.
    EXPECT_EQ(linear("<math><mroot><mi>x</mi><mn>5</mn></mroot></math>", Dialect::MathMl), "5√(x)");
    EXPECT_EQ(linear("<math><mrow><munderover><mo>∑</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>"
                     "<msub><mi>x</mi><mi>i</mi></msub></mrow></math>", Dialect::MathMl),
              "∑_(i=1)^n x_i");
    EXPECT_EQ(linear("<math><munder><mo>lim</mo><mrow><mi>n</mi><mo>→</mo><mi>∞</mi></mrow></munder></math>", Dialect::MathMl),
              "lim_(n→∞)");
    EXPECT_EQ(linear("<math><munder><mi>ab</mi><mi>c</mi></munder></math>", Dialect::MathMl), "(ab)_c");
    // The parenthesis around "ab" already parts it from the script x, so no space is added.
    EXPECT_EQ(linear("<math><msub><mo>lim</mo><mi>x</mi></msub><msub><mi>ab</mi><mi>c</mi></msub></math>", Dialect::MathMl),
              "lim_x(ab)_c");
    // The accent mark may be flagged on the mover, as further up, or on its own mo; either way
    // only the base is left.
    EXPECT_EQ(linear("<math><mover><mi>x</mi><mo accent=\"true\">‾</mo></mover></math>", Dialect::MathMl), "x");
}

TEST(Formula, HostileInput) {
    // Nesting far past the cap reads as the text it holds, with no deep recursion.
    std::string deep;
    // At a hundred times the cap, one call per level would recurse far deeper than the cap allows.
    const size_t levels = limits::FORMULA_MAX_DEPTH * 100;
    for (size_t i = 0; i < levels; ++i) deep += "<mrow>";
    deep += "<mi>z</mi>";
    for (size_t i = 0; i < levels; ++i) deep += "</mrow>";
    EXPECT_EQ(linear("<math>" + deep + "</math>", Dialect::MathMl), "z");
    // Past the element cap, elements give their text alone: the tree stays small, no text is lost.
    std::string many = "<math>";
    for (size_t i = 0; i < limits::FORMULA_MAX_ELEMENTS + 10; ++i) many += "<mi>q</mi>";
    const std::string read = linear(many + "</math>", Dialect::MathMl);
    EXPECT_EQ(read, std::string(limits::FORMULA_MAX_ELEMENTS + 10, 'q'));
    // Cut short, or missing the parts a construct names: no crash, nothing invented.
    EXPECT_EQ(linear("<math><mfrac><mi>a</mi>", Dialect::MathMl), "<unread>");
    // Each empty construct keeps just its fixed signs: "/" for the fraction, nothing for the
    // script, "√()" for the root.
    EXPECT_EQ(linear("<math><mfrac/><msup/><mroot/></math>", Dialect::MathMl), "/√()");
    EXPECT_EQ(linear("<m:oMath><m:f/><m:sSup/><m:d/></m:oMath>", Dialect::Omml), "/()");
}

}  // namespace
}  // namespace brevora::text::math
