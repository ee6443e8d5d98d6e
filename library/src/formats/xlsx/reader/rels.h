// Package relationships of the OOXML and binary OOXML workbook readers.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace brevora::xlsx::reader {

struct Relationship {
    std::string target;  // package path
    std::string type;
};

using Relationships = std::map<std::string, Relationship, std::less<>>;

// A package path from a relationship target of a part in folder `base` ("xl"): an absolute
// target from the root; "." and ".." segments resolved, never above the root.
std::string resolve_target(std::string_view base, std::string_view target);

// The relationships of a .rels part by id (the first of a repeated id wins). A damaged part keeps
// what it listed before the damage.
void parse_rels(std::string_view text, std::string_view base, Relationships& out);

bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace brevora::xlsx::reader
