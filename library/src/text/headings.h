// The heading data that the modes' records carry, kept with the heading stack: one snapshot per
// stack state, so records under the same heading copy ready-made values instead of rebuilding them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/blocks/txt/txt_blocks.h"
#include "base/json.h"

namespace brevora::text {

// The text from its first ASCII digit on ("Heading 2" gives "2"); empty without a digit.
std::string heading_level_from_name(std::string_view name);

}  // namespace brevora::text

namespace brevora::text {

struct HeadingSnapshot {
    Json section_heading = nullptr;   // the innermost title, or null when no heading is open
    Json heading_path = Json::array();  // the titles, outermost first
    uint64_t section_level = 0;       // the innermost level, 0 when no heading is open
};

// A heading stack of (level, title) pairs. Every family keeps it by the same rule: a new heading
// removes the entries of its level or deeper and is pushed.
class HeadingTracker {
public:
    void push(uint8_t level, std::string title);
    const HeadingSnapshot& current() const { return current_; }
    uint64_t generation() const { return generation_; }

private:
    text::txt::HeadingStack stack_;
    HeadingSnapshot current_;
    uint64_t generation_ = 0;
};

}  // namespace brevora::text
