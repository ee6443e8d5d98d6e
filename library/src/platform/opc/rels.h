// Package relationships of the OOXML and binary OOXML workbook readers.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// A sheet as a workbook part lists it.
struct SheetRef {
    std::string name;
    std::string rel_id;
};

// The part of the first sheet of that name; nothing, with `why` (no reader prefix), when the
// sheet or its relationship is missing.
const std::string* sheet_part(const std::vector<SheetRef>& sheets, const Relationships& rels, std::string_view name,
                              std::string& why);

bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace brevora::xlsx::reader
