// Clean text out of raw HTML: inner HTML, tags stripped, character references resolved, white space
// collapsed, code lines tidied, and the text of one block element. Pure functions over UTF-8 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/blocks/html/blocks.h"
#include "text/blocks/html/source.h"

namespace brevora::text::html {

// The text of a block element (raw HTML from its '<' to its end) by kind; none when it has no text
// (and, for headings and paragraphs, when the text is only rule characters).
std::optional<std::string> extract_block_content(std::string_view raw, std::string_view name, HtmlBlockKind kind);

// What lies between the start tag `name` at position 0 and the last "</name" (any case); none
// when the text does not start with that start tag.
std::optional<std::string_view> extract_inner_html(std::string_view raw, std::string_view name);

// One slice per element `name`, from its '<' to its block end; nested elements of the same name
// stay inside their outer slice.
std::vector<std::string_view> extract_tag_blocks(std::string_view html, std::string_view name);

// Tags dropped, and so are comments, declarations, processing instructions, CDATA sections and a
// tag cut by the end of the text (with all that follows it); with `line_breaks`, a tag of a block
// element (the scanner's block table) or of an element that breaks loose text
// (`breaks_line_when_loose`) becomes "\n", one of td or th a space.
// Then references resolved: only once the tags are gone, so what they give is text, never a tag.
std::string strip_tags(std::string_view html, bool line_breaks);

// Character references: a few fixed names (nbsp is a plain space, bull "*", the dashes "-"), then
// numeric and named references; an unknown one stays as written.
std::string decode_html_entities(std::string_view text);

// Per line: white space collapsed; empty lines dropped.
std::string normalize_inline_text(std::string_view text);

// Trailing white space cut from every line, blank lines dropped, the whole trimmed.
std::string normalize_code_text(std::string_view text);

}  // namespace brevora::text::html

namespace brevora::text::html::detail {

std::optional<std::string> block_content(const Source& raw, std::string_view name, text::html::HtmlBlockKind kind);
std::optional<Source> inner_html(const Source& raw, std::string_view name);
std::vector<Source> tag_blocks(const Source& html, std::string_view name);
std::string strip_tags(const Source& html, bool line_breaks);
// The blocks of a list element (raw HTML from its '<' to its end): its items, and what stands in
// it outside any item, kept in place as paragraphs between the runs of items. An ordered list's
// numbers count on across them, as browsers number it.
std::vector<text::html::HtmlBlock> list_blocks(const Source& raw, std::string_view name);

}  // namespace brevora::text::html::detail
