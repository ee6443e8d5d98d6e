// The HTML reader's Markdown with pictures from bytes, with a call context of its own, as a caller
// outside the format table makes it; shared by the HTML tests.
#pragma once

#include "formats/format.h"
#include "formats/html/html.h"

namespace brevora::html {

inline MarkdownWithImages markdown_with_images(ByteView html) {
    return formats::own_call<&to_markdown_with_images_from_bytes>(html).value();
}

}  // namespace brevora::html
