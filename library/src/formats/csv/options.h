// A CSV or TSV call's arguments as one value, read once where the call enters the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modes/arg_rules.h"

namespace brevora::csv {

// The mode and sizes (modes::RowOptions), and how the table is read and written.
struct Options : modes::RowOptions {
    bool include_headers = true;
    std::optional<uint8_t> delimiter;  // none: detected
    std::string encoding = "utf-8";
    bool skip_empty_rows = true;
    bool operator==(const Options&) const = default;
};

}  // namespace brevora::csv
