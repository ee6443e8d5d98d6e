/*
 * Checks the core types the chunkers share: how mode arguments are refused, how records turn into
 * chunks, how errors read as text, and how results and faults cross a producer stream or a guard.
 * The common thread is that a failure stays a value: an exception thrown inside a producer or a
 * guarded call must reach the caller as a ChunkError. The stream tests run a producer alongside
 * the reader, so they rely on blocking calls for their timing, not on sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/chunk.h"
#include "dispatch.h"
#include "base/error.h"
#include "modes/mode.h"
#include "base/producer_stream.h"

using namespace brevora;

TEST(ValidateModeArgs, OnlyTheChosenModesArgumentsCount) {
    struct Case {
        const char* mode;
        uint64_t window, overlap, sentences, paragraphs;
        const char* error;  // nullptr: passes
    } cases[] = {
        {"sentence", 3, 1, 0, 15, "sentences_per_chunk must be greater than 0"},
        {"Sentence", 3, 1, 0, 15, nullptr},
        {"page_aware", 0, 0, 0, 0, "paragraphs_per_page must be greater than 0"},
        {"page_aware", 0, 9, 0, 1, nullptr},
        {"sliding_window", 0, 0, 3, 15, "window_size must be greater than 0"},
        {"sliding_window", 3, 3, 3, 15, "overlap must be less than window_size"},
        {"sliding_window", 3, 2, 3, 15, nullptr},
        {"default", 0, 0, 0, 0, nullptr},
        {"section", 0, 0, 0, 0, nullptr},
        {"semantic", 0, 0, 0, 0, nullptr},
        {"bogus", 0, 5, 0, 0, nullptr},
    };
    // The rows fix the edges: "Sentence" passes with the same zero that fails "sentence", so case
    // counts, and an overlap of 3 fails for a window of 3 where 2 passes. With window and overlap
    // both 0 the window message is expected, so that check must win.
    for (const auto& c : cases) {
        auto st = modes::validate(modes::parse(c.mode, c.window, c.overlap, c.sentences, c.paragraphs));
        if (c.error) {
            ASSERT_FALSE(st.ok()) << c.mode;
            EXPECT_EQ(st.error().kind, ChunkError::Kind::InvalidArgument);
            EXPECT_EQ(st.error().message, c.error);
        } else {
            EXPECT_TRUE(st.ok()) << c.mode;
        }
    }
}

TEST(RecordsToChunks, KindNamesBecomeContentTypes) {
    EXPECT_TRUE(records_to_chunks({}).empty());
    RecordList recs;
    recs.push_back({std::string(2000, 'x'), Meta(Json::object({{"k", 1}})), RecordKind::ShortDisconnectedParagraph});
    recs.push_back({"t", Meta(Json::object()), RecordKind::PageAware});
    // The list is moved in and not read again; the 2000-byte text must come out at its full
    // length.
    auto chunks = records_to_chunks(std::move(recs));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].content_type, "short_disconnected_paragraph");
    EXPECT_EQ(chunks[0].content.size(), 2000u);
    EXPECT_EQ(chunks[0].metadata["k"], 1);
    EXPECT_EQ(chunks[1].content_type, "page_aware");
}

TEST(ChunkErrorText, DisplayAndPanicMessages) {
    EXPECT_EQ(ChunkError::unsupported("x").display(), "unsupported: x");
    EXPECT_EQ(ChunkError::invalid_argument("x").display(), "invalid argument: x");
    EXPECT_EQ(ChunkError::parse("x").display(), "parse error: x");
    auto io = ChunkError::io(2);
    // The message is the bare system text for errno 2; only display() puts the kind in front.
    EXPECT_EQ(io.message, "No such file or directory (os error 2)");
    EXPECT_EQ(io.display(), "io error: No such file or directory (os error 2)");

    // Must be called with something that throws: the text after the catch is returned otherwise,
    // so a thrower that does nothing fails the comparison. It is spelled as std::string because a
    // lambda's returns must all deduce one type.
    auto payload = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return panic_message(std::current_exception());
        }
        return std::string("not thrown");
    };
    EXPECT_EQ(payload([] { throw std::runtime_error("boom"); }), "boom");
    EXPECT_EQ(payload([] { throw std::string("owned"); }), "owned");
    EXPECT_EQ(payload([] { throw "fixed"; }), "fixed");
    EXPECT_EQ(payload([] { throw 42; }), "unknown panic payload");
    // A null exception_ptr cannot be rethrown to look inside, so it has to get the fallback text.
    EXPECT_EQ(panic_message(nullptr), "unknown panic payload");
}

TEST(ProducerStream, HandsOutEveryResultThenEnds) {
    auto src = spawn_producer(4, [](ResultSender& tx) {
        for (int i = 0; i < 50; ++i) tx.send(Chunk{std::to_string(i), "t", Meta(Json::object())});
        tx.send(ChunkError::parse("late failure"));
    });
    for (int i = 0; i < 50; ++i) {
        auto r = src->next();
        ASSERT_TRUE(r && r->ok());
        EXPECT_EQ(r->value().content, std::to_string(i));
    }
    // The error is one more item, after the 50 chunks; the end is the empty optional that follows
    // it.
    auto err = src->next();
    ASSERT_TRUE(err && !err->ok());
    EXPECT_EQ(err->error().message, "late failure");
    EXPECT_FALSE(src->next().has_value());
    EXPECT_FALSE(src->next().has_value());  // ended stays ended
}

TEST(ProducerStream, DroppingTheSourceStopsABlockedProducer) {
    // Captured by value as shared pointers, so both live as long as the producer's lambda, even if
    // a failed ASSERT leaves this test early.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> stopping = stopped->get_future();
    auto sent = std::make_shared<std::atomic<int>>(0);
    {
        auto src = spawn_producer(2, [stopped, sent](ResultSender& tx) {
            // Endless producer: only a failed send ends it.
            while (tx.send(Chunk{"x", "t", Meta(Json::object())})) ++*sent;
            stopped->set_value();
        });
        // Reading one result first proves the producer is running before the closing brace drops
        // the source.
        ASSERT_TRUE(src->next().has_value());
    }
    stopping.wait();  // a producer that never stops hangs here, and the test runner's limit fails it
    // One result read plus the bound of 2 makes 3 sends; 4 leaves one to spare.
    EXPECT_LE(*sent, 4);  // bounded: the producer never ran far ahead
}

TEST(ProducerStream, FaultInProducerBecomesParseError) {
    auto src = spawn_producer(1, [](ResultSender&) { throw std::runtime_error("bad table"); });
    auto r = src->next();
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().message, "internal parser panic: bad table");
    EXPECT_FALSE(src->next().has_value());
}

#include "base/fault_guard.h"

TEST(FaultGuard, FaultBecomesParseErrorAndResultsPassThrough) {
    // The return type is written out because a lambda that only throws would deduce void.
    auto faulted = fault_guard([]() -> Result<int> { throw std::out_of_range("vector::at"); });
    ASSERT_FALSE(faulted.ok());
    EXPECT_EQ(faulted.error().kind, ChunkError::Kind::Parse);
    EXPECT_EQ(faulted.error().message, "internal parser panic: vector::at");
    auto unknown = fault_guard([]() -> Result<int> { throw 7; });
    EXPECT_EQ(unknown.error().message, "internal parser panic: unknown panic payload");
    // An error that is returned, not thrown, keeps its own kind and is not turned into Parse.
    auto passed = fault_guard([]() -> Result<int> { return ChunkError::io(2); });
    EXPECT_EQ(passed.error().kind, ChunkError::Kind::Io);
    EXPECT_EQ(*fault_guard([]() -> Result<int> { return 5; }), 5);
}

// The shapes the module's calls take through the guard: a stream step (none at the end) and a
// producer's status.
TEST(FaultGuard, StepsAndStatusesComeBackAsErrors) {
    // The fault must come back inside a filled optional: an empty one means the end, and a broken
    // stream would pass for a finished one.
    auto step = fault_guard([]() -> std::optional<Result<int>> { throw std::logic_error("bad row"); });
    ASSERT_TRUE(step.has_value() && !step->ok());
    EXPECT_EQ(step->error(), ChunkError::parse("internal parser panic: bad row"));
    EXPECT_FALSE(fault_guard([]() -> std::optional<Result<int>> { return std::nullopt; }).has_value());
    // bad_alloc is a std::exception too, yet it must keep a kind of its own and not become Parse.
    auto exhausted = fault_guard([]() -> Status { throw std::bad_alloc(); });
    EXPECT_EQ(exhausted.error().kind, ChunkError::Kind::OutOfMemory);
    EXPECT_TRUE(fault_guard([]() -> Status { return Unit{}; }).ok());
}
