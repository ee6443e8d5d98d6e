// Spine pages drawn in SVG: the HTML reader passes over an <svg> element whole, which leaves a
// fixed-layout page, whose every line is an SVG <text>, without a word. These helpers give such a
// page its text back, and tell a picture listed in the spine from a document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevora::epub::svg_text {

// The page with a paragraph ("<p>...</p>") per SVG <text> element written after the <svg> element
// holding it (at the end of the page when that element is never closed), in document order; none
// when no <svg> element holds a <text>. A paragraph's text is the element's character data as
// written (markup escapes kept), <tspan> and <textPath> content included, its white space
// collapsed to single spaces; a <tspan> placed on its own (an "x" or "y" attribute: a new line or
// column) is set off from the text before it by a space.
std::optional<std::string> with_svg_text(std::string_view page);

// Whether a spine entry is a raster picture rather than a document: its declared media type is an
// image other than SVG, or its bytes begin as a JPEG, PNG, GIF, WebP or TIFF file.
bool is_raster_picture(std::string_view media_type, std::string_view bytes);

}  // namespace brevora::epub::svg_text
