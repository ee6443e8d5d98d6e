// Where the windows of a sliding-window mode start and end: the one computation every model's
// windows share.
#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"

namespace brevora::modes {

// The items [start, end) of one window.
struct WindowRange {
    uint64_t start = 0, end = 0;
    bool operator==(const WindowRange&) const = default;
};

// Which window is the last one.
enum class LastWindow : uint8_t {
    ReachesEnd,    // the first window that takes the last item
    StartsInside,  // the last window that starts before the end: shorter tails follow the first
                   // window that takes the last item while the step allows
};

// The windows of `size` items over `count` items, each starting `size - overlap` items after the
// one before: the window after `previous`, or the first when there is none. None after the last
// one, none over no items, and none when size is 0 or overlap is not below size. Nothing in it
// overflows, whatever the sizes.
std::optional<WindowRange> next_window(std::optional<WindowRange> previous, uint64_t count, uint64_t size,
                                       uint64_t overlap, LastWindow last);

// The sliding window of every model whose items are counted before it cuts (text blocks, Word and
// PowerPoint paragraphs and slides, the paragraphs of .doc and .ppt, a workbook's sheets): each
// window of next_window in order, with its index from 0, handed to `visit(WindowRange, index)`,
// which returns a Status. The first failure (a budget run out) ends the walk and is its result.
// A model keeps what is its own: its units, their text and metadata, and what its budget counts.
template <typename Visit>
Status each_window(uint64_t count, uint64_t size, uint64_t overlap, LastWindow last, Visit&& visit) {
    uint64_t index = 0;
    for (auto w = next_window(std::nullopt, count, size, overlap, last); w;
         w = next_window(w, count, size, overlap, last), ++index)
        if (auto st = visit(*w, index); !st) return st;
    return ok_status();
}

}  // namespace brevora::modes
