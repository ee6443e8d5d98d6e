/*
 * Works on slash-separated part names purely as text, without opening a package. The folder cut
 * from a part's name can serve as the base against which that part's relative targets are
 * resolved.
 */
#include "platform/opc/part_names.h"

#include <fmt/format.h>

#include <vector>

namespace brevora::opc {

std::string_view part_directory(std::string_view part) {
    size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a name without a slash gets a leading one,
// "a.xml" giving "/_rels/a.xml.rels".
std::string rels_part_name(std::string_view part) {
    size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return fmt::format("{}/_rels/{}.rels", "", part);
    return fmt::format("{}/_rels/{}.rels", part.substr(0, slash), part.substr(slash + 1));
}

// Base "xl/worksheets" with target "../media/a.png" gives "xl/media/a.png".
std::string resolve_relative_path(std::string_view base_dir, std::string_view target) {
    std::vector<std::string_view> kept;
    // A root target names a part from the package root, not from the source's directory.
    if (!target.starts_with('/')) {
        size_t start = 0;
        while (true) {
            size_t slash = base_dir.find('/', start);
            // Base segments are kept as they stand, even empty ones: an empty base adds one empty
            // segment, so "a.xml" resolves to "/a.xml".
            kept.push_back(base_dir.substr(start, slash == std::string_view::npos ? slash : slash - start));
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        std::string_view seg =
            target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg == "..") {
            // A ".." with nothing left to remove is dropped.
            if (!kept.empty()) kept.pop_back();
        } else if (!seg.empty() && seg != ".") {
            kept.push_back(seg);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out.push_back('/');
        out.append(kept[i]);
    }
    return out;
}

}  // namespace brevora::opc
