#include "modes/markdown/structural_stream.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/blocks/markdown/block_parser.h"
#include "runtime/run_ahead.h"
#include "codecs/unicode.h"

namespace brevora::modes::markdown::structural {

using text::markdown::MdBlock;
using text::markdown::SpannedRecordList;

void StructuralStream::drain_builder(SpannedRecordList& out) {
    for (auto& r : builder_.take_records())
        if (auto done = merger_.push(std::move(r), PROSE_MERGE_THRESHOLD)) out.push_back(std::move(*done));
}

SpannedRecordList StructuralStream::push(std::string_view slice) {
    SpannedRecordList out;
    for (auto& block : blocks_.push(slice)) builder_.advance(std::move(block));
    // The prose buffer stays open: a paragraph run may continue in the next slice.
    drain_builder(out);
    return out;
}

SpannedRecordList StructuralStream::finish() {
    SpannedRecordList out;
    for (auto& block : blocks_.finish()) builder_.advance(std::move(block));
    builder_.flush_prose();
    drain_builder(out);
    if (auto last = merger_.take_pending()) out.push_back(std::move(*last));
    return out;
}

namespace {

using ParsedSlice = runtime::run_ahead::Slice<MdBlock>;

// Cuts the text only at resume points (see block_stream.h), so the slices parse to the blocks of
// the whole text; the slices are views, nothing is copied. `parsed` gets each slice's blocks, the
// last one always (blank or not), and returns false to stop.
template <typename F>
void parse_slices(std::string_view text, size_t slice_bytes, F&& parsed) {
    uint64_t next_index = 0;
    auto parse = [&](std::string_view head, bool last) {
        ParsedSlice slice{{}, last};
        if (!unicode::is_blank(head)) {
            slice.blocks = text::markdown::parse_blocks_from(head, next_index);
            next_index += slice.blocks.size();
        }
        return parsed(std::move(slice));
    };
    text::markdown::block_stream::ResumeTracker resume;
    size_t base = 0;
    size_t upto = 0;
    while (upto < text.size()) {
        upto = std::min(text.size(), upto + slice_bytes);
        auto cut = resume.find(text.substr(base, upto - base));
        if (!cut) continue;
        resume.cut(*cut);
        std::string_view head = text.substr(base, *cut);
        base += *cut;
        if (!parse(head, false)) return;
    }
    parse(text.substr(base), true);
}

}  // namespace

void produce_records(ByteView data, size_t slice_bytes, const std::function<bool(SpannedRecordList&&)>& sink) {
    std::string storage;
    const std::string_view text = text::markdown::decode_body_view(data, storage);
    if (unicode::is_blank(text)) return;
    if (slice_bytes == 0) slice_bytes = text.size();
    StructuralBuilder builder;
    ProseMerger merger;
    // Builds the records of a parsed slice, leaving the text it only read in the blocks, and
    // hands on what became final; false once the sink wants no more.
    auto take = [&](ParsedSlice& slice) {
        for (auto& block : slice.blocks) builder.advance_from(block);
        SpannedRecordList out = take_final(builder, merger, slice.last);
        return out.empty() || sink(std::move(out));
    };
    runtime::run_ahead::slices<MdBlock>(
        text.size(), slice_bytes, [text, slice_bytes](auto&& emit) { parse_slices(text, slice_bytes, emit); }, take);
}

}  // namespace brevora::modes::markdown::structural
