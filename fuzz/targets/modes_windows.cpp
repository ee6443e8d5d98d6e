// The sentence, page-aware and sliding-window builders of plain text, Markdown and HTML over the
// same bytes. The first three bytes pick the sizes (255 stands for the largest size, so overlap
// and window sizes near 2^64 are reached too); the rest is the document. Each builder runs as the
// entry points run it, behind the argument check. Invariants: a call fails exactly when its sizes
// are refused, every chunk is valid UTF-8, "chunk_index" counts the
// records, and there are never more windows than units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modes/dialects.h"
#include "codecs/encoding/encoding.h"
#include "base/json.h"

namespace modes = brevora::modes;
using brevora::modes::Mode;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

uint64_t size_from(uint8_t b) { return b == 255 ? UINT64_MAX : b; }

void check_records(const brevora::RecordList& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        check(brevora::encoding::is_valid_utf8(records[i].content));
        check(records[i].metadata.at("chunk_index").get<uint64_t>() == i);
    }
}

void check_records(const brevora::text::markdown::SpannedRecordList& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        check(brevora::encoding::is_valid_utf8(records[i].record.content));
        check(records[i].record.metadata.at("chunk_index").get<uint64_t>() == i);
        check(records[i].span.has_value() && records[i].span->first <= records[i].span->last);
    }
}

template <class R>
void check_windows(const R& result, uint64_t window, uint64_t overlap) {
    check(result.ok() == (window > 0 && overlap < window));
    if (!result.ok()) return;
    check_records(*result);
    if (result->empty()) return;
    const auto& last = [&]() -> const brevora::Meta& {
        if constexpr (std::is_same_v<std::decay_t<decltype(result->back())>, brevora::ChunkRecordInput>)
            return result->back().metadata;
        else
            return result->back().record.metadata;
    }();
    check(result->size() <= last.at("paragraph_range").at(1).template get<uint64_t>() + 1);
}

// The engine's records after the argument check, as an entry point runs them.
template <class Engine>
auto checked(const modes::ModeParams& params, Engine engine) -> decltype(engine()) {
    if (auto st = modes::validate(params); !st) return std::move(st).error();
    return engine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint64_t per_chunk = size_from(data[0]);
    const uint64_t window = size_from(data[1]);
    const uint64_t overlap = data[2] == 254 ? (window == 0 ? 0 : window - 1) : size_from(data[2]);
    std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);

    const modes::ModeParams sentences{.mode = Mode::Sentence, .sentences_per_chunk = per_chunk};
    auto ts = checked(sentences, [&] { return modes::txt_records(bytes, sentences); });
    auto ms = checked(sentences, [&] { return modes::md_records(bytes, sentences); });
    auto hs = checked(sentences, [&] { return modes::html_records(bytes, sentences); });
    check(ts.ok() == (per_chunk > 0) && ms.ok() == (per_chunk > 0) && hs.ok() == (per_chunk > 0));
    if (ts.ok()) check_records(*ts);
    if (ms.ok()) check_records(*ms);
    if (hs.ok()) check_records(*hs);

    const modes::ModeParams pages{.mode = Mode::PageAware, .paragraphs_per_page = per_chunk};
    auto tp = checked(pages, [&] { return modes::txt_records(bytes, pages); });
    auto mp = checked(pages, [&] { return modes::md_records(bytes, pages); });
    auto hp = checked(pages, [&] { return modes::html_records(bytes, pages); });
    check(tp.ok() == (per_chunk > 0) && mp.ok() == (per_chunk > 0) && hp.ok() == (per_chunk > 0));
    if (tp.ok()) check_records(*tp);
    if (mp.ok()) check_records(*mp);
    if (hp.ok()) check_records(*hp);

    const modes::ModeParams windows{.mode = Mode::SlidingWindow, .window_size = window, .overlap = overlap};
    check_windows(checked(windows, [&] { return modes::txt_records(bytes, windows); }), window, overlap);
    check_windows(checked(windows, [&] { return modes::md_records(bytes, windows); }), window, overlap);
    check_windows(checked(windows, [&] { return modes::html_records(bytes, windows); }), window, overlap);
    return 0;
}
