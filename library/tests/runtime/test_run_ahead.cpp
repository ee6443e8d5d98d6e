/*
 * Drives a producer that emits string items against a taker that consumes them, and checks order,
 * early stopping and faults thrown on either side. The producer made by numbered counts an item
 * once emit has accepted it and quits when emit returns false, so the counter shows how far it
 * got. The tests read that counter once run has returned or thrown.
 */
#include "runtime/run_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevora {
namespace {

using Item = std::vector<std::string>;

// Swapping with an empty vector gives up the item's storage too, which clear() would keep.
void release_item(Item& item) noexcept { Item().swap(item); }

// Produces `count` items of one string each, numbered from 0, counting what it sent.
auto numbered(int count, std::atomic<int>& sent) {
    return [count, &sent](auto&& emit) {
        for (int i = 0; i < count; ++i) {
            if (!emit(Item{std::to_string(i)})) return;
            ++sent;
        }
    };
}

TEST(RunAhead, TakesEveryItemInOrder) {
    std::atomic<int> sent = 0;
    std::vector<std::string> got;
    bool ran = runtime::run_ahead::run<Item>(2, release_item, numbered(100, sent), [&](Item& item) {
        got.push_back(item.at(0));
        return true;
    });
    ASSERT_TRUE(ran);
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], std::to_string(i));
    EXPECT_EQ(sent, 100);
}

TEST(RunAhead, StoppingEarlyStopsTheProducer) {
    std::atomic<int> sent = 0;
    int taken = 0;
    // The third item makes the test 3 < 3 false, so the taker refuses more after exactly three.
    runtime::run_ahead::run<Item>(2, release_item, numbered(100000, sent), [&](Item&) { return ++taken < 3; });
    EXPECT_EQ(taken, 3);
    // The producer is joined before run returns, a few items ahead at most.
    EXPECT_LT(sent.load(), 3 + 2 + 2);
}

TEST(RunAhead, FaultsComeBackToTheCallerAfterTheItemsBeforeThem) {
    std::vector<std::string> got;
    auto failing = [](auto&& emit) {
        emit(Item{"a"});
        emit(Item{"b"});
        throw std::runtime_error("producer failed");
    };
    // Two items fit in the four allowed ahead, so the producer may throw before the taker has seen
    // either; both must still arrive first.
    EXPECT_THROW(runtime::run_ahead::run<Item>(4, release_item, failing,
                                      [&](Item& item) {
                                          got.push_back(item.at(0));
                                          return true;
                                      }),
                 std::runtime_error);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));

    auto exhausted = [](auto&&) { throw std::bad_alloc(); };
    EXPECT_THROW(runtime::run_ahead::run<Item>(4, release_item, exhausted, [](Item&) { return true; }), std::bad_alloc);
}

TEST(RunAhead, AFaultOfTheTakerStopsAndJoinsTheProducer) {
    std::atomic<int> sent = 0;
    EXPECT_THROW(runtime::run_ahead::run<Item>(2, release_item, numbered(100000, sent),
                                      [](Item&) -> bool { throw std::bad_alloc(); }),
                 std::bad_alloc);
    // The taker throws on its first item, so the bound starts from one, not three.
    EXPECT_LT(sent.load(), 1 + 2 + 2);
}

}  // namespace
}  // namespace brevora
