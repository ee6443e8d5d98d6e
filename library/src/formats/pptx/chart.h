// Charts: a slide's chart parts found through its relationships, and each chart's cached series
// read into a small table (a header of "Category" and the series names, one row per category).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "formats/pptx/archive.h"

namespace brevora::pptx::chart {

using Rows = std::vector<std::vector<std::string>>;

// At most this many series are columns and this many explicit categories rows.
inline constexpr size_t MAX_SERIES = 24;
inline constexpr size_t MAX_CATEGORIES = 200;

struct Series {
    std::optional<std::string> name;
    std::vector<std::pair<uint64_t, std::string>> values;  // (point index, value text)
};

// The chart parts the ids name through the slide's relationship text (entries whose Type ends in
// "/chart"), in id order, without repeats.
std::vector<std::string> resolve_chart_parts(std::string_view rels_text, std::string_view slide_part,
                                             const std::vector<std::string>& ids);

// The rows of a chart part: empty when no series has a cached value. An XML error keeps what was
// read before it. Without category labels, rows are numbered from 1 up to the largest value
// index plus one, but at most max(200, value points read) rows.
Rows parse_chart_xml(ByteView bytes);

// A cached value as the table shows it: a finite decimal number in fixed notation with six
// decimals, trailing zeros and point removed; anything else as written.
std::string value_text(std::string_view text);

}  // namespace brevora::pptx::chart
