/*
 * Looks a mode's name up in MODE_TABLE by exact match, packs the result with a call's arguments,
 * and hands these to the shared argument check.
 */
#include "modes/mode.h"

#include "modes/arg_rules.h"

namespace brevora::modes {

Mode mode_of(std::string_view name) {
    for (const ModeRow& row : MODE_TABLE)
        if (row.name == name) return row.mode;
    return Mode::Unknown;
}

ModeParams parse(std::string_view name, uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                 uint64_t paragraphs_per_page) {
    return ModeParams{mode_of(name), window_size, overlap, sentences_per_chunk, paragraphs_per_page, name};
}

Status validate(const ModeParams& p) { return check(Checks::Document, p.mode, sizes_of(p)); }

std::string quoted_names(ModeSet modes) {
    std::string out = "[";
    for (const ModeRow& row : MODE_TABLE) {
        if (!modes.has(row.mode)) continue;
        // The opening bracket is the first byte, so a size above 1 means a name is already written
        // and needs a comma.
        if (out.size() > 1) out += ", ";
        out.append("\"").append(row.name).append("\"");
    }
    out += "]";
    return out;
}

}  // namespace brevora::modes
