#include "formats/rtf/words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace brevora::rtf::words {

namespace {

struct Entry {
    std::string_view name;
    Word word;
};

// Sorted by name (the compile-time check below keeps it so when a word is added). Control words
// come every few bytes of a document, so a lookup goes straight to the names that share its first
// letter and compares only those.
constexpr Entry WORDS[] = {
    {"ansicpg", Word::AnsiCpg},
    {"b", Word::Bold},
    {"bin", Word::Bin},
    {"bullet", Word::Bullet},
    {"cell", Word::CellEnd},
    {"colorschememapping", Word::Destination},
    {"colortbl", Word::Destination},
    {"datastore", Word::Destination},
    {"emdash", Word::EmDash},
    {"endash", Word::EnDash},
    {"f", Word::Font},
    {"fldinst", Word::FldInst},
    {"fldrslt", Word::FldRslt},
    {"fonttbl", Word::Destination},
    {"footer", Word::Destination},
    {"footerf", Word::Destination},
    {"footerl", Word::Destination},
    {"footerr", Word::Destination},
    {"generator", Word::Destination},
    {"header", Word::Destination},
    {"headerf", Word::Destination},
    {"headerl", Word::Destination},
    {"headerr", Word::Destination},
    {"i", Word::Italic},
    {"info", Word::Info},
    {"intbl", Word::RowStart},
    {"latentstyles", Word::Destination},
    {"ldblquote", Word::LDblQuote},
    {"line", Word::LineBreak},
    {"listoverridetable", Word::Destination},
    {"listtable", Word::Destination},
    {"listtext", Word::ListText},
    {"lquote", Word::LQuote},
    {"mmath", Word::Destination},
    {"nestcell", Word::CellEnd},
    {"nestrow", Word::RowEnd},
    {"nonshppict", Word::Destination},
    {"object", Word::Destination},
    {"page", Word::Break},
    {"par", Word::Break},
    {"pard", Word::Pard},
    {"pict", Word::Destination},
    {"plain", Word::Plain},
    {"rdblquote", Word::RDblQuote},
    {"revtbl", Word::Destination},
    {"row", Word::RowEnd},
    {"rquote", Word::RQuote},
    {"rsidtbl", Word::Destination},
    {"s", Word::Style},
    {"sect", Word::Break},
    {"softline", Word::LineBreak},
    {"stylesheet", Word::Destination},
    {"tab", Word::Tab},
    {"themedata", Word::Destination},
    {"trowd", Word::RowStart},
    {"u", Word::U},
    {"uc", Word::Uc},
    {"ud", Word::Ud},
    {"upr", Word::Upr},
    {"xmlnstbl", Word::Destination},
};

static_assert(std::is_sorted(std::begin(WORDS), std::end(WORDS),
                             [](const Entry& a, const Entry& b) { return a.name < b.name; }));

struct Range {
    uint8_t begin = 0, end = 0;
};

// For each letter a..z, the run of WORDS whose names start with it.
constexpr std::array<Range, 26> BY_LETTER = [] {
    std::array<Range, 26> r{};
    for (size_t i = 0; i < std::size(WORDS); ++i) {
        Range& letter = r[static_cast<size_t>(WORDS[i].name[0] - 'a')];
        if (letter.begin == letter.end) letter.begin = static_cast<uint8_t>(i);
        letter.end = static_cast<uint8_t>(i + 1);
    }
    return r;
}();

}  // namespace

Word classify(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return Word::Unknown;
    const Range r = BY_LETTER[static_cast<size_t>(name[0] - 'a')];
    for (size_t i = r.begin; i < r.end; ++i)
        if (WORDS[i].name == name) return WORDS[i].word;
    return Word::Unknown;
}

}  // namespace brevora::rtf::words
