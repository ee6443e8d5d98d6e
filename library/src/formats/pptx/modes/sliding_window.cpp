#include "formats/pptx/modes/sliding_window.h"

#include <string>
#include <utility>
#include <vector>

#include "base/core_limits.h"
#include "formats/pptx/slide_xml.h"
#include "modes/window_range.h"
#include "codecs/unicode.h"

namespace brevora::pptx::sliding_window {

namespace {

// Enough to tell a longer text and to find the character boundary at the cut.
constexpr size_t KEEP_BYTES = limits::WINDOW_PIECE_MAX_SIZE + 4;

// The text cut back to its last " " or "\n" before the bound (the bound itself when there is
// none), trailing white space removed; false when the text fits whole.
bool cut_window(std::string& text) {
    if (text.size() <= limits::WINDOW_PIECE_MAX_SIZE) return false;
    size_t bound = limits::WINDOW_PIECE_MAX_SIZE;
    while (bound > 0 && (static_cast<unsigned char>(text[bound]) & 0xC0) == 0x80) --bound;
    size_t cut = text.find_last_of(" \n", bound == 0 ? 0 : bound - 1);
    if (bound == 0 || cut == std::string::npos) cut = bound;
    text.resize(cut);
    text.resize(unicode::trim_end(text).size());
    return true;
}

}  // namespace

Result<RecordList> build_sliding_window_chunks(ByteView bytes, uint64_t window_size, uint64_t overlap) {
    auto deck = read_deck(bytes, "No slides found");
    if (!deck) return std::move(deck).error();
    const auto units = slide_units(deck->slides);
    RecordList out;
    const uint64_t n = units.size();
    const auto window = [&](modes::WindowRange w, uint64_t) {
        const uint64_t start = w.start, end = w.end;
        // Only the bytes up to just past the cut are ever kept, so wide windows with a small step
        // cost no more than the cut text each.
        std::string text;
        for (uint64_t i = start; i < end && text.size() <= limits::WINDOW_PIECE_MAX_SIZE; ++i) {
            if (i > start) text.append("\n\n");
            text.append(std::string_view(units[i].first).substr(0, KEEP_BYTES - std::min(KEEP_BYTES, text.size())));
        }
        const bool truncated = cut_window(text);
        if (!(truncated && text.empty())) {
            const uint64_t index = out.size();
            Meta meta = std::move(Meta::object(8)
                                      .add(MetaKey::window_size, window_size)
                                      .add(MetaKey::overlap, overlap)
                                      .add(MetaKey::window_index, index)
                                      .add(MetaKey::slide_range, MetaPair{units[start].second, units[end - 1].second})
                                      .add(MetaKey::slide_count, end - start)
                                      .add(MetaKey::chunk_index, index)
                                      .add(MetaKey::truncated, truncated)
                                      .add(MetaKey::document_metadata, pptx_document_metadata(deck->total_slides)));
            out.push_back({std::move(text), std::move(meta), RecordKind::SlidingWindow});
        }
        return ok_status();
    };
    (void)modes::each_window(n, window_size, overlap, modes::LastWindow::ReachesEnd, window);  // never fails
    return out;
}

}  // namespace brevora::pptx::sliding_window
