#include "formats/rtf/words.h"

namespace brevora::rtf::words {

// Dispatch on the first letter, then compare: control words come every few bytes of a document,
// so this stays off the hash path.
Word classify(std::string_view name) {
    if (name.empty()) return Word::Unknown;
    switch (name[0]) {
        case 'a':
            if (name == "ansicpg") return Word::AnsiCpg;
            return Word::Unknown;
        case 'b':
            if (name == "b") return Word::Bold;
            if (name == "bin") return Word::Bin;
            if (name == "bullet") return Word::Bullet;
            return Word::Unknown;
        case 'c':
            if (name == "cell") return Word::CellEnd;
            if (name == "colorschememapping") return Word::Destination;
            if (name == "colortbl") return Word::Destination;
            return Word::Unknown;
        case 'd':
            if (name == "datastore") return Word::Destination;
            return Word::Unknown;
        case 'e':
            if (name == "emdash") return Word::EmDash;
            if (name == "endash") return Word::EnDash;
            return Word::Unknown;
        case 'f':
            if (name == "f") return Word::Font;
            if (name == "fldinst") return Word::FldInst;
            if (name == "fldrslt") return Word::FldRslt;
            if (name == "fonttbl") return Word::Destination;
            if (name == "footer") return Word::Destination;
            if (name == "footerf") return Word::Destination;
            if (name == "footerl") return Word::Destination;
            if (name == "footerr") return Word::Destination;
            return Word::Unknown;
        case 'g':
            if (name == "generator") return Word::Destination;
            return Word::Unknown;
        case 'h':
            if (name == "header") return Word::Destination;
            if (name == "headerf") return Word::Destination;
            if (name == "headerl") return Word::Destination;
            if (name == "headerr") return Word::Destination;
            return Word::Unknown;
        case 'i':
            if (name == "i") return Word::Italic;
            if (name == "info") return Word::Info;
            if (name == "intbl") return Word::RowStart;
            return Word::Unknown;
        case 'l':
            if (name == "latentstyles") return Word::Destination;
            if (name == "ldblquote") return Word::LDblQuote;
            if (name == "line") return Word::LineBreak;
            if (name == "listoverridetable") return Word::Destination;
            if (name == "listtable") return Word::Destination;
            if (name == "listtext") return Word::ListText;
            if (name == "lquote") return Word::LQuote;
            return Word::Unknown;
        case 'm':
            if (name == "mmath") return Word::Destination;
            return Word::Unknown;
        case 'n':
            if (name == "nestcell") return Word::CellEnd;
            if (name == "nestrow") return Word::RowEnd;
            if (name == "nonshppict") return Word::Destination;
            return Word::Unknown;
        case 'o':
            if (name == "object") return Word::Destination;
            return Word::Unknown;
        case 'p':
            if (name == "page") return Word::Break;
            if (name == "par") return Word::Break;
            if (name == "pard") return Word::Pard;
            if (name == "pict") return Word::Destination;
            if (name == "plain") return Word::Plain;
            return Word::Unknown;
        case 'r':
            if (name == "rdblquote") return Word::RDblQuote;
            if (name == "revtbl") return Word::Destination;
            if (name == "row") return Word::RowEnd;
            if (name == "rquote") return Word::RQuote;
            if (name == "rsidtbl") return Word::Destination;
            return Word::Unknown;
        case 's':
            if (name == "s") return Word::Style;
            if (name == "sect") return Word::Break;
            if (name == "softline") return Word::LineBreak;
            if (name == "stylesheet") return Word::Destination;
            return Word::Unknown;
        case 't':
            if (name == "tab") return Word::Tab;
            if (name == "themedata") return Word::Destination;
            if (name == "trowd") return Word::RowStart;
            return Word::Unknown;
        case 'u':
            if (name == "u") return Word::U;
            if (name == "uc") return Word::Uc;
            if (name == "ud") return Word::Ud;
            if (name == "upr") return Word::Upr;
            return Word::Unknown;
        case 'x':
            if (name == "xmlnstbl") return Word::Destination;
            return Word::Unknown;
        default:
            return Word::Unknown;
    }
}

}  // namespace brevora::rtf::words
