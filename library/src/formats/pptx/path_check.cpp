/*
 * Asks the format's own entry, so the accepted extensions are listed once.
 */
#include "formats/pptx/path_check.h"

#include "formats/pptx/pptx.h"

namespace brevora::pptx {

bool is_pptx_ooxml(std::string_view path) {
    return FORMAT.claims_path(path);
}

}  // namespace brevora::pptx
