/*
 * Tells by suffix alone, ignoring ASCII case, whether a path names a readable presentation.
 */
#include "formats/pptx/common.h"

#include "base/file_io.h"

namespace brevora::pptx {

bool is_pptx_ooxml(std::string_view path) {
    for (std::string_view ext : {".pptx", ".potx", ".potm", ".ppsx", ".ppsm"})
        if (ends_with_ci(path, ext)) return true;
    return false;
}

}  // namespace brevora::pptx
