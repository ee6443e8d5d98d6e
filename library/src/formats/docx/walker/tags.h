// The element names of the main part that the walker acts on, told apart by length first so each
// event costs a comparison or two.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevora::docx::walker {

// Enumerators are spelled exactly like the local names they stand for, case included. Other covers
// whatever classify does not know, and the walker's start and end let it fall to their default. A
// new element needs an enumerator here, a line in classify and a case where the walker handles it.
enum class Tag : uint8_t { Other, AlternateContent, Choice, Fallback, altChunk, b, blip, br, cNvPr, cr, docPr, drawing, endnoteReference, footnoteReference, gridCol, gridSpan, hyperlink, i, ilvl, lastRenderedPageBreak, noBreakHyphen, numId, numPr, outlineLvl, p, pStyle, ptab, r, rPr, rt, sectPr, sym, t, tab, tbl, tblGrid, tblHeader, tc, tr, trPr, vMerge };

// Expects the name with its prefix already cut off, as the walker passes it: "w:p" given whole has
// three characters and would come back as Other. The namespace plays no part. Start and end events
// both pass through here, so an element opens and closes under the same tag.
inline Tag classify(std::string_view n) {
    // Each name must stand under the case of its exact length, since under another it could never
    // match: "gridSpan" has 8 characters.
    switch (n.size()) {
        case 1:
            if (n == "b") return Tag::b;
            if (n == "i") return Tag::i;
            if (n == "p") return Tag::p;
            if (n == "r") return Tag::r;
            if (n == "t") return Tag::t;
            return Tag::Other;
        case 2:
            if (n == "br") return Tag::br;
            if (n == "cr") return Tag::cr;
            if (n == "rt") return Tag::rt;
            if (n == "tc") return Tag::tc;
            if (n == "tr") return Tag::tr;
            return Tag::Other;
        case 3:
            if (n == "rPr") return Tag::rPr;
            if (n == "sym") return Tag::sym;
            if (n == "tab") return Tag::tab;
            if (n == "tbl") return Tag::tbl;
            return Tag::Other;
        case 4:
            if (n == "blip") return Tag::blip;
            if (n == "ilvl") return Tag::ilvl;
            if (n == "ptab") return Tag::ptab;
            if (n == "trPr") return Tag::trPr;
            return Tag::Other;
        case 5:
            if (n == "cNvPr") return Tag::cNvPr;
            if (n == "docPr") return Tag::docPr;
            if (n == "numId") return Tag::numId;
            if (n == "numPr") return Tag::numPr;
            // "oMath" also has five characters and ends here; the walker compares that name itself
            // before it acts on the tag.
            return Tag::Other;
        case 6:
            if (n == "Choice") return Tag::Choice;
            if (n == "pStyle") return Tag::pStyle;
            if (n == "sectPr") return Tag::sectPr;
            if (n == "vMerge") return Tag::vMerge;
            return Tag::Other;
        case 7:
            if (n == "drawing") return Tag::drawing;
            if (n == "gridCol") return Tag::gridCol;
            if (n == "tblGrid") return Tag::tblGrid;
            return Tag::Other;
        case 8:
            if (n == "Fallback") return Tag::Fallback;
            if (n == "altChunk") return Tag::altChunk;
            if (n == "gridSpan") return Tag::gridSpan;
            return Tag::Other;
        case 9:
            if (n == "hyperlink") return Tag::hyperlink;
            if (n == "tblHeader") return Tag::tblHeader;
            return Tag::Other;
        case 10:
            if (n == "outlineLvl") return Tag::outlineLvl;
            return Tag::Other;
        case 13:
            if (n == "noBreakHyphen") return Tag::noBreakHyphen;
            return Tag::Other;
        case 16:
            if (n == "AlternateContent") return Tag::AlternateContent;
            if (n == "endnoteReference") return Tag::endnoteReference;
            return Tag::Other;
        case 17:
            if (n == "footnoteReference") return Tag::footnoteReference;
            return Tag::Other;
        case 21:
            if (n == "lastRenderedPageBreak") return Tag::lastRenderedPageBreak;
            return Tag::Other;
        // Lengths without a known name, zero included. "tblPrChange" (11) lands here, and the
        // walker finds it by its suffix.
        default: return Tag::Other;
    }
}

}  // namespace brevora::docx::walker
