// The package readers that only the Markdown renderings use: the presentation title, a slide's
// notes text, a slide's hyperlink and picture relationships, and the picture name.
//
// The notes reader here and the chunking one (archive.h, parse_notes_xml) differ on purpose:
//
//   | What                      | chunking (archive.h)                    | Markdown (here)                       |
//   |---------------------------|-----------------------------------------|---------------------------------------|
//   | notes relationship        | first notesSlide entry with a Target    | first notesSlide entry, Target or not |
//   | notes part read by        | the chunking slide reader               | parse_slide_for_markdown              |
//   | notes text                | shape lines, trimmed                    | paragraph and list texts, as they are |
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/chunk.h"
#include "formats/pptx/archive.h"
#include "formats/pptx/markdown/slide_parse.h"

namespace brevora::pptx::md_rels {

// Relationship id -> resolved package path of a slide's picture relationships.
using PictureTargets = std::unordered_map<std::string, std::string>;

struct SlideRels {
    HyperlinkMap hyperlinks;  // external hyperlinks, targets as written
    PictureTargets pictures;
};

// The text of docProps/core.xml's title element, its pieces (text, resolved references, CDATA)
// joined in order and trimmed once; none when missing, unreadable, not UTF-8 or empty.
std::optional<std::string> extract_presentation_title(Package& pkg);

// The paragraph and list texts of the slide's notes page joined by "\n"; none when the slide has
// no notes relationship (the first entry naming a notesSlide decides), or its part is missing,
// unreadable or broken, or without text.
std::optional<std::string> extract_notes_text(Package& pkg, std::string_view slide_part);

// The slide's relationships read as XML: "Relationship" elements by their exact attribute names
// Id, Type, Target and TargetMode. A hyperlink needs TargetMode "External"; a picture's Type ends
// in "/image" and its Target is resolved against the slide's directory. A later id replaces an
// earlier one; an XML error keeps what was read before it.
SlideRels parse_slide_rels_with_images(Package& pkg, std::string_view slide_part);

// The one target resolution of the presentation package.
using pptx::resolve_relative_path;

// name_for_path of the bytes and the lower-cased path: 16 hex digits, ".", the extension; none
// unless the path ends in .png, .jpg, .jpeg, .gif or .webp.
std::optional<std::string> image_hash_name(ByteView bytes, std::string_view path);

}  // namespace brevora::pptx::md_rels
