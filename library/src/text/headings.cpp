#include "text/headings.h"

#include <utility>

namespace brevora::modes {

void HeadingTracker::push(uint8_t level, std::string title) {
    txt::common::update_heading_stack(stack_, level, std::move(title));
    current_.section_heading = Json(stack_.back().second);
    current_.heading_path = txt::common::heading_path_json(stack_);
    current_.section_level = stack_.back().first;
    ++generation_;
}

}  // namespace brevora::modes
