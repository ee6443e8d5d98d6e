// Part names of an Open Packaging Conventions package: folders, relationship parts, targets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevora::opc {

// The part name up to its last "/" (empty when it has none).
std::string_view part_directory(std::string_view part);

// Whether a part name starts or ends with `affix`, ASCII case ignored as in every part name.
bool part_name_starts_with(std::string_view part, std::string_view affix);
bool part_name_ends_with(std::string_view part, std::string_view affix);

// "{D}/_rels/{F}.rels" for the part D/F.
std::string rels_part_name(std::string_view part);

// The "/"-separated segments of `path` pushed onto `kept` as written, empty ones included.
void push_segments(std::vector<std::string_view>& kept, std::string_view path);

// The segments of `path` applied to `kept`: empty and "." segments skipped, ".." dropping the last
// kept segment (never more than there are).
void apply_segments(std::vector<std::string_view>& kept, std::string_view path);

// The segments joined by "/".
std::string join_segments(const std::vector<std::string_view>& kept);

// Resolves a relationship target against the source part's directory: "." and empty segments
// are skipped, ".." drops a kept segment. A target starting with "/" starts from the package root.
std::string resolve_relative_path(std::string_view base_dir, std::string_view target);

}  // namespace brevora::opc
