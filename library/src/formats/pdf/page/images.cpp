#include "formats/pdf/page/images.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/core_limits.h"
#include "formats/pdf/syntax/filters.h"
#include "codecs/png.h"

namespace brevora::pdf {

namespace {


// DeviceN names at most 32 colourants; one pixel's components fit a fixed scratch buffer.
constexpr unsigned MAX_COMPONENTS = 32;
// Indices are 8-bit (16-bit ones are read by their high byte): later palette entries are unused.
constexpr size_t MAX_PALETTE_ENTRIES = 256;

ChunkError unreadable() { return ChunkError{"unreadable colour space"}; }
ChunkError unsupported(std::string_view name) { return ChunkError{fmt::format("unsupported colour space /{}", name)}; }

}  // namespace

ColorSpace ColorSpace::of(Kind k, unsigned n) {
    ColorSpace cs;
    cs.kind = k;
    switch (k) {
        case Kind::Rgb: cs.components = 3; break;
        case Kind::Cmyk: cs.components = 4; break;
        case Kind::DeviceN: cs.components = n; break;
        default: cs.components = 1;
    }
    return cs;
}

Result<ColorSpace> ColorSpace::from_object(const Obj& o) { return from_object(o, 0); }

Result<ColorSpace> ColorSpace::from_object(const Obj& o, size_t depth) {
    // Indexed bases (and the references leading to them) may point back at themselves.
    if (depth > limits::PDF_COLOR_SPACE_DEPTH_MAX) return unreadable();
    if (auto n = name_of(o)) {
        if (*n == "DeviceGray" || *n == "CalGray" || *n == "G") return of(Kind::Gray);
        if (*n == "DeviceRGB" || *n == "CalRGB" || *n == "RGB" || *n == "Lab") return of(Kind::Rgb);
        if (*n == "DeviceCMYK" || *n == "CMYK") return of(Kind::Cmyk);
        return unsupported(*n);
    }
    if (!is_array(o) || array_size(o) == 0) return unreadable();
    std::string first = name_of(array_item_stored(o, 0)).value_or("");
    if (first == "DeviceGray" || first == "CalGray") return of(Kind::Gray);
    if (first == "DeviceRGB" || first == "CalRGB" || first == "Lab") return of(Kind::Rgb);
    if (first == "DeviceCMYK") return of(Kind::Cmyk);
    if (first == "Separation") return of(Kind::Separation);
    if (first == "DeviceN") {
        auto names = array_item(o, 1);
        int n = names && is_array(*names) ? array_size(*names) : 0;
        if (n < 1 || n > static_cast<int>(MAX_COMPONENTS)) return unreadable();
        return of(Kind::DeviceN, static_cast<unsigned>(n));
    }
    if (first == "ICCBased") return icc(o);
    if (first == "Indexed" || first == "I") return indexed(o, depth);
    return unsupported(first);
}

Result<ColorSpace> ColorSpace::icc(const Obj& array) {
    auto profile = array_item(array, 1);
    if (!profile || !is_stream(*profile)) return of(Kind::Rgb);
    auto n = integer(get_stored(*profile, "N"));
    if (!n) return of(Kind::Rgb);
    if (*n == 1) return of(Kind::Gray);
    if (*n == 4) return of(Kind::Cmyk);
    // Two components, or more than four, cannot be read as three without garbling every row.
    if (*n == 2 || *n > 4) return unsupported("ICCBased");
    return of(Kind::Rgb);
}

Result<ColorSpace> ColorSpace::indexed(const Obj& array, size_t depth) {
    int size = array_size(array);
    if (size < 2) return ChunkError{"indexed colour space has no base"};
    auto base_obj = array_item(array, 1);
    if (!base_obj) return unreadable();
    auto base = from_object(*base_obj, depth + 1);
    if (!base) return std::move(base).error();
    if (size < 4) return ChunkError{"indexed colour space has no palette"};
    auto lookup_obj = array_item(array, 3);
    std::string lookup;
    if (auto s = lookup_obj ? string_bytes(lookup_obj) : std::nullopt) {
        lookup = std::move(*s);
    } else if (lookup_obj && is_stream(*lookup_obj)) {
        filters::Output out = filters::decode(*lookup_obj);
        if (out.error) return ChunkError{std::move(*out.error)};
        lookup = std::move(out.bytes);
    } else {
        return ChunkError{"indexed colour space has no palette"};
    }
    const unsigned n = base->components;
    size_t entries = std::min(lookup.size() / n, MAX_PALETTE_ENTRIES);
    if (entries == 0) return ChunkError{"indexed colour space has an empty palette"};
    ColorSpace cs = of(Kind::Indexed);
    cs.palette.reserve(entries);
    for (size_t i = 0; i < entries; ++i)
        cs.palette.push_back(base->to_rgb(reinterpret_cast<const uint8_t*>(lookup.data()) + i * n));
    return cs;
}

std::array<uint8_t, 3> ColorSpace::to_rgb(const uint8_t* c) const {
    auto gray = [](unsigned v) { return std::array<uint8_t, 3>{uint8_t(v), uint8_t(v), uint8_t(v)}; };
    switch (kind) {
        case Kind::Gray: return gray(c[0]);
        case Kind::Rgb: return {c[0], c[1], c[2]};
        case Kind::Cmyk: {
            unsigned k = 255u - c[3];
            return {uint8_t((255u - c[0]) * k / 255), uint8_t((255u - c[1]) * k / 255),
                    uint8_t((255u - c[2]) * k / 255)};
        }
        case Kind::Indexed: return c[0] < palette.size() ? palette[c[0]] : std::array<uint8_t, 3>{0, 0, 0};
        case Kind::Separation: return gray(255u - c[0]);
        case Kind::DeviceN: {
            unsigned sum = 0;
            for (unsigned i = 0; i < components; ++i) sum += c[i];
            return gray(255u - std::min(255u, sum));
        }
    }
    return {0, 0, 0};
}

namespace images {

namespace {

// Reads sample k (0-based within a row) of `bits` bits, most significant bit first; bytes past the
// end of the data read as 0. Returns the 8-bit value: samples below 8 bits scaled to 0..255
// (unless `raw`, for palette indices), wider ones by their high 8 bits.
struct SampleReader {
    const uint8_t* data;
    uint64_t size;
    unsigned bits;
    bool raw;

