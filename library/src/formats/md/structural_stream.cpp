#include "formats/md/structural_stream.h"

#include <algorithm>
#include <string>

#include "formats/md/block_parser.h"
#include "platform/unicode.h"

namespace brevora::md::structural {

void StructuralStream::drain_builder(SpannedRecordList& out) {
    for (auto& r : builder_.take_records())
        if (auto done = merger_.push(std::move(r), kProseMergeThreshold)) out.push_back(std::move(*done));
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

void produce_records(ByteView data, size_t slice_bytes, const std::function<bool(SpannedRecordList&&)>& sink) {
    std::string storage;
    const std::string_view text = common::decode_body_view(data, storage);
    if (unicode::is_blank(text)) return;
    if (slice_bytes == 0) slice_bytes = text.size();
    StructuralBuilder builder;
    ProseMerger merger;
    uint64_t next_index = 0;
    // Parses the next slice (none at the end) and hands on what became final; false once the sink
    // wants no more.
    auto advance = [&](std::string_view head, bool last) {
        if (!unicode::is_blank(head)) {
            std::vector<MdBlock> blocks = common::parse_blocks_from(head, next_index);
            next_index += blocks.size();
            for (auto& block : blocks) builder.advance(std::move(block));
        }
        if (last) builder.flush_prose();
        SpannedRecordList out;
        for (auto& r : builder.take_records())
            if (auto done = merger.push(std::move(r), kProseMergeThreshold)) out.push_back(std::move(*done));
        if (last)
            if (auto pending = merger.take_pending()) out.push_back(std::move(*pending));
        return out.empty() || sink(std::move(out));
    };
    // The text is cut only at resume points (see block_stream.h), so the slices parse to the
    // blocks of the whole text; the slices are views, nothing is copied.
    block_stream::ResumeTracker resume;
    size_t base = 0;
    size_t upto = 0;
    while (upto < text.size()) {
        upto = std::min(text.size(), upto + slice_bytes);
        auto cut = resume.find(text.substr(base, upto - base));
        if (!cut) continue;
        resume.cut(*cut);
        std::string_view head = text.substr(base, *cut);
        base += *cut;
        if (!advance(head, false)) return;
    }
    advance(text.substr(base), true);
}

}  // namespace brevora::md::structural
