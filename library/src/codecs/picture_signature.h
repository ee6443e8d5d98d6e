// Recognising picture files by their first bytes, for readers that take files a document names.
#pragma once

#include <string_view>

namespace brevora {

// True when `bytes` begin with the signature of a picture format the readers name: PNG, JPEG,
// GIF (87a or 89a), WebP (a RIFF container of form "WEBP"), BMP ("BM" with a known header size at
// offset 14) or TIFF (either byte order). The extension a file carries plays no part.
bool has_picture_signature(std::string_view bytes);

}  // namespace brevora