    uint8_t byte_at(uint64_t i) const { return i < size ? data[i] : 0; }

    uint8_t read(uint64_t row_start, uint64_t k) const {
        if (bits == 8) return byte_at(row_start + k);
        if (bits == 16) return byte_at(row_start + 2 * k);
        uint64_t bit = k * bits;
        uint64_t at = row_start + bit / 8;
        unsigned off = static_cast<unsigned>(bit % 8);
        // A window of 24 bits holds any sample of up to 16 bits at any offset.
        uint32_t window = (uint32_t{byte_at(at)} << 16) | (uint32_t{byte_at(at + 1)} << 8) | byte_at(at + 2);
        uint32_t v = (window >> (24 - off - bits)) & ((1u << bits) - 1);
        if (bits > 8) return static_cast<uint8_t>(v >> (bits - 8));
        if (raw) return static_cast<uint8_t>(v);
        return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
    }
};

// An image's size in pixels and bits per sample.
struct SampleGrid {
    uint32_t width;
    uint32_t height;
    unsigned bits;
};

// The bytes of one row of samples, each of `bits` (1 to 16) and `components` to a pixel.
uint64_t row_length(uint32_t width, unsigned bits, unsigned components) {
    return (uint64_t{std::clamp(bits, 1u, 16u)} * width * components + 7) / 8;
}

// The rows of `grid` an image is made with, from `bytes` bytes of samples of `components` per
// pixel: all it declares while its data holds half of them at least (the rows it lacks then read as
// zeros, as a stream cut a little short is read), else only those its data begins, not padded out
// (a few bytes declaring a hundred million pixels).
uint32_t rows_held(uint64_t bytes, SampleGrid grid, unsigned components) {
    const uint64_t row_len = row_length(grid.width, grid.bits, components);
    if (row_len == 0) return grid.height;
    const uint64_t held = std::min<uint64_t>(grid.height, (bytes + row_len - 1) / row_len);
    return 2 * held >= grid.height ? grid.height : static_cast<uint32_t>(held);
}

// Samples to `channels` bytes per pixel: 3 (RGB) or 1 (the first byte of RGB, for masks).
Result<std::string> unpack(std::string_view samples, SampleGrid grid, const ColorSpace& cs, bool invert,
                           unsigned channels) {
    const uint32_t width = grid.width, height = grid.height;
    unsigned bits = grid.bits;
    if (uint64_t{width} * height > limits::PDF_PICTURE_PIXELS_MAX) return ChunkError{"image is implausibly large"};
    bits = std::clamp(bits, 1u, 16u);
    const unsigned n = cs.components;
    const uint64_t row_len = row_length(width, bits, n);
    if (samples.empty() && row_len * height != 0) return ChunkError{"image has no sample data"};
    SampleReader reader{reinterpret_cast<const uint8_t*>(samples.data()), samples.size(), bits,
                        cs.kind == ColorSpace::Kind::Indexed};
    std::string out(uint64_t{width} * height * channels, '\0');
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    std::array<uint8_t, MAX_COMPONENTS> comp{};
    for (uint64_t y = 0; y < height; ++y) {
        const uint64_t row_start = y * row_len;
        for (uint64_t x = 0; x < width; ++x) {
            for (unsigned j = 0; j < n; ++j) comp[j] = reader.read(row_start, x * n + j);
            std::array<uint8_t, 3> rgb = cs.to_rgb(comp.data());
            for (unsigned c = 0; c < channels; ++c) *dst++ = invert ? uint8_t(255 - rgb[c]) : rgb[c];
        }
    }
    return out;
}

uint32_t dimension(const Obj& dict, std::string_view key) {
    int64_t v = pdf::integer(get(dict, key)).value_or(0);
    return static_cast<uint32_t>(std::max<int64_t>(v, 0));
}

unsigned bits_of(const Obj& dict) {
    return static_cast<unsigned>(std::clamp<int64_t>(integer(dict).value_or(8), 1, 16));
}

// The soft mask as one alpha byte per picture pixel, scaled by nearest pixel; none when the mask
// cannot be used (it is then dropped without a word).
std::optional<std::string> alpha_plane(const Obj& image, uint32_t width, uint32_t height, uint32_t rows) {
    auto mask = get(image, "SMask");
    if (!mask || !is_stream(*mask)) return std::nullopt;
    filters::Output data = filters::decode(*mask);
    if (data.error || data.codec != filters::Codec::Plain) return std::nullopt;
    auto mw64 = pdf::integer(get(*mask, "Width")), mh64 = pdf::integer(get(*mask, "Height"));
    if (!mw64 || !mh64) return std::nullopt;
    const uint32_t mw = static_cast<uint32_t>(*mw64), mh = static_cast<uint32_t>(*mh64);
    if (mw == 0 || mh == 0) return std::nullopt;
    // The mask's rows as its data holds them; those it lacks leave their pixels clear, as zeros do.
    const SampleGrid grid{mw, mh, bits_of(*mask)};
    const uint32_t held = rows_held(data.bytes.size(), grid, 1);
    if (held == 0) return std::nullopt;
    auto gray = unpack(data.bytes, SampleGrid{mw, held, grid.bits}, ColorSpace::of(ColorSpace::Kind::Gray),
                       decode_inverted(*mask), 1);
    if (!gray) return std::nullopt;
    // `rows` of the picture's `height` are made: the mask is scaled to the whole.
    std::string alpha(uint64_t{width} * rows, '\0');
    size_t k = 0;
    for (uint64_t r = 0; r < rows; ++r) {
        const uint64_t my = std::min<uint64_t>(r * mh / height, mh - 1);
        if (my >= held) {
            k += width;
            continue;
        }
        for (uint64_t c = 0; c < width; ++c) {
            const uint64_t mx = std::min<uint64_t>(c * mw / width, mw - 1);
            alpha[k++] = (*gray)[my * mw + mx];
        }
    }
    return alpha;
}

}  // namespace

Result<std::string> to_rgb(std::string_view samples, uint32_t width, uint32_t height, unsigned bits,
                           const ColorSpace& cs, bool invert) {
    return unpack(samples, SampleGrid{width, height, bits}, cs, invert, 3);
}

bool decode_inverted(const Obj& dict) {
    auto d = get_stored(dict, "Decode");
    if (!d && !get(dict, "Decode")) d = get_stored(dict, "D");
    if (!d || !is_array(*d) || array_size(*d) < 2) return false;
    auto lo = array_item(*d, 0), hi = array_item(*d, 1);
    auto a = number(lo), b = number(hi);
    return a && b && *b < *a;
}

std::optional<int64_t> integer(const Obj& dict) { return pdf::integer(get(dict, "BitsPerComponent")); }

Result<std::string> encode(std::string_view pixels, uint32_t width, uint32_t height, bool alpha) {
    auto png = png::encode(pixels, width, height, alpha);
    if (!png) return ChunkError{fmt::format("PNG encoding failed: {}", png.error().message)};
    return std::move(png).value();
}

Result<std::string> picture(const Obj& stream) {
    if (!is_stream(stream)) {
        return ChunkError{fmt::format("image object unreadable: expected a stream, found {}", type_name(stream))};
    }
    filters::Output data = filters::decode(stream);
    if (data.error) return ChunkError{std::move(*data.error)};
    switch (data.codec) {
        case filters::Codec::Jpeg:
        case filters::Codec::Jpx: return std::move(data.bytes);
        case filters::Codec::UnsupportedFilter:
            return ChunkError{fmt::format("{} images are not decoded", data.unsupported)};
        case filters::Codec::Plain: break;
    }
    const uint32_t width = dimension(stream, "Width"), height = dimension(stream, "Height");
    if (width == 0 || height == 0) return ChunkError{"image has no extent"};
    if (uint64_t{width} * height > limits::PDF_PICTURE_PIXELS_MAX)
        return ChunkError{fmt::format("image is implausibly large ({}x{})", width, height)};
    ColorSpace cs;
    unsigned bits = 1;
    const bool image_mask = boolean(get_stored(stream, "ImageMask")).value_or(false);
    if (image_mask) {
        cs = ColorSpace::of(ColorSpace::Kind::Gray);
    } else {
        bits = bits_of(stream);
        auto cs_obj = get(stream, "ColorSpace");
        if (!cs_obj && !get_stored(stream, "ColorSpace")) cs_obj = get(stream, "CS");
        if (!cs_obj) return ChunkError{"image declares no colour space"};
        auto parsed = ColorSpace::from_object(*cs_obj);
        if (!parsed) return std::move(parsed).error();
        cs = std::move(parsed).value();
    }
    // A stream far too short for the picture gives the rows it holds.
    const uint32_t rows =
        data.bytes.empty() ? height : rows_held(data.bytes.size(), SampleGrid{width, height, bits}, cs.components);
    auto rgb = to_rgb(data.bytes, width, rows, bits, cs, decode_inverted(stream));
    if (!rgb) return std::move(rgb).error();
    data.bytes = std::string();  // the samples are no longer needed
    if (auto alpha = alpha_plane(stream, width, height, rows)) {
        // RGB grows into RGBA in place, from the last pixel back, so only one picture buffer lives.
        std::string& px = *rgb;
        const uint64_t pixels = uint64_t{width} * rows;
        px.resize(pixels * 4);
        for (uint64_t i = pixels; i-- > 0;) {
            px[i * 4 + 3] = (*alpha)[i];
            px[i * 4 + 2] = px[i * 3 + 2];
            px[i * 4 + 1] = px[i * 3 + 1];
            px[i * 4 + 0] = px[i * 3 + 0];
        }
        return encode(px, width, rows, true);
    }
    return encode(*rgb, width, rows, false);
}

}  // namespace images

}  // namespace brevora::pdf
