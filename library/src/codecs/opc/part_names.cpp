/*
 * Splits, compares and builds part names purely as text, without looking into a package. Paths are
 * cut into segments, changed on a list used as a stack, and joined again. The lists hold views
 * into the paths, so those strings must outlive them.
 */
#include "codecs/opc/part_names.h"

#include <fmt/format.h>

#include <vector>

#include "base/ascii.h"

namespace brevora::opc {

std::string_view part_directory(std::string_view part) {
    size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

namespace {

// Both views must have the same length: only the size of `a` bounds the loop. The callers cut the
// part name to the affix's length first.
bool same_folded(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

bool part_name_starts_with(std::string_view part, std::string_view affix) {
    return part.size() >= affix.size() && same_folded(part.substr(0, affix.size()), affix);
}

bool part_name_ends_with(std::string_view part, std::string_view affix) {
    return part.size() >= affix.size() && same_folded(part.substr(part.size() - affix.size()), affix);
}

std::string rels_part_name(std::string_view part) {
    size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return fmt::format("{}/_rels/{}.rels", "", part);
    // "xl/workbook.xml" becomes "xl/_rels/workbook.xml.rels".
    return fmt::format("{}/_rels/{}.rels", part.substr(0, slash), part.substr(slash + 1));
}

namespace {

// Calls `each` for every "/"-separated segment of the path, empty ones included.
template <typename F>
void for_each_segment(std::string_view path, F&& each) {
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        // "a//b" yields "a", an empty segment and "b"; an empty path yields one empty segment.
        each(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return;
        start = slash + 1;
    }
}

}  // namespace

void push_segments(std::vector<std::string_view>& kept, std::string_view path) {
    for_each_segment(path, [&](std::string_view seg) { kept.push_back(seg); });
}

void apply_segments(std::vector<std::string_view>& kept, std::string_view path) {
    for_each_segment(path, [&](std::string_view seg) {
        if (seg == "..") {
            // A ".." with nothing left to drop is ignored, so a path cannot climb above the root.
            if (!kept.empty()) kept.pop_back();
        } else if (!seg.empty() && seg != ".") {
            kept.push_back(seg);
        }
    });
}

std::string join_segments(const std::vector<std::string_view>& kept) {
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out.push_back('/');
        out.append(kept[i]);
    }
    return out;
}

std::string resolve_relative_path(std::string_view base_dir, std::string_view target) {
    std::vector<std::string_view> kept;
    // A root target names a part from the package root, not from the source's directory.
    if (!target.starts_with('/')) push_segments(kept, base_dir);
    apply_segments(kept, target);
    return join_segments(kept);
}

}  // namespace brevora::opc
