// Window ranges: the stepping, the last window and sizes at the edge of 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "modes/window_range.h"

using brevora::modes::LastWindow;
using brevora::modes::next_window;
using brevora::modes::WindowRange;

namespace {

std::vector<WindowRange> all_windows(uint64_t count, uint64_t size, uint64_t overlap, LastWindow last) {
    std::vector<WindowRange> out;
    for (auto w = next_window(std::nullopt, count, size, overlap, last); w && out.size() < 100;
         w = next_window(w, count, size, overlap, last))
        out.push_back(*w);
    return out;
}

}  // namespace

TEST(WindowRange, Table) {
    constexpr uint64_t MAX = UINT64_MAX;
    using W = std::vector<WindowRange>;
    struct Case {
        uint64_t count, size, overlap;
        W reaches_end;    // LastWindow::ReachesEnd
        W starts_inside;  // LastWindow::StartsInside
    };
    const Case cases[] = {
        {0, 3, 1, {}, {}},                                          // no items
        {5, 0, 0, {}, {}},                                          // zero size
        {5, 3, 3, {}, {}},                                          // overlap == size
        {5, 3, 7, {}, {}},                                          // overlap > size
        {5, 3, 1, {{0, 3}, {2, 5}}, {{0, 3}, {2, 5}, {4, 5}}},      // the last window ends exactly
        {6, 3, 1, {{0, 3}, {2, 5}, {4, 6}}, {{0, 3}, {2, 5}, {4, 6}}},
        {6, 3, 0, {{0, 3}, {3, 6}}, {{0, 3}, {3, 6}}},              // exact multiple, no overlap
        {7, 3, 0, {{0, 3}, {3, 6}, {6, 7}}, {{0, 3}, {3, 6}, {6, 7}}},
        {5, 3, 2, {{0, 3}, {1, 4}, {2, 5}}, {{0, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 5}}},
        {2, 3, 1, {{0, 2}}, {{0, 2}}},                              // one window shorter than size
        {1, 1, 0, {{0, 1}}, {{0, 1}}},
        {4, MAX, 0, {{0, 4}}, {{0, 4}}},                            // huge size: no start + size
        {4, MAX, MAX - 1, {{0, 4}}, {{0, 4}, {1, 4}, {2, 4}, {3, 4}}},
        {MAX, MAX / 2 + 1, 0, {{0, MAX / 2 + 1}, {MAX / 2 + 1, MAX}}, {{0, MAX / 2 + 1}, {MAX / 2 + 1, MAX}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " size " << c.size << " overlap " << c.overlap);
        EXPECT_EQ(all_windows(c.count, c.size, c.overlap, LastWindow::ReachesEnd), c.reaches_end);
        EXPECT_EQ(all_windows(c.count, c.size, c.overlap, LastWindow::StartsInside), c.starts_inside);
    }
}

TEST(WindowRange, StepsNearTheEndOfSixtyFourBits) {
    constexpr uint64_t MAX = UINT64_MAX;
    // A window of all items stops at once; the tails of one-item steps go on to the last item.
    EXPECT_EQ(all_windows(MAX, MAX, MAX - 1, LastWindow::ReachesEnd), (std::vector<WindowRange>{{0, MAX}}));
    auto tail = next_window(WindowRange{MAX - 2, MAX}, MAX, MAX, MAX - 1, LastWindow::StartsInside);
    ASSERT_TRUE(tail);
    EXPECT_EQ(*tail, (WindowRange{MAX - 1, MAX}));
    EXPECT_FALSE(next_window(tail, MAX, MAX, MAX - 1, LastWindow::StartsInside));
    // Windows of two near the end: the last full one, then none past the count.
    auto w = next_window(WindowRange{MAX - 3, MAX - 1}, MAX, 2, 0, LastWindow::ReachesEnd);
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, (WindowRange{MAX - 1, MAX}));
    EXPECT_FALSE(next_window(w, MAX, 2, 0, LastWindow::ReachesEnd));
    EXPECT_FALSE(next_window(w, MAX, 2, 0, LastWindow::StartsInside));
    // A step larger than what is left ends the windows instead of wrapping.
    EXPECT_FALSE(next_window(WindowRange{MAX - 5, MAX - 4}, MAX - 4, MAX, 1, LastWindow::StartsInside));
}

TEST(WindowRange, TheWalkNumbersEachWindowAndStopsAtTheFirstFailure) {
    using brevora::ChunkError;
    using brevora::Status;
    std::vector<std::pair<WindowRange, uint64_t>> seen;
    auto record = [&](WindowRange w, uint64_t index) -> Status {
        seen.emplace_back(w, index);
        return brevora::ok_status();
    };
    ASSERT_TRUE(brevora::modes::each_window(5, 3, 2, LastWindow::ReachesEnd, record).ok());
    ASSERT_EQ(seen.size(), 3u);
    for (uint64_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, all_windows(5, 3, 2, LastWindow::ReachesEnd)[i]);
        EXPECT_EQ(seen[i].second, i);
    }
    // A window that fails (its budget ran out) is the walk's result; none after it is visited.
    uint64_t visited = 0;
    auto fail_fourth = [&](WindowRange, uint64_t index) -> Status {
        ++visited;
        if (index == 3) return ChunkError::parse("budget");
        return brevora::ok_status();
    };
    Status st = brevora::modes::each_window(100, 2, 1, LastWindow::StartsInside, fail_fourth);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, "budget");
    EXPECT_EQ(visited, 4u);
    // No windows: nothing visited, nothing failed.
    EXPECT_TRUE(brevora::modes::each_window(0, 3, 1, LastWindow::ReachesEnd, [](WindowRange, uint64_t) -> Status {
                    ADD_FAILURE() << "no window over no items";
                    return brevora::ok_status();
                }).ok());
}
