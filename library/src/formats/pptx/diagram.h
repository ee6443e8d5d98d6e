// Diagrams: a slide's diagram data parts found through its relationships, and the paragraph texts
// of their points (presentation points left out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"

namespace brevora::pptx::diagram {

// The data parts the ids name through the slide's relationship text (entries mentioning
// "diagramData"), in id order, without repeats.
std::vector<std::string> resolve_diagram_parts(std::string_view rels_text, std::string_view slide_part,
                                               const std::vector<std::string>& ids);

// One text per non-empty paragraph of the data part's points, runs joined without a separator.
// An XML error keeps the texts found before it.
std::vector<std::string> parse_diagram_xml(ByteView bytes);

}  // namespace brevora::pptx::diagram
