// Where the windows of a sliding-window mode start and end: the one computation every family's
// windows share.
#pragma once

#include <cstdint>
#include <optional>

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

}  // namespace brevora::modes
