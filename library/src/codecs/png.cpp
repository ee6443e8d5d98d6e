/*
 * Turns raw 8-bit RGB or RGBA rows into a complete PNG held in a string, using libspng. Dimensions
 * and buffer length are checked first; then options, header and pixels go to one context in that
 * order, each step skipped once `rc` is nonzero, so the first error is the one reported. Running
 * out of memory leaves as std::bad_alloc, an encoder error as an EncodeError.
 */
#include "codecs/png.h"

#include <spng.h>

#include <new>
#include <cstdlib>
#include <memory>

namespace brevora::png {

Expected<std::string, EncodeError> encode(std::string_view pixels, uint32_t width, uint32_t height, bool alpha,
                                          Effort effort) {
    const uint64_t channels = alpha ? 4 : 3;
    if (width == 0 || height == 0) return EncodeError{"image has a zero dimension"};
    if (uint64_t{width} * height * channels != pixels.size()) return EncodeError{"pixel data does not match the size"};
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) throw std::bad_alloc();
    // The encoder's own buffer; taken out below.
    int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (!rc && effort == Effort::Fast) {
        // One fixed row filter spares the per-row trial of all five; level 1 deflates flat pages well.
        rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
        if (!rc) rc = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    }
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    if (!rc) rc = spng_set_ihdr(ctx.get(), &ihdr);
    // SPNG_FMT_PNG takes the pixels in the layout the header declares, and the finalize flag
    // writes the closing chunk.
    if (!rc)
        rc = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (rc == SPNG_EMEM) throw std::bad_alloc();  // exhaustion, not a picture that cannot be made
    if (rc) return EncodeError{spng_strerror(rc)};
    size_t size = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &size, &err);
    if (!buf && err == SPNG_EMEM) throw std::bad_alloc();
    if (!buf) return EncodeError{spng_strerror(err)};
    std::string out(static_cast<const char*>(buf), size);
    // The buffer now belongs to the caller and came from malloc.
    std::free(buf);
    return out;
}

}  // namespace brevora::png
