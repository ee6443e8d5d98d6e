// Internal to the HTML reader: the element names it knows, each with its roles, looked up once per
// tag so that the scanners test roles with a bit test instead of string comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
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
uint32_t name_roles(uint8_t id);
std::string_view name_text(uint8_t id);

}  // namespace brevora::text::html::detail
