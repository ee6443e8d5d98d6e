// Stream filters: the general-purpose decoders (Flate, LZW, ASCII85, ASCIIHex, RunLength) with
// their predictors, applied in a stream's Filter order. The chain stops in front of a picture
// codec (DCT, JPX) or any other filter and says so. Every stage is capped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/syntax/objects.h"

namespace brevora::pdf::filters {

enum class Codec { Plain, Jpeg, Jpx, UnsupportedFilter };

struct Params {
    std::optional<int64_t> predictor, colors, bits_per_component, columns, early_change;
};

struct Output {
    std::optional<std::string> error;  // set: the chain failed with this text
    std::string bytes;
    Codec codec = Codec::Plain;
    std::string unsupported;  // the filter's name for UnsupportedFilter
};

// Sink of the LZW decoder: refuses a write that would pass the cap.
struct CappedWriter {
    std::string buffer;
    uint64_t cap;
    bool write_all(std::string_view bytes);  // false: "output exceeds the stream cap", nothing appended
};

// The chain over given data, names and per-filter parameters (the i-th filter takes params[i]).
Output run_chain(std::string data, const std::vector<std::string>& names,
                 const std::vector<std::optional<Params>>& params, uint64_t cap);

// The stream's Filter names (Filter and its array elements resolved, non-names dropped); with
// `fallback_f`, F is read when Filter is absent.
std::vector<std::string> names(const Obj& stream, bool fallback_f);

// The stream's raw data through its chain. An unreadable stream fails with "stream unreadable".
Output decode(const Obj& stream);

// Content, fonts and code maps: the decoded bytes when the chain ran to the end (Plain), else none.
std::optional<std::string> decode_plain(const Obj& stream);
// A head of what decode_plain gives, for a reader of a stream's head: its first `n` bytes (all
// when fewer), or less when the first `until` ends sooner, up to its end or a few KB past. A lone
// Flate filter inflates no further. Past the stage cap decode_plain gives none, which only
// decoding it all would tell: the head is given.
std::optional<std::string> decode_prefix(const Obj& stream, size_t n, std::string_view until);

// A zlib stream inflated whole into `out` (its capacity reused): `ended` when its data ended as a
// zlib stream's does within `cap` bytes; `over` past the cap, and `other` when damaged or cut short,
// for a caller with another decoder to fall back on. `out` is empty but for `ended`.
enum class Whole { ended, over, other };
Whole inflate_whole(std::string_view data, uint64_t cap, std::string& out);

// The single stages, exposed for tests.
Output inflate(std::string_view data, uint64_t cap);
Output inflate_upto(std::string_view data, uint64_t limit, uint64_t cap, std::string_view until);
Output lzw(std::string_view data, bool early_change, uint64_t cap);
std::string ascii85(std::string_view data);
std::string ascii_hex(std::string_view data);
std::string run_length(std::string_view data, uint64_t cap);
Output unpredict(std::string data, const Params& p);

}  // namespace brevora::pdf::filters
