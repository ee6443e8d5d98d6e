// What the paragraph-based Word modes share: the conversion of their records to chunks, the
// document metadata they all carry, and the packer that cuts an over-long section or page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "formats/docx/block_model.h"

namespace brevora::docx {

// {"source_type": "docx"}.
MetaValue docx_document_metadata();

// The records of a section, semantic, sentence, sliding-window or page-aware mode, in order, as
// chunks of that mode's content type.
void append_mode_chunks(ChunkList& out, RecordList records, std::string_view content_type);

// A heading's text as chunk metadata repeats it: at most DOCX_METADATA_HEADING_MAX_BYTES bytes,
// cut at a character boundary.
std::string metadata_heading(std::string_view heading);

// Parts joined by `sep` into pieces of at most `limit` bytes. A part longer than the limit flushes
// the piece being built and is cut into runs of whole characters of at most `limit` bytes. Every
// piece is trimmed; pieces empty after trimming are left out. The parts come trimmed and non-empty.
std::vector<std::string> pack_parts(const std::vector<std::string_view>& parts, std::string_view sep, size_t limit);

// A block mode (section, semantic): its chunks' content type, the lowering of the blocks to its
// units, which units are pictures (each with an image_rel_id to resolve) and the build of its
// records from the units.
template <class Unit>
struct BlockMode {
    std::string_view content_type;
    std::vector<Unit> (*lower)(BlockList blocks);
    bool (*is_picture)(const Unit& unit);
    RecordList (*build)(std::vector<Unit> units);
};

}  // namespace brevora::docx
