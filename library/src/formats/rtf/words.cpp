#include "formats/rtf/words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

namespace brevora::rtf::words {

namespace {

struct Entry {
    std::string_view name;
    Word word;
};

// Sorted by name (the compile-time check below keeps it so when a word is added). Control words
// come every few bytes of a document, so a lookup goes straight to the names that share its first
// letter and length and compares only those.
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
    {"pn", Word::Destination},      // an older list's numbering settings, no text
    {"pntext", Word::ListText},     // an older list's item marker, as \listtext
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

// The longest name in WORDS; a longer control word is none of them.
constexpr size_t MAX_NAME = [] {
    size_t m = 0;
    for (const Entry& e : WORDS) m = std::max(m, e.name.size());
    return m;
}();

// The indexes of WORDS ordered by first letter, then length: the names a lookup can match sit side
// by side, found through BUCKETS.
struct Index {
    std::array<uint8_t, std::size(WORDS)> order{};
    // For each first letter a..z and length 0..MAX_NAME, the run of `order` that has them.
    std::array<std::array<std::pair<uint8_t, uint8_t>, MAX_NAME + 1>, 26> buckets{};
};

constexpr Index INDEX = [] {
    Index x;
    for (size_t i = 0; i < std::size(WORDS); ++i) x.order[i] = static_cast<uint8_t>(i);
    auto key = [](uint8_t i) { return std::pair(WORDS[i].name[0], WORDS[i].name.size()); };
    std::sort(x.order.begin(), x.order.end(), [&](uint8_t a, uint8_t b) { return key(a) < key(b); });
    for (size_t k = 0; k < x.order.size(); ++k) {
        const std::string_view n = WORDS[x.order[k]].name;
        auto& run = x.buckets[static_cast<size_t>(n[0] - 'a')][n.size()];
        if (run.first == run.second) run.first = static_cast<uint8_t>(k);
        run.second = static_cast<uint8_t>(k + 1);
    }
    return x;
}();

}  // namespace

Word classify(std::string_view name) {
    if (name.empty() || name.size() > MAX_NAME || name[0] < 'a' || name[0] > 'z') return Word::Unknown;
    const auto [begin, end] = INDEX.buckets[static_cast<size_t>(name[0] - 'a')][name.size()];
    for (size_t k = begin; k < end; ++k) {
        const Entry& e = WORDS[INDEX.order[k]];
        // Same first letter and length: the rest decides, byte by byte (names are a few bytes).
        size_t i = 1;
        while (i < name.size() && e.name[i] == name[i]) ++i;
        if (i == name.size()) return e.word;
    }
    return Word::Unknown;
}

}  // namespace brevora::rtf::words
