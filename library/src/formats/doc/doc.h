// Word 97-2003 (.doc): chunking in every mode and Markdown, from a path or bytes, through the
// format's entry in the format table.
//
// Path calls check, in order: the ".doc" extension and the path's existence, the mode arguments,
// the file read and the document load, then the mode name ("Unknown DOC mode: {}"). Byte calls
// start with the mode arguments. A document that cannot be loaded is a Parse error whose text
// names what is wrong (Word 95, encryption, a missing stream, a damaged table). The chunks'
// "source" is the file name (from bytes: the name given, which is not checked).
//
// With pictures: picture chunks first (one per picture, "paragraph_index" its text unit), then the
// mode's text chunks numbered after them. The mode name is checked before the file is read
// ("Unknown DOC mode: {}"); pictures that cannot be read are left out, never an error. Markdown
// with pictures: every failure, the path's extension and existence included, is a Parse error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "formats/format.h"
#include "modes/office97/paragraph.h"
#include "base/result.h"

namespace brevora::doc {

using modes::office97::DocParagraph;
using modes::office97::IndexedDocParagraph;

// InvalidArgument "Expected .doc file path, got: {}" or "File not found: {}".
Status validate_doc_path(std::string_view path);
// ChunkError texts are Parse errors.
Result<std::vector<DocParagraph>> load_doc_paragraphs(std::string_view path);
Result<std::vector<DocParagraph>> load_doc_paragraphs_bytes(ByteView bytes);
// The main document's paragraphs with their unit indexes, and the side stories (labels included).
Result<std::pair<std::vector<IndexedDocParagraph>, std::vector<DocParagraph>>> load_doc_paragraphs_indexed_bytes(
    ByteView bytes);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::doc
