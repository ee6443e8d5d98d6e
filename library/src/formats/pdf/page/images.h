// Pictures: colour spaces, sample unpacking to 8-bit RGB, the Decode inversion test, PNG output,
// and the decoding of one image XObject (with its soft mask) into a picture file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/syntax/objects.h"
#include "base/result.h"

namespace brevora::pdf {

struct ColorSpace {
    // Separation and DeviceN samples are amounts of ink, shown as gray (255 - ink; DeviceN adds
    // up its colourants' tints).
    enum class Kind { Gray, Rgb, Cmyk, Indexed, Separation, DeviceN };
    Kind kind = Kind::Gray;
    unsigned components = 1;
    std::vector<std::array<uint8_t, 3>> palette;  // Indexed only, never empty

    static ColorSpace of(Kind k, unsigned n = 0);
    // A resolved colour-space object; fails with the colour-space texts.
    static Result<ColorSpace> from_object(const Obj& o);
    // One pixel's components (`components` bytes) to RGB.
    std::array<uint8_t, 3> to_rgb(const uint8_t* c) const;

private:
    static Result<ColorSpace> from_object(const Obj& o, size_t depth);
    static Result<ColorSpace> icc(const Obj& array);
    static Result<ColorSpace> indexed(const Obj& array, size_t depth);
};

namespace images {

// width * height * 3 bytes, rows from the top. Fails with "image is implausibly large" past the
// pixel cap and "image has no sample data" for empty samples; short data reads as zero samples.
Result<std::string> to_rgb(std::string_view samples, uint32_t width, uint32_t height, unsigned bits,
                           const ColorSpace& cs, bool invert);

// Decode (or D) as stored, an array whose first pair of numbers runs downwards.
bool decode_inverted(const Obj& dict);
// BitsPerComponent when it is an integer.
std::optional<int64_t> integer(const Obj& dict);
// "PNG encoding failed: {}" on failure.
Result<std::string> encode(std::string_view pixels, uint32_t width, uint32_t height, bool alpha);

// One image XObject as a picture file: JPEG or JPEG 2000 data as stored, else a PNG of its
// samples (with its soft mask as alpha when that is usable). Fails with the picture texts
// ("image has no extent", "image is implausibly large ({}x{})", ...), without the picture's name.
Result<std::string> picture(const Obj& stream);

}  // namespace images

}  // namespace brevora::pdf
