// Two stages of one document's work on two threads: a first stage (parsing, say) runs a few items
// ahead on a kept thread while this thread takes each item in order (building records).
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

#include "runtime/budgets.h"
#include "runtime/channel.h"
#include "runtime/kept_threads.h"

namespace brevora::runtime::run_ahead {

// Runs `produce(emit)` on a kept thread (runtime/kept_threads.h), where `emit(Item&&)` hands on one
// item and returns false once no more are wanted, and calls `take(Item&)` here for each item, in
// order; `take` returns false to stop. Items are handed back to the producing thread once taken
// and freed there by `release` (see channel::ReturnBin), so whatever `take` left in them is freed
// by the allocator that made it. At most `ahead` items wait.
//
// Returns false when no thread could be had; nothing was produced then. A fault of `produce` is
// rethrown here once it has ended; when `take` stops early or throws, `produce` stops at its next
// item and has ended before this returns.
template <typename Item, typename Produce, typename Take>
bool run(size_t ahead, void (*release)(Item&) noexcept, Produce&& produce, Take&& take) {
    auto [tx, rx] = channel::bounded<Item>(ahead);
    channel::ReturnBin<Item> spent(release);
    std::exception_ptr fault;
    kept_threads::Finished finished;
    const bool started = kept_threads::run([&produce, &spent, &fault, &finished, &tx = tx] {
        {
            auto sender = std::move(tx);  // the receiver's stream ends here, after the last item
            try {
                produce([&sender, &spent](Item&& item) {
                    spent.release_all();
                    return sender.send(std::move(item));
                });
            } catch (...) {
                fault = std::current_exception();
            }
            spent.release_all();
        }
        finished.set();
    });
    if (!started) return false;
    // Dropping the receiver makes the producer's next send fail; its end is waited for on every
    // way out.
    struct Stop {
        std::optional<channel::Receiver<Item>> rx;
        kept_threads::Finished& finished;
        bool waited = false;
        void wait() {
            rx.reset();
            if (!waited) finished.wait();
            waited = true;
        }
        ~Stop() { wait(); }
    } stop{std::move(rx), finished};
    while (auto item = stop.rx->receive()) {
        const bool more = take(*item);
        spent.put(std::move(*item));
        if (!more) break;
    }
    stop.wait();
    spent.release_all();  // what came back after the producer's last item
    if (fault) std::rethrow_exception(fault);
    return true;
}

// The blocks of one slice of a text, in the order the slices are read; `last` marks the final one.
template <typename Block>
struct Slice {
    std::vector<Block> blocks;
    bool last = false;
};

using budgets::PARALLEL_SLICES;
using budgets::SLICES_AHEAD;

template <typename Block>
void release_slice(Slice<Block>& slice) noexcept {
    std::vector<Block>().swap(slice.blocks);
}

// Cuts a text of `text_size` bytes into blocks with `parse_slices(emit)`, which hands each slice
// to `emit(Slice<Block>&&)` (false: stop) and the last one always, and builds from each with
// `take(Slice<Block>&)` (false: stop). A text of PARALLEL_SLICES slices or more is cut on a
// thread of its own (run), the rest here; blocks whose text `take` only read are freed by the
// thread that made them.
template <typename Block, typename ParseSlices, typename Take>
void slices(size_t text_size, size_t slice_bytes, ParseSlices&& parse_slices, Take&& take) {
    if (text_size / slice_bytes >= PARALLEL_SLICES &&
        run<Slice<Block>>(SLICES_AHEAD, release_slice<Block>, parse_slices, take))
        return;
    parse_slices([&take](Slice<Block>&& slice) { return take(slice); });
}

}  // namespace brevora::runtime::run_ahead
