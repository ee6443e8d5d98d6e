#include "modes/window_range.h"

namespace brevora::modes {

std::optional<WindowRange> next_window(std::optional<WindowRange> previous, uint64_t count, uint64_t size,
                                       uint64_t overlap, LastWindow last) {
    if (size == 0 || overlap >= size) return std::nullopt;
    uint64_t start = 0;
    if (previous) {
        if (last == LastWindow::ReachesEnd && previous->end >= count) return std::nullopt;
        const uint64_t step = size - overlap;
        // Compared as distances, so that start + step is only formed when it stays below count.
        if (previous->start >= count || step >= count - previous->start) return std::nullopt;
        start = previous->start + step;
    }
    if (start >= count) return std::nullopt;
    return WindowRange{start, size >= count - start ? count : start + size};
}

}  // namespace brevora::modes
