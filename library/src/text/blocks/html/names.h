// Internal to the HTML reader: the element names it knows, each with its roles, looked up once per
// tag so that the scanners test roles with a bit test instead of string comparisons.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brevora::text::html::detail {

enum NameRole : uint32_t {
    VOID = 1u << 0,          // a void element
    NEVER_PUSHED = 1u << 1,  // never opened by the implied-end search
    BREAKS_LOOSE = 1u << 2,  // breaks the line in loose text
    SKIPPED = 1u << 3,       // skipped with its content
    CLOSES_P = 1u << 4,      // a start tag of it ends an open p
    BLOCK = 1u << 5,         // a block element (see block_kind)
    PARAGRAPH = 1u << 6,     // a block element of kind Paragraph
};

struct KnownName {
    std::string_view name;
    uint32_t roles;
};

// The id of a known (lower-case) name, or UNKNOWN_NAME.
inline constexpr uint8_t UNKNOWN_NAME = 0xFF;
// No known name is longer.
inline constexpr size_t LONGEST_KNOWN_NAME = 10;
uint8_t lookup_name(std::string_view lower_name);

// The hash the look-up uses, of a name's first sixteen bytes as two words, zero-padded, as memcpy
// loads them: a reader that lowers a name as it copies it hashes it once, not a character at a time.
// The top byte of a product depends on every byte of the words.
constexpr size_t name_slot(uint64_t w0, uint64_t w1) {
    return static_cast<size_t>(((w0 + w1 * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull) >> 56);
}
std::string_view name_text(uint8_t id);

// The tables of the look-up below, made from the list of names: the id at each slot of the hash
// table (UNKNOWN_NAME where empty), and each id's length, name as two words (zero-padded to 16
// bytes, as memcpy loads them) and roles (none for UNKNOWN_NAME).
inline constexpr size_t NAME_SLOTS = 256;
extern const std::array<uint8_t, NAME_SLOTS> NAME_AT_SLOT;
extern const std::array<uint8_t, 256> NAME_LENGTH;
extern const std::array<std::array<uint64_t, 2>, 256> NAME_WORDS;
extern const std::array<uint32_t, 256> NAME_ROLES;

inline uint32_t name_roles(uint8_t id) { return NAME_ROLES[id]; }

// The id of the name in `lower`: `length` lower-case characters, at most LONGEST_KNOWN_NAME, then
// zeros up to its 16th byte. A tag reader looks its names up so, inline: a name is compared as two
// words.
inline uint8_t lookup_padded_name(const char* lower, size_t length) {
    uint64_t w0, w1;
    std::memcpy(&w0, lower, 8);
    std::memcpy(&w1, lower + 8, 8);
    static_assert(NAME_SLOTS == 256);
    // The table is never full: every probe sequence ends at an empty slot.
    for (size_t h = name_slot(w0, w1);; h = (h + 1) % NAME_SLOTS) {
        const uint8_t id = NAME_AT_SLOT[h];
        if (id == UNKNOWN_NAME || (NAME_LENGTH[id] == length && NAME_WORDS[id][0] == w0 && NAME_WORDS[id][1] == w1)) return id;
    }
}

}  // namespace brevora::text::html::detail
