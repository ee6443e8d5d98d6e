/*
 * Draws the pages of a PDF held in memory into PNG pictures, using poppler and cairo loaded at run
 * time. The first render opens the libraries and fills a table of function pointers, kept in a
 * process-wide state that later renders reuse under the same lock. Each page is then measured,
 * given a pixel size within the caps, painted on a white cairo surface, copied out as packed RGB
 * and encoded. Failures come back as error results with a common prefix, while a shortage of
 * memory is thrown as std::bad_alloc instead.
 */
#include "formats/pdf/page/page_render.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>

#include "base/core_limits.h"
#include "runtime/failed_allocations.h"
#include "runtime/forks.h"
#include "codecs/png.h"

namespace brevora::pdf::page_render {

namespace {

constexpr const char* POPPLER_GLIB = "libpoppler-glib.so.8";
constexpr const char* G_OBJECT = "libgobject-2.0.so.0";
constexpr const char* G_LIB = "libglib-2.0.so.0";
constexpr const char* CAIRO = "libcairo.so.2";
constexpr double DPI = 150.0;
// cairo's image surfaces are at most this many pixels wide and high.
constexpr double MAX_SIDE = 32767.0;

// The C ABI of the few GLib, poppler and cairo calls used, declared here: the libraries are loaded
// at run time and their headers are not needed to build.
struct GError {
    uint32_t domain;
    int code;
    char* message;
};
enum { CAIRO_FORMAT_RGB24 = 1 };
enum { CAIRO_NO_MEMORY = 1 };  // CAIRO_STATUS_NO_MEMORY
using LogFunc = void (*)(const char*, int, const char*, void*);

// Library objects pass through as untyped pointers. Each signature has to match the C function
// bound to it in load(), because bind() casts the symbol to the field's type and nothing checks
// it.
struct Engine {
    void* (*document_new_from_data)(char*, int, const char*, GError**);
    int (*document_get_n_pages)(void*);
    void* (*document_get_page)(void*, int);
    void (*page_get_size)(void*, double*, double*);
    void (*page_render)(void*, void*);
    void (*object_unref)(void*);
    void (*error_free)(GError*);
    unsigned (*log_set_handler)(const char*, int, LogFunc, void*);
    void* (*image_surface_create)(int, int, int);
    int (*surface_status)(void*);
    void (*surface_flush)(void*);
    void (*surface_destroy)(void*);
    unsigned char* (*image_surface_get_data)(void*);
    int (*image_surface_get_stride)(void*);
    void* (*create)(void*);
    int (*status)(void*);
    void (*destroy)(void*);
    void (*scale)(void*, double, double);
    void (*set_source_rgb)(void*, double, double, double);
    void (*paint)(void*);
};

// The lock also guards the fields below. An empty engine means not loaded yet, so a load that
// failed is tried again at the next render.
struct State {
    std::mutex lock;  // poppler and cairo are called from one thread at a time
    const char* soname = POPPLER_GLIB;
    std::optional<Engine> engine;
    std::string load_error;
};

State& state() {
    static State s;
    // Held across fork, so a child never finds it taken by a render it does not have; a fork
    // waits for a render under way to end.
    static const bool held = runtime::forks::hold_across_fork(s.lock);
    (void)held;
    return s;
}

void quiet(const char*, int, const char*, void*) {}

// F is deduced from the field passed in, so the symbol takes that field's signature. On failure fn
// is left as it was and err names the symbol.
template <typename F>
bool bind(void* lib, const char* name, F& fn, std::string& err) {
    void* sym = dlsym(lib, name);
    if (!sym) {
        err = fmt::format("symbol {} not found", name);
        return false;
    }
    fn = reinterpret_cast<F>(sym);
    return true;
}

// Opens the libraries by soname only: the dynamic loader searches the system's paths.
std::optional<Engine> load(const char* soname, std::string& err) {
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a render. On
    // success the handle is never closed, since the pointers in Engine lead into the mapped
    // library.
    void* poppler = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!poppler) {
        const char* e = dlerror();
        err = e ? e : fmt::format("cannot load {}", soname);
        return std::nullopt;
    }
    void* gobject = dlopen(G_OBJECT, RTLD_NOW | RTLD_LOCAL);
    void* glib = dlopen(G_LIB, RTLD_NOW | RTLD_LOCAL);
    void* cairo = dlopen(CAIRO, RTLD_NOW | RTLD_LOCAL);
    if (!gobject || !glib || !cairo) {
        const char* e = dlerror();
        err = e ? e : "cannot load the GLib or cairo library";
        return std::nullopt;
    }
    Engine en{};
    // The chain stops at the first symbol that is missing, so err names that one.
    bool ok = bind(poppler, "poppler_document_new_from_data", en.document_new_from_data, err) &&
              bind(poppler, "poppler_document_get_n_pages", en.document_get_n_pages, err) &&
              bind(poppler, "poppler_document_get_page", en.document_get_page, err) &&
              bind(poppler, "poppler_page_get_size", en.page_get_size, err) &&
              bind(poppler, "poppler_page_render", en.page_render, err) &&
              bind(gobject, "g_object_unref", en.object_unref, err) &&
              bind(glib, "g_error_free", en.error_free, err) &&
              bind(glib, "g_log_set_handler", en.log_set_handler, err) &&
              bind(cairo, "cairo_image_surface_create", en.image_surface_create, err) &&
              bind(cairo, "cairo_surface_status", en.surface_status, err) &&
              bind(cairo, "cairo_surface_flush", en.surface_flush, err) &&
              bind(cairo, "cairo_surface_destroy", en.surface_destroy, err) &&
              bind(cairo, "cairo_image_surface_get_data", en.image_surface_get_data, err) &&
              bind(cairo, "cairo_image_surface_get_stride", en.image_surface_get_stride, err) &&
              bind(cairo, "cairo_create", en.create, err) && bind(cairo, "cairo_status", en.status, err) &&
              bind(cairo, "cairo_destroy", en.destroy, err) && bind(cairo, "cairo_scale", en.scale, err) &&
              bind(cairo, "cairo_set_source_rgb", en.set_source_rgb, err) &&
              bind(cairo, "cairo_paint", en.paint, err);
    if (!ok) return std::nullopt;
    // poppler reports damaged files through GLib's log under its own domain: say nothing.
    constexpr int ALL_LEVELS = 0xFF;  // G_LOG_LEVEL_MASK with the fatal and recursion flags
    en.log_set_handler("Poppler", ALL_LEVELS, &quiet, nullptr);
    return en;
}

}  // namespace

