// The named sections of a presentation (the section list extension of ppt/presentation.xml).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pptx/archive.h"
#include "formats/pptx/path_check.h"

namespace brevora::pptx {

struct NamedSection {
    std::string name;
    std::vector<uint64_t> positions;  // 1-based positions in the main slide id list
};

// Sections in document order, each with the positions of its slides in the main slide id list
// (ids missing from it dropped, sections left empty dropped). Broken XML keeps the sections
// recorded before the error. The failure of reading ppt/presentation.xml is returned.
Result<std::vector<NamedSection>> parse_presentation_sections(Package& pkg);

}  // namespace brevora::pptx
