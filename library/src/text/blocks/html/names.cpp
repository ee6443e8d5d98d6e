/*
 * Turns tag names into one-byte ids and ids back into names, lengths, packed words and role flags.
 * One list of names is the source, and the compiler derives every table from it, so a name's
 * position in the list is its id throughout. A lookup pads the name with zeros to sixteen bytes,
 * the same form the packed words have, before handing it on.
 */
#include "text/blocks/html/names.h"

#include <array>
#include <bit>
#include <cstring>

namespace brevora::text::html::detail {

namespace {

constexpr uint32_t V = VOID | NEVER_PUSHED;

// Adding or moving an entry renumbers those after it: "area" is 0, "base" 1, "br" 2.
constexpr KnownName NAMES[] = {
    // void elements
    {"area", V}, {"base", V}, {"br", V | BREAKS_LOOSE}, {"col", V}, {"embed", V}, {"hr", V | BREAKS_LOOSE | CLOSES_P},
    {"img", V}, {"input", V}, {"link", V}, {"meta", V}, {"param", V}, {"source", V}, {"track", V}, {"wbr", V},
    // block elements
    {"h1", BLOCK | CLOSES_P}, {"h2", BLOCK | CLOSES_P}, {"h3", BLOCK | CLOSES_P}, {"h4", BLOCK | CLOSES_P},
    {"h5", BLOCK | CLOSES_P}, {"h6", BLOCK | CLOSES_P},
    {"p", BLOCK | PARAGRAPH | CLOSES_P}, {"dd", BLOCK | PARAGRAPH}, {"dt", BLOCK | PARAGRAPH},
    {"nav", BLOCK | PARAGRAPH | CLOSES_P}, {"label", BLOCK | PARAGRAPH}, {"aside", BLOCK | PARAGRAPH | CLOSES_P},
    {"legend", BLOCK | PARAGRAPH}, {"option", BLOCK | PARAGRAPH}, {"button", BLOCK | PARAGRAPH},
    {"summary", BLOCK | PARAGRAPH}, {"address", BLOCK | PARAGRAPH | CLOSES_P}, {"textarea", BLOCK | PARAGRAPH},
    {"blockquote", BLOCK | PARAGRAPH | CLOSES_P}, {"figcaption", BLOCK | PARAGRAPH | CLOSES_P},
    {"pre", BLOCK | CLOSES_P}, {"table", BLOCK | CLOSES_P}, {"ul", BLOCK | CLOSES_P}, {"ol", BLOCK | CLOSES_P},
    // skipped with their content
    {"head", SKIPPED}, {"script", SKIPPED}, {"style", SKIPPED}, {"svg", SKIPPED}, {"canvas", SKIPPED},
    {"noscript", SKIPPED},
    // line breaks in loose text (br and hr above)
    {"dl", BREAKS_LOOSE | CLOSES_P}, {"li", BREAKS_LOOSE}, {"tr", BREAKS_LOOSE}, {"td", BREAKS_LOOSE},
    {"th", BREAKS_LOOSE}, {"div", BREAKS_LOOSE | CLOSES_P}, {"main", BREAKS_LOOSE | CLOSES_P},
    {"form", BREAKS_LOOSE | CLOSES_P}, {"body", BREAKS_LOOSE}, {"header", BREAKS_LOOSE | CLOSES_P},
    {"footer", BREAKS_LOOSE | CLOSES_P}, {"figure", BREAKS_LOOSE | CLOSES_P}, {"dialog", BREAKS_LOOSE},
    {"center", BREAKS_LOOSE}, {"section", BREAKS_LOOSE | CLOSES_P}, {"article", BREAKS_LOOSE | CLOSES_P},
    {"details", BREAKS_LOOSE | CLOSES_P}, {"caption", BREAKS_LOOSE}, {"fieldset", BREAKS_LOOSE | CLOSES_P},
    // the remaining ends of an open p, and names asked for by other rules
    {"menu", CLOSES_P}, {"hgroup", CLOSES_P}, {"optgroup", 0}, {"colgroup", 0}, {"thead", 0}, {"tbody", 0}, {"tfoot", 0},
};
constexpr size_t COUNT = sizeof NAMES / sizeof NAMES[0];
// UNKNOWN_NAME also marks a free slot in the hash table, so no real id may equal it.
static_assert(COUNT < UNKNOWN_NAME);

// A longer name would be turned away by lookup_name before any table is consulted, and so never be
// found.
constexpr bool names_fit() {
    for (const KnownName& n : NAMES)
        if (n.name.size() > LONGEST_KNOWN_NAME) return false;
    return true;
}
static_assert(names_fit());

constexpr std::array<uint8_t, 256> make_lengths() {
    std::array<uint8_t, 256> t{};
    for (size_t i = 0; i < COUNT; ++i) t[i] = static_cast<uint8_t>(NAMES[i].name.size());
    return t;
}

// The bytes of each name in the order a load from memory puts them in a word.
constexpr std::array<std::array<uint64_t, 2>, 256> make_words() {
    std::array<std::array<uint64_t, 2>, 256> t{};
    for (size_t i = 0; i < COUNT; ++i) {
        for (size_t k = 0; k < NAMES[i].name.size(); ++k) {
            const size_t shift = std::endian::native == std::endian::little ? 8 * (k % 8) : 8 * (7 - k % 8);
            t[i][k / 8] |= static_cast<uint64_t>(static_cast<unsigned char>(NAMES[i].name[k])) << shift;
        }
    }
    return t;
}

constexpr std::array<uint8_t, NAME_SLOTS> make_table() {
    const auto words = make_words();
    std::array<uint8_t, NAME_SLOTS> t{};
    for (auto& v : t) v = UNKNOWN_NAME;
    for (size_t i = 0; i < COUNT; ++i) {
        size_t h = name_slot(words[i][0], words[i][1]);
        while (t[h] != UNKNOWN_NAME) h = (h + 1) % NAME_SLOTS;
        t[h] = static_cast<uint8_t>(i);
    }
    return t;
}
// At least one slot stays free, without which the probing above might never end.
static_assert(COUNT < NAME_SLOTS);

// Ids from COUNT up, UNKNOWN_NAME among them, keep no roles.
constexpr std::array<uint32_t, 256> make_roles() {
    std::array<uint32_t, 256> t{};
    for (size_t i = 0; i < COUNT; ++i) t[i] = NAMES[i].roles;
    return t;
}

}  // namespace

constinit const std::array<uint8_t, NAME_SLOTS> NAME_AT_SLOT = make_table();
constinit const std::array<uint8_t, 256> NAME_LENGTH = make_lengths();
constinit const std::array<std::array<uint64_t, 2>, 256> NAME_WORDS = make_words();
constinit const std::array<uint32_t, 256> NAME_ROLES = make_roles();

uint8_t lookup_name(std::string_view n) {
    // The length check must come before the copy, which would otherwise overrun the buffer.
    if (n.empty() || n.size() > LONGEST_KNOWN_NAME) return UNKNOWN_NAME;
    char padded[16] = {};
    std::memcpy(padded, n.data(), n.size());
    return lookup_padded_name(padded, n.size());
}

// An id past the list, such as UNKNOWN_NAME, gives an empty text rather than a read out of bounds.
std::string_view name_text(uint8_t id) { return id < COUNT ? NAMES[id].name : std::string_view(); }

}  // namespace brevora::text::html::detail