// Points become pixels at 150/72 per point: an A4-like page of 595 x 842 gives 1239.58 x 1754.17,
// rounded up to 1240 x 1755. A size that is zero, negative or not finite gives 1 x 1.
std::pair<int, int> raster_size(double w, double h) {
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return {1, 1};
    double s = DPI / 72.0;
    double pw = w * s, ph = h * s;
    const double cap = static_cast<double>(limits::PDF_PICTURE_PIXELS_MAX);
    double shrink = 1.0;
    // The factor applies to both sides, hence the square root: a page with four times the allowed
    // pixels is halved in width and height.
    if (pw * ph > cap) shrink = std::sqrt(cap / (pw * ph));
    shrink = std::min({shrink, MAX_SIDE / pw, MAX_SIDE / ph});
    // Rounded up at full size (a US-letter page is 1275 x 1650), down when shrunk to a cap.
    auto side = [&](double v) {
        // The 1e-6 absorbs floating-point noise, so a product a hair above 1275 does not become
        // 1276, nor one a hair below a whole number lose a pixel when shrunk.
        double px = shrink < 1.0 ? std::floor(v * shrink + 1e-6) : std::ceil(v - 1e-6);
        return static_cast<int>(std::clamp(px, 1.0, MAX_SIDE));
    };
    // Rounding up, or raising a very thin side to 1, can push the product back over the cap; the
    // loop then trims the longer side pixel by pixel.
    int x = side(pw), y = side(ph);
    while (uint64_t(x) * uint64_t(y) > limits::PDF_PICTURE_PIXELS_MAX) (x > y ? x : y) -= 1;
    return {x, y};
}

