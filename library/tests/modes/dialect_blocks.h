// Helpers of the dialect-difference tables: blocks built by hand, and records read back as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text/blocks/markdown/spanned_record.h"
#include "modes/source.h"
#include "base/result.h"

namespace dialect_test {

using brevora::modes::BlockRole;
using brevora::modes::SourceBlock;
using Records = brevora::Result<brevora::text::markdown::SpannedRecordList>;

// A block of the given role; a heading's title is its text.
inline SourceBlock block(BlockRole role, std::string text, uint8_t level = 0) {
    SourceBlock b;
    b.role = role;
    b.level = level;
    if (role == BlockRole::Heading) b.title = text;
    b.text = std::move(text);
    return b;
}

// The blocks with their document positions set, from 0.
inline std::vector<SourceBlock> numbered(std::vector<SourceBlock> blocks) {
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i].index = i;
    return blocks;
}

// Every record as "kind:content", joined by " / ".
inline std::string shapes(const Records& r) {
    if (!r.ok()) return "error: " + r.error().message;
    std::string out;
    for (const auto& rec : *r) {
        if (!out.empty()) out += " / ";
        out += std::string(brevora::record_kind_name(rec.record.kind)) + ":" + rec.record.content;
    }
    return out;
}

// One metadata value of record `i`, as JSON text ("absent" when the key is missing).
inline std::function<std::string(const Records&)> value_of(size_t i, std::string key) {
    return [i, key](const Records& r) -> std::string {
        if (!r.ok() || r->size() <= i) return "no record";
        const auto& m = (*r)[i].record.metadata;
        return m.contains(key) ? m[key].dump() : "absent";
    };
}

}  // namespace dialect_test
