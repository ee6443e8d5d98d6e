// The slide parser of the Markdown renderings: one slide or notes part streamed into a
// SlideMarkdownContent, keeping what the chunking reader (slide_xml.h) flattens: run emphasis and
// links, list levels and numbering, table cells and pictures as blocks of their own.
//
// The two slide readers differ on purpose:
//
//   | What                    | slide_xml (chunking)               | markdown/slide_parse (Markdown)       |
//   |-------------------------|------------------------------------|---------------------------------------|
//   | title of a title shape  | its paragraphs joined by "\n"      | its paragraphs joined by " "          |
//   | other shapes            | one line per shape                 | one block per paragraph, list or not  |
//   | tables                  | rows by "\n", cells by " | "       | a Table block of cells                |
//   | pictures                | not read                           | Picture blocks, background first      |
//   | error text              | "XML parse error in slide: {}"     | "PPTX slide XML parse error: {}"      |
//   | runs of a paragraph     | joined as written                  | as written, each stretch of one       |
//   |                         |                                    | emphasis and link marked once         |
//
// Both read one branch of an alternate-content block (codecs/opc/alternate_content.h).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "base/chunk.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/markdown/blocks.h"
#include "formats/pptx/xml_walk.h"

namespace brevora::pptx {

// Relationship id -> hyperlink target, as the slide's relationship part writes it.
using HyperlinkMap = std::unordered_map<std::string, std::string>;

// The part's Markdown model (notes unset). An XML error gives "PPTX slide XML parse error: {}"
// with the reader's description and nothing else.
Result<SlideMarkdownContent> parse_slide_for_markdown(ByteView xml, const HyperlinkMap& hyperlinks,
                                                      xml_walk::PartKind kind = xml_walk::PartKind::Slide);

}  // namespace brevora::pptx
