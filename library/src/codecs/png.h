// PNG encoding of 8-bit RGB or RGBA pixels (libspng, default compression and filtering).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace brevora::png {

struct EncodeError {
    std::string message;  // the encoder's own text
};

// Default: the encoder's default compression and filtering. Fast: a lighter deflate for large
// rasters made on the fly (rendered pages): one row filter and deflate level 1.
enum class Effort { Default, Fast };

// `pixels` holds rows top to bottom, 3 (RGB) or 4 (RGBA) bytes per pixel, exactly
// width * height * channels bytes; anything else fails without reading past the buffer.
Expected<std::string, EncodeError> encode(std::string_view pixels, uint32_t width, uint32_t height, bool alpha,
                                          Effort effort = Effort::Default);

}  // namespace brevora::png
