// The control words the extractor acts on; every other name is ignored.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevora::rtf::words {

enum class Word : uint8_t {
    Unknown,
    Break,       // \par \page \sect: the paragraph ends
    LineBreak,   // \line \softline: a new line inside the paragraph
    Bold,
    Italic,
    Plain,
    Font,
    AnsiCpg,
    Uc,
    U,
    Upr,
    Ud,
    Info,
    ListText,
    FldInst,
    FldRslt,
    Style,       // \s
    Pard,
    Tab,
    Bullet,
    LQuote,
    RQuote,
    LDblQuote,
    RDblQuote,
    EmDash,
    EnDash,
    RowStart,    // \trowd \intbl
    CellEnd,     // \cell \nestcell
    RowEnd,      // \row \nestrow
    Destination, // groups whose text is never output (\pict, \header, \fonttbl, ...)
    Bin,
};

Word classify(std::string_view name);

}  // namespace brevora::rtf::words
