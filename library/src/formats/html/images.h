// Pictures of an HTML page: img elements whose src is a Base64 data URL or, for a page read from
// a path, a local png/jpg/jpeg/gif/webp file in the page's own folder. Remote pictures are never
// fetched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"

namespace brevora::html::images {

// One accepted img element, in document order.
struct HtmlImageInfo {
    std::string name;                // content-derived file name (16 hex digits, '.', extension)
    std::optional<std::string> alt;  // the alt attribute as written, when it is not blank
    bool operator==(const HtmlImageInfo&) const = default;
};

// The value of name="..." (or name='...') in one tag's text, names compared without case; the
// first plain-substring match wins. None for unquoted values.
std::optional<std::string> get_tag_attribute(std::string_view tag, std::string_view name);

// Collects the pictures of `text` (decoded HTML), appending pictures not yet in `images` by name.
// `page_path`: the path the page was read from; relative src values are read against its
// directory. Without a path (byte input) no local file is read, only data URLs. A local picture is
// read only when its real path (symlinks and ".." resolved) lies in the real path of the page's
// directory or below it, when it is a regular file of at most limits::HTML_LOCAL_PICTURE_MAX_BYTES,
// and when its bytes begin with a picture signature (has_picture_signature). A picture that cannot
// be decoded or read, or fails one of these checks, is left out silently.
std::vector<HtmlImageInfo> collect_html_images(std::string_view text, std::optional<std::string_view> page_path,
                                               ImageList& images);

// The picture chunk of an info: content the name, content type "image", metadata
// {"image_name", "alt_text", "document_metadata": {"source_type": "html"}}.
Chunk image_chunk(const HtmlImageInfo& info);

// The Markdown with "\n\n![](name)" appended once per info, leading white space trimmed.
std::string append_picture_links(std::string markdown, const std::vector<HtmlImageInfo>& infos);

}  // namespace brevora::html::images
