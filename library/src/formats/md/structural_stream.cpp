#include "formats/md/structural_stream.h"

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

}  // namespace brevora::md::structural
