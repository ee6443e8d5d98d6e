// The text a page shows through its annotations rather than its content: filled form fields
// (their appearance, or their value where they have none) and printed FreeText boxes, stamps and
// signature appearances, each read at its place on the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/page/content.h"
#include "formats/pdf/page/geom.h"
#include "formats/pdf/syntax/objects.h"

namespace brevora::pdf::annotations {

// Whether an annotation, by its Subtype as written, may show text of its own (a link, a sticky
// note or a popup never does). Cheap: the caller tests every annotation of a page.
bool may_show_text(const Obj& annot);
// Whether show() passes over an annotation of this Subtype, flags (F) and field type (FT), as
// written in the annotation itself (none where that does not tell): one that never shows text, a
// hidden or unviewed one, a printed kind without the print flag, a field of a type holding no text.
// A form's thousands of hidden fields need not be read then.
bool passed_over(std::string_view subtype, std::optional<int64_t> flags, const std::optional<std::string>& field_type);

// Appends the glyphs of the annotations (in page order) that a viewer shows and prints: `pm` takes
// the page's user space to its reading space, as for the content. Fields hidden or not viewed,
// annotations without the print flag and field names show nothing.
void show(Extractor& ex, const Parser& parser, const std::vector<Obj>& annots, const Matrix& pm,
          std::vector<Glyph>& glyphs);

}  // namespace brevora::pdf::annotations
