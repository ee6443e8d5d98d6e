// The door to a Word document: the package opened, the main part found and streamed through the
// walker, imported alternative-format parts replaced by their text.
#pragma once

#include <cstddef>
#include <string>

#include "chunk.h"
#include "formats/docx/block_model.h"
#include "formats/docx/failure.h"
#include "platform/zip_archive.h"

namespace brevora::docx {

using BlocksResult = Outcome<BlockList>;

// The blocks of the document, or "DOCX is not a valid zip archive: {}",
// "main document part '{}' not found in DOCX" or the walker's message. `depth` counts the nested
// packages around this one; the budget is the call's, shared by them.
BlocksResult parse_docx_blocks(ByteView bytes, zip::DecompressionBudget& budget, size_t depth = 0);

// The same with a budget of its own.
BlocksResult parse_docx_blocks(ByteView bytes);

// The non-blank block texts joined by "\n\n".
std::string imported_text(BlockList blocks);

}  // namespace brevora::docx
