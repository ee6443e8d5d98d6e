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

// The hash the lookup uses, fed one lower-case character at a time: a reader that lowers a name as
// it copies it hashes it in the same pass, and looks it up with that hash.
inline constexpr uint32_t NAME_HASH_SEED = 2166136261u;
constexpr uint32_t name_hash_step(uint32_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 16777619u; }
uint8_t lookup_name(std::string_view lower_name, uint32_t hash);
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
// zeros up to its 16th byte, `hash` their hash. A tag reader looks its names up so, inline: a
// name is compared as two words.
inline uint8_t lookup_padded_name(const char* lower, size_t length, uint32_t hash) {
    uint64_t w0, w1;
    std::memcpy(&w0, lower, 8);
    std::memcpy(&w1, lower + 8, 8);
    // The table is never full: every probe sequence ends at an empty slot.
    for (size_t h = hash % NAME_SLOTS;; h = (h + 1) % NAME_SLOTS) {
        const uint8_t id = NAME_AT_SLOT[h];
        if (id == UNKNOWN_NAME || (NAME_LENGTH[id] == length && NAME_WORDS[id][0] == w0 && NAME_WORDS[id][1] == w1)) return id;
    }
}

}  // namespace brevora::text::html::detail
