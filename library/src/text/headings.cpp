/*
 * Keeps a heading stack and the snapshot derived from it in step, and cuts level text out of
 * names.
 */
#include "text/headings.h"

#include <utility>

namespace brevora::text {

std::string heading_level_from_name(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] >= '0' && name[i] <= '9') return std::string(name.substr(i));
    return {};
}

}  // namespace brevora::text

namespace brevora::text {

void HeadingTracker::push(uint8_t level, std::string title) {
    text::txt::update_heading_stack(stack_, level, std::move(title));
    // The update ends with a push, so back() exists; levels 1, 2, then 2 leave two entries.
    current_.section_heading = Json(stack_.back().second);
    current_.heading_path = text::txt::heading_path_json(stack_);
    current_.section_level = stack_.back().first;
    ++generation_;
}

}  // namespace brevora::text
