// Formulas written on one line, as a reader can follow them in plain text: "ax^2+bx+c=0",
// "x=(−b±√(b^2−4ac))/(2a)". Word equations (OMML) and MathML are read into a small element
// tree first; both dialects then give the same text for the same formula.
//
// Superscripts follow "^" and subscripts "_", in parentheses when they hold more than one
// character; a fraction is "(numerator)/(denominator)" by the same rule; a root is "√(…)", with its
// index before it ("∛(…)", "∜(…)", "(n)√(…)"). A script of one character is followed by a space when
// a letter or digit comes next ("∑_(i=1)^n x_i"), and an operator's name keeps no parentheses
// before its scripts ("lim_(n→∞)").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/xml_reader.h"

namespace brevora::text::math {

// One element of a formula: its local name, the text it holds directly, its children and the few
// attributes the writers read (OMML "val" of a property, MathML fence characters).
struct Element {
    std::string name;
    std::string text;
    std::string val;           // m:val / w:val (OMML properties)
    bool has_val = false;
    std::string open, close;   // MathML mfenced open/close
    std::string separators;    // MathML mfenced separators
    bool accent = false;       // MathML mover accent="true"
    std::vector<Element> children;
};

// Reads the element whose start event `start` the reader has just delivered, up to its end, into a
// tree; elements deeper than FORMULA_MAX_DEPTH, or past FORMULA_MAX_ELEMENTS, give only their
// text. False when the reader fails
// or ends before the element closes.
bool read_element(xml::Reader& reader, const xml::Event& start, Element& out);

// The linear text of an OMML element (m:oMath, m:oMathPara or any part of one).
std::string omml_text(const Element& e);
// The linear text of a MathML element (math or any part of one); annotations are not read.
std::string mathml_text(const Element& e);

}  // namespace brevora::text::math
