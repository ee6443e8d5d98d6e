// Mode dispatch and chunk conversion shared by the Word 97-2003 and PowerPoint 97-2003 readers:
// the mode-argument check, the builder of each mode name, and the metadata of every record.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "chunk.h"
#include "formats/doc/builders.h"
#include "json.h"
#include "result.h"

namespace brevora::doc {

// Only the chosen mode's own arguments are checked; an unknown mode passes here.
Status validate_mode_args(std::string_view mode, uint64_t window_size, uint64_t overlap,
                          uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

// The builder of the mode ("default" and "structural" are one mode); any other name fails with
// "Unknown DOC mode: {}".
Result<std::vector<builders::ChunkRecord>> build_by_mode(std::vector<DocParagraph> paragraphs, std::string_view mode,
                                                         uint64_t window_size, uint64_t overlap,
                                                         uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

// The thirteen metadata keys of a record, every key present (null when the record has no value).
Json chunk_metadata(std::string_view source, const builders::ChunkRecord& record, uint64_t chunk_index,
                    uint64_t total_chunks);

ChunkList records_to_chunks(std::string_view source, std::vector<builders::ChunkRecord> records);

}  // namespace brevora::doc
