/*
 * Leaves the path test to the format object, keeping the extension rule there.
 */
#include "formats/docx/path_check.h"

#include "formats/docx/docx.h"

namespace brevora::docx {

bool is_word_ooxml(std::string_view path) {
    return FORMAT.claims_path(path);
}

}  // namespace brevora::docx
