// What the EPUB entry points make of a read package: the document metadata object, the records of
// every spine document cut by one HTML mode builder, the book's Markdown and its pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "formats/epub/package.h"
#include "base/json.h"
#include "modes/mode.h"

namespace brevora::epub::extract {

// The book's metadata object: source_type, title, language, creator, identifier, epub_version,
// spine_count, skipped_spine_items, creators, identifiers, publishers, contributors, subjects,
// languages and toc (objects of title and href), in that order.
Json doc_metadata(const package::EpubPackage& pkg);

// Each spine document cut by the mode's HTML builder, its records stamped with document_metadata,
// spine_index, href and is_navigation. A builder's failure stops the call with
// "spine item {} ({}): {}"; an unknown mode fails the first document with "Unknown EPUB mode: {}".
// Records past the output budget (scaled by the distinct chapters' bytes) fail the call, and so do
// the blocks the chapters are scanned into once they pass `blocks`, the call's budget of the book as
// stored: the records' budget goes by the chapters' inflated size, which would let a chapter of
// millions of tiny paragraphs hold gigabytes of blocks before any record is made.
Result<RecordList> chunk_package(const package::EpubPackage& pkg, const modes::ModeParams& params,
                                 OutputBudget& blocks);

// "# {title}" and each non-empty chapter's Markdown, joined by rule lines; chapters are decoded as
// the HTML reader decodes them (byte-order mark, meta charset, guess). Fails once the text passes
// the output budget or its blocks pass `blocks`, as chunk_package does.
Result<std::string> package_to_markdown(const package::EpubPackage& pkg, OutputBudget& blocks);

// The picture name: the archive path after its last '/', made safe to save as a file.
std::string picture_name(std::string_view path);

// One picture chunk per package picture, in order: content the name, content type "image",
// metadata {image_name, href}.
ChunkList picture_chunks(const package::EpubPackage& pkg);

// (name, bytes) per package picture, in order; names may repeat.
ImageList picture_list(const package::EpubPackage& pkg);

}  // namespace brevora::epub::extract
