// The default ("structural") Markdown mode: headings, lists, tables and code blocks as records of
// their own, prose gathered into records of at most about 1200 bytes, then short prose records
// merged into the prose record before them.
//
// The mode is built from incremental pieces so that a producer can feed a document slice by slice
// (see structural_stream.h for a driver that does it):
//   BlockStream (block_stream.h)  text slices -> complete MdBlocks
//   StructuralBuilder             MdBlocks -> records (prose buffered across blocks)
//   ProseMerger                   records -> final records (short prose merged)
// The pieces belong to one document and one thread, and are fed in document order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/markdown/block.h"
#include "text/blocks/markdown/spanned_record.h"
#include "base/json.h"
#include "base/result.h"

namespace brevora::modes::markdown::structural {

using text::markdown::BlockSpan;
using text::markdown::MdBlock;
using text::markdown::SpannedRecord;
using text::markdown::SpannedRecordList;

// Prose records shorter than this join the prose record before them (while the two stay under
// this + 1200 bytes).
inline constexpr size_t PROSE_MERGE_THRESHOLD = 350;

// {"section_heading": title or null, "section_level": level, "document_metadata": {"source_type": "md"}}
Meta md_metadata(const std::optional<std::string>& section_heading, uint8_t section_level);

// The mode's document metadata, {"source_type": "md"}, as a value its records share.
SharedDocument md_document();

class StructuralBuilder {
public:
    // Records refer to md_document().
    StructuralBuilder() = default;
    // Records refer to `document` instead: a caller that stamps its own document on them passes
    // that one, so stamping finds it in place and no count is taken and dropped per record.
    explicit StructuralBuilder(SharedDocument document) : document_(std::move(document)) {}

    // Consumes one block; may append finished records. Prose is buffered until a non-prose block,
    // a full buffer (1200 bytes) or flush_prose().
    void advance(MdBlock block) { advance_from(block); }

    // advance() leaving in the block what the mode does not take, so that the caller frees it:
    // code blocks, tables and headings take their text, a paragraph may take its text's room
    // for its record, a list only reads its text.
    void advance_from(MdBlock& block);

    // What advance_from does with a paragraph whose text is stripped already (`stripped`, block
    // `index`): a caller that knows the stripped text without the Markdown passes it here. Its room
    // may become the prose buffer's: it is left empty or unspecified.
    void add_paragraph(std::string& stripped, uint64_t index);

    // Turns the buffered prose into one record, if there is any.
    void flush_prose();

    // Appends a record with the current section metadata and the span (index, index).
    void push_at(RecordKind kind, std::string&& content, uint64_t index);

    // The finished records so far, in order; the builder's list is left empty. Taking records at
    // any point does not change what later records will be.
    SpannedRecordList take_records();

    const SpannedRecordList& records() const { return records_; }

    // Makes room for `n` records at once, for a caller that knows about how many will come (a
    // block makes at most about one): the list is then not grown step by step, moving them each time.
    void reserve_records(size_t n) { records_.reserve(n); }

private:
    // Adds a piece of prose to the buffer. A first piece the buffer has no room for is put in
    // `room` (a paragraph's own text, no longer needed), whose storage becomes the buffer's.
    void add_prose_piece(std::string_view piece, uint64_t index, std::string* room = nullptr);
    // A paragraph's stripped text, `room` the storage it may hand over (see add_prose_piece).
    void add_stripped(std::string_view stripped, uint64_t index, std::string* room);
    // Appends a record of the current section metadata.
    void append(std::optional<BlockSpan> span, std::string&& content, RecordKind kind);

    std::optional<BlockSpan> prose_span_;
    SpannedRecordList records_;
    // The buffered prose pieces joined with "\n", and how many there are; both buffers are reused
    // from block to block, so a paragraph costs no allocation until its record is made.
    std::string prose_;
    size_t prose_pieces_ = 0;
    std::string stripped_;
    std::optional<std::string> section_heading_;
    SharedDocument document_ = md_document();  // one per builder: no refcount shared between calls
    uint64_t prose_len_ = 0;
    size_t last_batch_ = 0;  // how many records the last take_records() returned
    uint8_t section_level_ = 0;
};

class ProseMerger {
public:
    // Offers the next record. A prose record shorter than `threshold` bytes is merged into a
    // pending prose record when their contents together stay under threshold + 1200 bytes
    // (joined with "\n", kind recomputed, spans joined, the pending metadata kept) and nothing is
    // returned. Otherwise the pending record, if any, is returned as final and `record` pends.
    std::optional<SpannedRecord> push(SpannedRecord record, size_t threshold);

    // Whether push merges `next` into `pending`.
    static bool joins(const SpannedRecord& pending, const SpannedRecord& next, size_t threshold);

    // The pending record, final at the end of the document; leaves the merger empty.
    std::optional<SpannedRecord> take_pending();

private:
    std::optional<SpannedRecord> pending_;
};

// Runs a fresh ProseMerger with the standard threshold over the records, in order.
SpannedRecordList merge_short_prose(SpannedRecordList records);

// The whole mode over a document's bytes (decoded with decode_body). Never fails; blank text gives
// an empty list.
Result<SpannedRecordList> build_chunks_from_md_bytes(ByteView data);

// The whole mode over blocks already parsed (numbered as parse_blocks_from numbers a text): the
// records build_chunks_from_md_bytes gives for that text. The blocks' texts are used up (left empty).
SpannedRecordList build_chunks_from_blocks(std::vector<MdBlock>& blocks);
// The same, the records referring to `document` rather than md_document().
SpannedRecordList build_chunks_from_blocks(std::vector<MdBlock>& blocks, SharedDocument document);

// The same records handed to `sink` in order, a batch after every `batch_blocks` blocks (never an
// empty batch), so that a caller can pass them on while the rest are built. Stops when the sink
// returns false.
void produce_records_from_blocks(std::vector<MdBlock>& blocks, size_t batch_blocks,
                                 const std::function<bool(SpannedRecordList&&)>& sink);
// The same, the records referring to `document` rather than md_document().
void produce_records_from_blocks(std::vector<MdBlock>& blocks, size_t batch_blocks,
                                 const std::function<bool(SpannedRecordList&&)>& sink, SharedDocument document);

// What became final in the builder since the last call: its records through the merger, and at
// the document's end (`last`) the buffered prose and the merger's pending record too.
SpannedRecordList take_final(StructuralBuilder& builder, ProseMerger& merger, bool last);

}  // namespace brevora::modes::markdown::structural
