// ToUnicode code maps: bfchar and bfrange sections read from a lenient token walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brevora::pdf::cmap {

using CodeMap = std::unordered_map<uint32_t, std::string>;

// Codes above the font code cap are dropped; at most the cap of insertions are made.
CodeMap parse(std::string_view data);

// Adds the UTF-16BE destination for `code` (U+0000 removed; nothing stored when empty).
void insert(CodeMap& map, uint32_t code, std::string_view utf16be);

}  // namespace brevora::pdf::cmap
