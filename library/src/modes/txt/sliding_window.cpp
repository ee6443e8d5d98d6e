/*
 * Cuts plain text into windows through the shared engine, handing size and overlap on unchecked,
 * then returns its error or its records without block spans.
 */
#include "modes/txt/sliding_window.h"

#include "modes/sliding_window.h"

namespace brevora::txt::sliding_window {

Result<RecordList> build_sliding_window_chunks(ByteView data, uint64_t window_size, uint64_t overlap) {
    auto records = modes::build_window_records(data, window_size, overlap, modes::kTxtWindowRules);
    if (!records) return std::move(records).error();
    return modes::drop_spans(std::move(records).value());
}

}  // namespace brevora::txt::sliding_window
