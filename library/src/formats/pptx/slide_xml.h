// The slide reader of the chunking modes: one slide or notes part streamed into a SlideContent.
//
// Shapes ("sp", top level or inside groups) give one line each, their paragraphs joined by "\n"
// and their runs joined as written (a line break reads as a space), so a word formatted in pieces
// stays one word; the first title placeholder with text ("title", "ctrTitle", "subTitle", or no
// type with idx 0) is the title. A field keeps the text it shows, but for a notes page's footer,
// slide-number and date fields (xml_walk::drops_field). Tables give one line, rows by "\n", cells
// by " | ". Chart and diagram references are collected by relationship id. Of an alternate-content
// block only the first Choice is read, and its Fallback only when that Choice added nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "formats/pptx/archive.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/slide_model.h"
#include "formats/pptx/xml_walk.h"
#include "codecs/xml_reader.h"

namespace brevora::pptx {

// The part's content (notes unset), or "XML parse error in slide: {}" with the reader's error.
Result<SlideContent> parse_slide_xml(ByteView bytes, xml_walk::PartKind kind = xml_walk::PartKind::Slide);

using NumberedSlides = std::vector<std::pair<uint64_t, SlideContent>>;

// Every slide of the list, in its order, with its notes (the slide's relationship part is read
// once). A slide part that is missing, unreadable or ill-formed fails the whole read with its
// message; a notes part that is only loses the notes.
Result<NumberedSlides> read_all_slides(Package& pkg, const SlideList& slides);

// A deck read whole: its slide total (slide parts, with or without text) and its slides.
struct Deck {
    uint64_t total_slides = 0;
    NumberedSlides slides;
};

// Texts, each with the number of the slide it comes from.
using SlideTexts = std::vector<std::pair<std::string, uint64_t>>;

// The (all_text, slide number) of every slide whose text is not empty, in deck order.
SlideTexts slide_units(const NumberedSlides& slides);

// A run of consecutive texts joined, with how many it holds and the slides of its first and last.
struct SlideRun {
    std::string text;
    uint64_t count = 0;
    uint64_t first_slide = 0, last_slide = 0;
};
// The texts in runs of `per_run` (the last run may be shorter), in order, joined by `separator`.
std::vector<SlideRun> slide_runs(const SlideTexts& texts, uint64_t per_run, std::string_view separator);

// open_pptx, collect_slide_names (none: `no_slides_message`) and read_all_slides.
Result<Deck> read_deck(ByteView bytes, std::string_view no_slides_message);

// The relationship id of a chart element: its first attribute named "id" (local name), unescaped
// and trimmed; none when that value is empty or does not unescape.
std::optional<std::string> chart_rel_id(const xml::Attributes& attributes);

// The same for a diagram's "relIds" element and its "dm" attribute.
std::optional<std::string> diagram_data_rid(const xml::Attributes& attributes);

}  // namespace brevora::pptx
