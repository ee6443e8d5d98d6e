#include "formats/md/structural_stream.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "exhaustion.h"
#include "formats/md/block_parser.h"
#include "platform/channel.h"
#include "platform/unicode.h"

namespace brevora::md::structural {

void StructuralStream::drain_builder(SpannedRecordList& out) {
    for (auto& r : builder_.take_records())
        if (auto done = merger_.push(std::move(r), kProseMergeThreshold)) out.push_back(std::move(*done));
}

SpannedRecordList StructuralStream::push(std::string_view slice) {
    SpannedRecordList out;
    for (auto& block : blocks_.push(slice)) builder_.advance(std::move(block));
    // The prose buffer stays open: a paragraph run may continue in the next slice.
    drain_builder(out);
    return out;
}

SpannedRecordList StructuralStream::finish() {
    SpannedRecordList out;
    for (auto& block : blocks_.finish()) builder_.advance(std::move(block));
    builder_.flush_prose();
    drain_builder(out);
    if (auto last = merger_.take_pending()) out.push_back(std::move(*last));
    return out;
}

namespace {

// The blocks of one slice, in the order the slices are read; `last` marks the final one.
struct ParsedSlice {
    std::vector<MdBlock> blocks;
    bool last = false;
};

// Texts of at least this many slices parse on a thread of their own, a few slices ahead of the
// records being built: the two stages take about the same time.
constexpr size_t kParallelSlices = 4;
constexpr size_t kSlicesAhead = 4;

// Cuts the text only at resume points (see block_stream.h), so the slices parse to the blocks of
// the whole text; the slices are views, nothing is copied. `parsed` gets each slice's blocks, the
// last one always (blank or not), and returns false to stop.
template <typename F>
void parse_slices(std::string_view text, size_t slice_bytes, F&& parsed) {
    uint64_t next_index = 0;
    auto parse = [&](std::string_view head, bool last) {
        ParsedSlice slice{{}, last};
        if (!unicode::is_blank(head)) {
            slice.blocks = common::parse_blocks_from(head, next_index);
            next_index += slice.blocks.size();
        }
        return parsed(std::move(slice));
    };
    block_stream::ResumeTracker resume;
    size_t base = 0;
    size_t upto = 0;
    while (upto < text.size()) {
        upto = std::min(text.size(), upto + slice_bytes);
        auto cut = resume.find(text.substr(base, upto - base));
        if (!cut) continue;
        resume.cut(*cut);
        std::string_view head = text.substr(base, *cut);
        base += *cut;
        if (!parse(head, false)) return;
    }
    parse(text.substr(base), true);
}

// Runs parse_slices on a thread of its own and hands each slice to `build` here, in order. False
// when no thread could be started (nothing was parsed then). A fault of the parsing thread is
// rethrown here once it has stopped; when `build` stops early or throws, the parser stops too.
// Blocks whose text was read in place go back to the parsing thread, which frees them.
void release_blocks(std::vector<MdBlock>& blocks) noexcept { std::vector<MdBlock>().swap(blocks); }

template <typename F>
bool parse_ahead(std::string_view text, size_t slice_bytes, F&& build) {
    auto [tx, rx] = channel::bounded<ParsedSlice>(kSlicesAhead);
    std::exception_ptr fault;
    channel::ReturnBin<std::vector<MdBlock>> spent(release_blocks);
    std::thread parser;
    try {
        parser = std::thread([text, slice_bytes, &fault, &spent, tx = std::move(tx)]() mutable {
            make_thread_ready();
            try {
                parse_slices(text, slice_bytes, [&tx, &spent](ParsedSlice&& slice) {
                    spent.release_all();
                    return tx.send(std::move(slice));
                });
            } catch (...) {
                fault = std::current_exception();
            }
            spent.release_all();
        });  // the sender ends with the thread: the receiver then sees the end
    } catch (const std::system_error&) {
        return false;
    }
    // Dropping the receiver makes the parser's next send fail; it is joined on every way out.
    struct Stop {
        std::optional<channel::Receiver<ParsedSlice>> rx;
        std::thread& parser;
        ~Stop() {
            rx.reset();
            if (parser.joinable()) parser.join();
        }
    } stop{std::move(rx), parser};
    while (auto slice = stop.rx->receive()) {
        const bool more = build(slice->blocks, slice->last);
        spent.put(std::move(slice->blocks));
        if (!more) break;
    }
    stop.rx.reset();
    parser.join();
    spent.release_all();
    if (fault) std::rethrow_exception(fault);
    return true;
}

}  // namespace

void produce_records(ByteView data, size_t slice_bytes, const std::function<bool(SpannedRecordList&&)>& sink) {
    std::string storage;
    const std::string_view text = common::decode_body_view(data, storage);
    if (unicode::is_blank(text)) return;
    if (slice_bytes == 0) slice_bytes = text.size();
    StructuralBuilder builder;
    ProseMerger merger;
    // Builds the records of a parsed slice and hands on what became final; false once the sink
    // wants no more.
    auto build = [&](std::vector<MdBlock>& blocks, bool last) {
        for (auto& block : blocks) builder.advance_from(block);
        if (last) builder.flush_prose();
        SpannedRecordList out;
        for (auto& r : builder.take_records())
            if (auto done = merger.push(std::move(r), kProseMergeThreshold)) out.push_back(std::move(*done));
        if (last)
            if (auto pending = merger.take_pending()) out.push_back(std::move(*pending));
        return out.empty() || sink(std::move(out));
    };
    if (text.size() / slice_bytes >= kParallelSlices && parse_ahead(text, slice_bytes, build)) return;
    parse_slices(text, slice_bytes, [&build](ParsedSlice&& slice) { return build(slice.blocks, slice.last); });
}

}  // namespace brevora::md::structural
