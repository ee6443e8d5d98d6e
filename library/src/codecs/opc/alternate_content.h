// Alternate-content blocks ("AlternateContent" with "Choice" and "Fallback" branches) for the
// streaming XML readers of OOXML parts (slides, drawings). Both branches describe the same content,
// so a reader that took both would double it: the first Choice is read, the Fallback only when
// that Choice added nothing, and every other branch is skipped whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "codecs/xml_reader.h"

namespace brevora::opc {

class AlternateContent {
public:
    // Called first for every event, with the reader's depth after it: true when the event lies
    // in a skipped branch (the branch's own end tag included) and is to be dropped.
    bool skipping(const xml::Event& ev, size_t depth);
    // A start tag by its local name; true when it is a wrapper handled here (the reader ignores it).
    // `added` counts what the reader has produced so far; it tells whether a Choice gave anything.
    bool start(std::string_view name, size_t depth, uint64_t added);
    // An end tag; true when it closes a wrapper handled here.
    bool end(std::string_view name, size_t depth, uint64_t added);

private:
    struct Frame {
        size_t depth;  // reader depth of the AlternateContent element
        bool choice_taken = false;
        bool in_choice = false;
        bool choice_added = false;
        uint64_t mark = 0;  // `added` when the taken Choice began
    };
    std::vector<Frame> frames_;
    std::optional<size_t> skip_until_;  // while set: inside a skipped branch, until this depth
};

}  // namespace brevora::opc
