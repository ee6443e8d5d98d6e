// The file-name test of every Word path entry point.
#pragma once

#include <string_view>

namespace brevora::docx {

// The path, ASCII-lower-cased, ends in ".docx", ".docm", ".dotx" or ".dotm".
bool is_word_ooxml(std::string_view path);

}  // namespace brevora::docx
