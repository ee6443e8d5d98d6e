// The default Markdown mode fed slice by slice: what a producer that renders a document piece by
// piece (the PDF stream, page by page) uses to send chunks before the whole document is read.
//
//   StructuralStream s;
//   for each slice: for (auto& r : s.push(slice)) send(stamp(std::move(r), ...));
//   at the end:     for (auto& r : s.finish())    send(stamp(std::move(r), ...));
//
// Slices may be cut anywhere (inside a line, even inside a UTF-8 sequence); push() returns only
// records that no later text can change. The concatenation of everything push() and finish()
// return equals build_chunks_from_md_bytes over the concatenated text (without front matter):
// same records, same block spans. Each record keeps its block span for modes::pipeline::stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "text/blocks/markdown/block_stream.h"
#include "text/blocks/markdown/spanned_record.h"
#include "modes/markdown/structural.h"

namespace brevora::modes::markdown::structural {

using text::markdown::SpannedRecordList;

class StructuralStream {
public:
    // Appends a slice; returns the records that became final, in document order.
    SpannedRecordList push(std::string_view slice);

    // Ends the document: the rest of the buffered text, the buffered prose and the pending
    // record, in document order.
    SpannedRecordList finish();

    // Blocks released so far (the index the next block gets).
    uint64_t next_block_index() const { return blocks_.next_index(); }

private:
    void drain_builder(SpannedRecordList& out);

    text::markdown::block_stream::BlockStream blocks_;
    StructuralBuilder builder_;
    ProseMerger merger_;
};

// The whole default mode over a document's bytes (decoded with decode_body, read in place when
// it is valid UTF-8), the final records handed to `sink` in document order, a batch at a time
// and never an empty one, as each slice of about `slice_bytes` of text is read. Stops when the
// sink returns false. All batches together are build_chunks_from_md_bytes(data).
void produce_records(ByteView data, size_t slice_bytes, const std::function<bool(SpannedRecordList&&)>& sink);

}  // namespace brevora::modes::markdown::structural
