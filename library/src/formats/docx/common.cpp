/*
 * Recognises Word packages by path ending alone, ignoring case; the file is never opened.
 */
#include "formats/docx/common.h"

#include "base/file_io.h"

namespace brevora::docx {

bool is_word_ooxml(std::string_view path) {
    for (std::string_view ext : {".docx", ".docm", ".dotx", ".dotm"})
        if (ends_with_ci(path, ext)) return true;
    return false;
}

}  // namespace brevora::docx
