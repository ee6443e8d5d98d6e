// Attribute harvesters of the main-part walker: note ids, picture descriptions, picture ids.
#pragma once

#include <optional>
#include <string>

#include "codecs/xml_reader.h"

namespace brevora::docx {

// A raw attribute value as text: invalid UTF-8 replaced, references left as written, trimmed.
std::string attr_text(std::string_view raw);

// The first non-empty "id".
std::optional<std::string> harvest_note_id(const xml::Event& ev);
// The first non-empty "embed".
std::optional<std::string> harvest_blip_embed(const xml::Event& ev);
// "descr", else "title", else an author-given "name" (not "Picture 3", "Image 1", ...).
std::optional<std::string> harvest_image_alt(const xml::Event& ev);

// The raw value of the first attribute with this local name.
std::optional<std::string_view> first_attr(const xml::Event& ev, std::string_view local);

}  // namespace brevora::docx
