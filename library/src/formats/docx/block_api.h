// The door to a Word document: the package opened, the main part found and streamed through the
// walker, imported alternative-format parts replaced by their text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "codecs/zip_archive.h"

namespace brevora::docx {

using BlocksResult = Result<BlockList>;

// The blocks of the document, or "DOCX is not a valid zip archive: {}" (also for a package whose
// main part is declared another kind of document's), "main document part '{}' not found in DOCX",
// the walker's message or the output budget's, every block (imported ones included) counted
// against `output`, the call's budget of the package as stored (without one, a budget of the
// package's size). `depth` counts the nested packages around this one; the decompression budget
// is the call's, shared by them.
BlocksResult parse_docx_blocks(ByteView bytes, zip::DecompressionBudget& budget, OutputBudget* output = nullptr,
                               size_t depth = 0);

// The same with a budget of its own.
BlocksResult parse_docx_blocks(ByteView bytes);

// The non-blank block texts joined by "\n\n".
std::string imported_text(BlockList blocks);

// Events: a paragraph's text collapsed (a picture-only paragraph "[Image: {}]"), a table's
// collapsed text. A text under 10 bytes other than a heading's is no event of its own: it joins
// the next event's text on a line before it; before a heading or at the end, the last event's,
// after it (with no event before it the short texts make one of their own). A paragraph without
// an event hands its break to the last event when that one has none. Fails as
// parse_docx_blocks does.
Result<std::vector<ParagraphEvent>> parse_docx_paragraph_events(ByteView bytes, zip::DecompressionBudget& budget,
                                                                OutputBudget* output = nullptr);
Result<std::vector<ParagraphEvent>> parse_docx_paragraph_events(ByteView bytes);

// The event as a numbered paragraph (its break is not carried over).
IndexedParagraph index_paragraph(ParagraphEvent e, uint64_t index);

// The events numbered from 0.
std::vector<IndexedParagraph> index_events(std::vector<ParagraphEvent> events);

// The paragraph events numbered from 0.
Result<std::vector<IndexedParagraph>> parse_docx_indexed_paragraphs(ByteView bytes, OutputBudget* output = nullptr);

// A picture reference met among the paragraphs, with the break of its paragraph.
struct ImageItem {
    std::optional<std::string> rel_id;
    std::optional<std::string> alt;
    std::optional<PageBreakKind> break_kind;
};

// One item of the picture-aware lowering: a paragraph event or a picture reference.
using ParaOrImage = std::variant<ParagraphEvent, ImageItem>;

// The paragraph events with each block's pictures after its event (also when the block's text
// made no event). A paragraph without an event hands its break back only to a directly
// preceding event; short texts join the next event as above.
Result<std::vector<ParaOrImage>> parse_docx_paragraph_events_with_images(ByteView bytes,
                                                                         zip::DecompressionBudget& budget,
                                                                         OutputBudget* output = nullptr);

}  // namespace brevora::docx
