// Word 97-2003 paragraphs of one rebuilt story: the text split into units at paragraph and cell
// marks, each unit classed from its properties and style (heading, list item, body text, table
// run, page break), tables written as Markdown.
#pragma once

#include <optional>
#include <vector>

#include "formats/doc/container.h"
#include "modes/office97/paragraph.h"
#include "formats/doc/properties.h"

namespace brevora::doc {

using modes::office97::DocParagraph;
using modes::office97::IndexedDocParagraph;

// The paragraphs in story order, each with the index of the unit it starts at. Never fails.
std::vector<IndexedDocParagraph> extract_paragraphs_indexed(const ReconstructedText& text,
                                                            const UnitProps& props,
                                                            const std::vector<StyleKind>& styles);

std::vector<DocParagraph> extract_paragraphs(const ReconstructedText& text,
                                             const UnitProps& props,
                                             const std::vector<StyleKind>& styles);

// A body text that reads like a heading: 1 to 10 words, at least 2 characters, no closing
// sentence mark, some letter, and every word capitalised or every letter upper case.
bool looks_like_heading(std::string_view text);

}  // namespace brevora::doc
