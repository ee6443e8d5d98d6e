// Page-rendering fallback for documents whose pages can be read neither as text nor as pictures:
// every page drawn at 150 dpi by the system's PDF engine library (poppler's GLib interface with
// cairo), loaded on first use by soname from the system library path. Optional: without it the
// renderer reports its failure. Calls are serialized; nothing is printed.
#pragma once

#include <string>
#include <utility>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::pdf::page_render {

// One PNG per page, named "page_{n}.png" from 1, in page order; a page whose 150-dpi raster would
// pass the picture pixel cap is drawn at the largest resolution within it. All or nothing: a
// failure is a Parse error "Failed to render PDF pages: {}".
Result<ImageList> render_pages(std::string_view pdf);

// Pixel size of a page of w x h points at 150 dpi, within the picture pixel cap and the
// rasterizer's largest side; at least 1 x 1.
std::pair<int, int> raster_size(double w, double h);

// Tests: load the engine from this soname instead of the system's (nullptr: the system's again).
// The next render loads it anew.
void set_engine_soname_for_testing(const char* soname);

}  // namespace brevora::pdf::page_render
