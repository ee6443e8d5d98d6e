// Internal to the HTML reader: the elements whose content is never text (script, style, template).
// A '<' inside one opens no tag and ends nothing but the element's own end tag, so their content is
// taken out before the page is scanned at all: wherever such an element stands (inside a heading,
// a paragraph, a list item or loose text), the scans that follow see only its two tags.
#pragma once

#include <string>
#include <string_view>

namespace brevora::text::html::detail {

// True when `text` holds such an element with content; `out` is then the text with each one's
// content removed (its start tag and its end tag kept). False, and `out` untouched, otherwise.
// An element without an end tag loses everything after its start tag.
bool empty_raw_text_elements(std::string_view text, std::string& out);
// The same in the text's own buffer.
void empty_raw_text_elements_in_place(std::string& text);

}  // namespace brevora::text::html::detail