namespace {

// Drops one GObject reference on leaving the scope, early returns and exceptions included. The
// engine must outlive it.
struct Unref {
    const Engine& en;
    void* obj;
    ~Unref() {
        if (obj) en.object_unref(obj);
    }
};

Result<std::string> render_page(const Engine& en, void* page) {
    double w = 0, h = 0;
    en.page_get_size(page, &w, &h);
    auto [pw, ph] = raster_size(w, h);
    void* surface = en.image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    // cairo reports a failed creation through the surface's status, not a null pointer, so the
    // status is checked before drawing.
    if (const int made = en.surface_status(surface); made != 0) {
        en.surface_destroy(surface);
        if (made == CAIRO_NO_MEMORY) throw std::bad_alloc();
        return ChunkError{fmt::format("cannot make a {}x{} raster", pw, ph)};
    }
    void* cr = en.create(surface);
    // A new surface is all zeros, which is black in this format, and a page draws just its own
    // marks.
    en.set_source_rgb(cr, 1, 1, 1);  // white paper
    en.paint(cr);
    // Each axis has its own factor because the sides were rounded separately: 595 points on 1240
    // pixels scale by 2.0840, not 2.0833. The test avoids dividing by zero for a page that got the
    // 1 x 1 fallback.
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) en.scale(cr, pw / w, ph / h);
    en.page_render(page, cr);
    // A cairo context keeps its first error, so one check covers the calls above; it has to be
    // read before the context is destroyed.
    int status = en.status(cr);
    en.destroy(cr);
    // Pending drawing must reach the pixel memory before it is read directly.
    en.surface_flush(surface);
    std::string rgb;
    if (status == 0) {
        const unsigned char* data = en.image_surface_get_data(surface);
        const int stride = en.image_surface_get_stride(surface);
        rgb.resize(uint64_t(pw) * ph * 3);
        size_t k = 0;
        for (int y = 0; y < ph; ++y) {
            // The stride is in bytes and may include padding, so rows are found by it, not by pw *
            // 4. The offset is 64-bit because a tall, wide raster can pass the range of int.
            const auto* row = reinterpret_cast<const uint32_t*>(data + int64_t{y} * stride);
            for (int x = 0; x < pw; ++x) {
                const uint32_t px = row[x];  // native-endian xRGB
                // For example, 0x00FF8040 is written as the bytes FF, 80, 40; the top byte is
                // unused.
                rgb[k++] = static_cast<char>((px >> 16) & 0xFF);
                rgb[k++] = static_cast<char>((px >> 8) & 0xFF);
                rgb[k++] = static_cast<char>(px & 0xFF);
            }
        }
    }
    // The pixels are already copied, so the surface's memory is given back before the PNG is
    // built.
    en.surface_destroy(surface);
    if (status == CAIRO_NO_MEMORY) throw std::bad_alloc();
    if (status != 0) return ChunkError{fmt::format("cairo error {}", status)};
    auto png = png::encode(rgb, static_cast<uint32_t>(pw), static_cast<uint32_t>(ph), false, png::Effort::Fast);
    if (!png) return ChunkError{fmt::format("PNG encoding failed: {}", png.error().message)};
    return std::move(png).value();
}

ChunkError failed(std::string_view why) { return ChunkError{fmt::format("Failed to render PDF pages: {}", why)}; }

}  // namespace

void set_engine_soname_for_testing(const char* soname) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // The pointer is stored, not the text, so the caller's string must stay alive while it is in
    // use.
    s.soname = soname ? soname : POPPLER_GLIB;
    s.engine.reset();
    s.load_error.clear();
}

Result<ImageList> render_pages(std::string_view pdf) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.engine) {
        s.engine = load(s.soname, s.load_error);
        if (!s.engine && runtime::memory_is_short()) throw std::bad_alloc();  // no room to map the libraries
        if (!s.engine) return failed(s.load_error);
    }
    const Engine& en = *s.engine;
    // The length is passed to poppler as an int.
    if (pdf.size() > static_cast<size_t>(INT_MAX)) return failed("the file is too large for the renderer");
    // The engine allocates through the same operator new: its failures, which it reports as a
    // document or page it cannot read, are exhaustion.
    const uint64_t mark = runtime::failed_allocations();
    GError* error = nullptr;
    // The engine reads the caller's bytes in place for the life of the document.
    void* doc = en.document_new_from_data(const_cast<char*>(pdf.data()), static_cast<int>(pdf.size()), nullptr,
                                          &error);
    if (!doc) {
        // The message belongs to the GError, so it is copied before that is freed; freeing comes
        // before the exhaustion check, which may throw.
        std::string why = error && error->message ? error->message : "the document cannot be opened";
        if (error) en.error_free(error);
        runtime::throw_if_exhausted_since(mark);
        return failed(why);
    }
    // Declared before any page_ref, so the document is released after its pages.
    Unref doc_ref{en, doc};
    const int pages = en.document_get_n_pages(doc);
    ImageList out;
    for (int i = 0; i < pages; ++i) {
        // Page indexes start at 0 here, while messages and picture names count from 1.
        void* page = en.document_get_page(doc, i);
        if (!page) {
            runtime::throw_if_exhausted_since(mark);
            return failed(fmt::format("page {} cannot be read", i + 1));
        }
        Unref page_ref{en, page};
        auto png = render_page(en, page);
        if (!png) return failed(fmt::format("page {}: {}", i + 1, png.error().message));
        out.push_back(NamedImage{fmt::format("page_{}.png", i + 1), std::move(png).value()});
    }
    return out;
}

}  // namespace brevora::pdf::page_render
