// Metadata objects of the HTML chunking modes and the heading stack they keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/blocks/txt/txt_blocks.h"
#include "base/json.h"

namespace brevora::text::html {

using text::txt::HeadingStack;
using text::txt::update_heading_stack;

// {"section_heading", "heading_path": null, "footnotes_captions": [], "page_number": null,
//  "document_metadata": {"source_type": "html"}}
Meta html_metadata(const std::optional<std::string>& section_heading);

// The document metadata of the HTML modes, {"source_type": "html"}, as a value records share.
SharedDocument html_document();

// {"section_heading", "heading_path": [...], "section_level", "footnotes_captions": [],
//  "page_number": null, "document_metadata": {"source_type": "html"}}
Meta html_metadata_with_path(const std::optional<std::string>& section_heading,
                             const std::vector<std::string>& heading_path, uint8_t section_level);

}  // namespace brevora::text::html
