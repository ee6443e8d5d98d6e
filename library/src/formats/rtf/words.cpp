#include "formats/rtf/words.h"

#include <unordered_map>

namespace brevora::rtf::words {

namespace {

const std::unordered_map<std::string_view, Word>& table() {
    static const std::unordered_map<std::string_view, Word> words = {
        {"par", Word::Break},
        {"line", Word::Break},
        {"page", Word::Break},
        {"sect", Word::Break},
        {"softline", Word::Break},
        {"b", Word::Bold},
        {"i", Word::Italic},
        {"plain", Word::Plain},
        {"f", Word::Font},
        {"ansicpg", Word::AnsiCpg},
        {"uc", Word::Uc},
        {"u", Word::U},
        {"upr", Word::Upr},
        {"ud", Word::Ud},
        {"info", Word::Info},
        {"listtext", Word::ListText},
        {"fldinst", Word::FldInst},
        {"fldrslt", Word::FldRslt},
        {"s", Word::Style},
        {"pard", Word::Pard},
        {"tab", Word::Tab},
        {"bullet", Word::Bullet},
        {"lquote", Word::LQuote},
        {"rquote", Word::RQuote},
        {"ldblquote", Word::LDblQuote},
        {"rdblquote", Word::RDblQuote},
        {"emdash", Word::EmDash},
        {"endash", Word::EnDash},
        {"trowd", Word::RowStart},
        {"intbl", Word::RowStart},
        {"cell", Word::CellEnd},
        {"nestcell", Word::CellEnd},
        {"row", Word::RowEnd},
        {"nestrow", Word::RowEnd},
        {"bin", Word::Bin},
        {"pict", Word::Destination},
        {"object", Word::Destination},
        {"header", Word::Destination},
        {"headerf", Word::Destination},
        {"headerl", Word::Destination},
        {"headerr", Word::Destination},
        {"footer", Word::Destination},
        {"footerf", Word::Destination},
        {"footerl", Word::Destination},
        {"footerr", Word::Destination},
        {"fonttbl", Word::Destination},
        {"colortbl", Word::Destination},
        {"stylesheet", Word::Destination},
        {"listtable", Word::Destination},
        {"listoverridetable", Word::Destination},
        {"revtbl", Word::Destination},
        {"rsidtbl", Word::Destination},
        {"xmlnstbl", Word::Destination},
        {"datastore", Word::Destination},
        {"generator", Word::Destination},
        {"themedata", Word::Destination},
        {"nonshppict", Word::Destination},
        {"latentstyles", Word::Destination},
        {"colorschememapping", Word::Destination},
        {"mmath", Word::Destination},
    };
    return words;
}

// No word of the table is longer; longer names are looked up no further.
constexpr size_t LONGEST_NAME = 18;

}  // namespace

Word classify(std::string_view name) {
    if (name.size() > LONGEST_NAME) return Word::Unknown;
    const auto& words = table();
    auto it = words.find(name);
    return it == words.end() ? Word::Unknown : it->second;
}

}  // namespace brevora::rtf::words
