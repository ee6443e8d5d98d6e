// Alternate content (mc:AlternateContent): of each group one branch is read, the first Choice
// whose requirements the reader understands, else the Fallback. Both branches hold the same
// content in two forms, so reading both would give every text twice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/xml_reader.h"

namespace brevora::docx::walker {

class AlternateContent {
public:
    enum class Step {
        Element,  // not a group or a branch: read it
        Taken,    // a group, or the branch it reads: go on into it
        Skipped,  // a branch it does not read: skip the element whole
    };
    // An element opens; `depth` already counts it unless it is empty.
    Step start(const xml::Event& ev, std::string_view local, size_t depth, bool empty);
    // An element at `depth` closes.
    void end(size_t depth);

private:
    struct Frame {
        size_t depth;  // of the AlternateContent element
        bool chosen = false;
    };
    std::vector<Frame> frames_;
};

// The part's XML with the branches an AlternateContent reader passes over cut out, for the
// readers of side parts that scan all of a part's text; the text as it stands when it holds no
// alternate content or is not well formed.
std::string without_unread_branches(std::string_view xml_text);

}  // namespace brevora::docx::walker
