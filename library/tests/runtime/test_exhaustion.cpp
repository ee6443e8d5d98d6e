// Memory exhaustion: the error it becomes on every path out of the core, the channel's last result,
// freeing metadata without allocating, the allocation-failure handler's policy, and threads made
// ready with every module's thread-local data.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "runtime/exhaustion.h"
#include "base/fault_guard.h"
#include "base/producer_stream.h"
#include "base/json.h"

using namespace brevora;

namespace {
template <typename E>
std::exception_ptr caught(E e) {
    try {
        throw e;
    } catch (...) {
        return std::current_exception();
    }
}
}  // namespace

TEST(Exhaustion, EveryGuardTurnsBadAllocIntoOutOfMemoryAndKeepsOtherFaultTexts) {
    struct Row {
        std::exception_ptr fault;
        ChunkError::Kind kind;
        std::string message;
    };
    const Row rows[] = {
        {caught(std::bad_alloc()), ChunkError::Kind::OutOfMemory, "out of memory"},
        {caught(std::bad_array_new_length()), ChunkError::Kind::OutOfMemory, "out of memory"},
        {caught(std::length_error("vector::reserve")), ChunkError::Kind::Parse, "internal parser panic: vector::reserve"},
        {caught(7), ChunkError::Kind::Parse, "internal parser panic: unknown panic payload"},
    };
    for (const Row& row : rows) {
        ChunkError direct = internal_panic_error(row.fault);
        EXPECT_EQ(direct.kind, row.kind) << row.message;
        EXPECT_EQ(direct.message, row.message);
        auto guarded = fault_guard([&]() -> Result<int> { std::rethrow_exception(row.fault); });
        ASSERT_FALSE(guarded.ok());
        EXPECT_EQ(guarded.error(), direct);
        EXPECT_EQ(is_out_of_memory(row.fault), row.kind == ChunkError::Kind::OutOfMemory);
    }
    EXPECT_FALSE(is_out_of_memory(nullptr));
    EXPECT_EQ(ChunkError::out_of_memory().display(), "out of memory");
}

TEST(Exhaustion, ProducerOutOfMemoryComesAfterWhatWasSentAndEndsTheStream) {
    auto src = spawn_producer(8, [](ResultSender& tx) {
        for (int i = 0; i < 3; ++i) tx.send(Chunk{std::to_string(i), "t", Meta(Json::object())});
        throw std::bad_alloc();
    });
    for (int i = 0; i < 3; ++i) {
        auto r = src->next();
        ASSERT_TRUE(r && r->ok());
        EXPECT_EQ(r->value().content, std::to_string(i));
    }
    auto err = src->next();
    ASSERT_TRUE(err && !err->ok());
    EXPECT_EQ(err->error().kind, ChunkError::Kind::OutOfMemory);
    EXPECT_FALSE(src->next().has_value());
}

TEST(Exhaustion, LastResultOfAChannelWhoseReceiverIsGoneIsDropped) {
    auto [tx, rx] = runtime::channel::bounded<Result<Chunk>>(1);
    { auto gone = std::move(rx); }
    tx.finish_with(ChunkError::out_of_memory());  // no receiver: nothing kept, nothing fails
}

TEST(Exhaustion, ReleaseTreeEmptiesEveryShapeOfMetadata) {
    Json deep = Json::object();
    Json* at = &deep;
    for (int i = 0; i < 2000; ++i) at = &(*at)["k"];  // objects nested 2000 deep
    *at = "leaf";
    Json wide = Json::object();
    for (int i = 0; i < 5000; ++i) wide[std::to_string(i)] = Json::array({i, Json::object({{"x", "y"}}), Json::array()});
    const Json cases[] = {
        Json(), Json(7), Json("text"), Json::object(), Json::array(),
        Json::parse(R"({"a":[1,[2,[3,{"b":{}}]],{"c":[]}],"d":null,"e":"s"})"),
        Json::parse(R"([[[[[]]]],{},[{"x":[{"y":[1,2,3]}]}]])"), deep, wide,
    };
    for (const Json& original : cases) {
        Json j = original;
        release_tree(j);
        EXPECT_EQ(j.type(), original.type());
        if (j.is_structured()) {
            EXPECT_TRUE(j.empty()) << original.dump().substr(0, 80);
        } else {
            EXPECT_EQ(j, original);
        }
    }
    ChunkList chunks(3, Chunk{"c", "t", Meta(Json::parse(R"({"heading_path":["a","b"],"meta":{"n":1}})"))});
    release_chunks(chunks);
    EXPECT_TRUE(chunks.empty());
}

namespace {
// Calls the allocation-failure handler from its destructor, as a metadata destructor whose
// scratch allocation failed would, and notes whether the handler let it try again.
struct RetriesWhileUnwinding {
    std::new_handler handler;
    bool* retried;
    ~RetriesWhileUnwinding() {
        handler();  // throwing here would end the test binary
        *retried = true;
    }
};
}  // namespace

TEST(Exhaustion, OrdinaryWorkFailsAtOnceWhileUnwindingGetsTheReserve) {
    runtime::make_thread_ready();
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_THROW(handler(), std::bad_alloc);  // the reserve is kept for the unwinding to come
    bool retried = false;
    try {
        RetriesWhileUnwinding pending{handler, &retried};
        throw std::runtime_error("allocation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(retried);
    runtime::make_thread_ready();  // takes a new reserve for later tests
}

TEST(Exhaustion, FailedAllocationsAreCountedPerThreadAndFreeingScopesGetTheReserve) {
    runtime::make_thread_ready();
    std::new_handler handler = std::get_new_handler();
    const uint64_t mark = runtime::failed_allocations();
    EXPECT_NO_THROW(runtime::throw_if_exhausted_since(mark));
    EXPECT_THROW(handler(), std::bad_alloc);
    EXPECT_EQ(runtime::failed_allocations(), mark + 1);
    EXPECT_THROW(runtime::throw_if_exhausted_since(mark), std::bad_alloc);
    uint64_t other_thread = 0;
    std::thread([&] { other_thread = runtime::failed_allocations(); }).join();
    EXPECT_EQ(other_thread, 0u);  // another thread's calls are not failed by this one's exhaustion
    {
        runtime::FreeingScope freeing;
        EXPECT_NO_THROW(handler());  // the reserve: the allocation is tried again
        EXPECT_THROW(handler(), std::bad_alloc);  // spent
    }
    runtime::make_thread_ready();  // takes a new reserve for later tests
    {
        runtime::FreeingScope freeing;
        EXPECT_NO_THROW(handler());
    }
    runtime::make_thread_ready();
}

namespace {
int count_without_thread_data(dl_phdr_info* info, size_t, void* data) {
    if (info->dlpi_tls_modid != 0 && info->dlpi_tls_data == nullptr) ++*static_cast<size_t*>(data);
    return 0;
}
// Loaded modules whose thread-local block the calling thread lacks.
size_t modules_without_thread_data() {
    size_t n = 0;
    dl_iterate_phdr(count_without_thread_data, &n);
    return n;
}
}  // namespace

TEST(Exhaustion, AReadyThreadHasTheThreadDataOfEveryLoadedModule) {
    size_t ready = 1, loaded = 0, ready_again = 1;
    void* module = nullptr;
    std::thread([&] {
        runtime::make_thread_ready();
        ready = modules_without_thread_data();
        module = dlopen(BREVORA_THREAD_DATA_MODULE, RTLD_NOW | RTLD_LOCAL);
        loaded = modules_without_thread_data();  // made on first use only, unless made ready
        runtime::make_thread_ready();
        ready_again = modules_without_thread_data();
    }).join();
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(loaded, 1u);
    EXPECT_EQ(ready_again, 0u);
    // A thread born after the load is made ready with it too.
    size_t born_later = 1;
    std::thread([&] {
        runtime::make_thread_ready();
        born_later = modules_without_thread_data();
    }).join();
    EXPECT_EQ(born_later, 0u);
    dlclose(module);
}

namespace {
// Fills the address space left under a limit a little above what the process holds, and frees it
// again.
struct Hog {
    struct Block {
        Block* next;
    };
    Block* blocks = nullptr;
    void fill() {
        for (size_t size = size_t{1} << 20; size >= sizeof(Block); size /= 2)
            while (void* b = std::malloc(size)) blocks = new (b) Block{blocks};
    }
    void empty() {
        while (blocks) std::free(std::exchange(blocks, blocks->next));
    }
};

bool limit_address_space_to_current_plus(size_t bytes) {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    const bool read = f && std::fscanf(f, "%lu", &pages) == 1;
    if (f) std::fclose(f);
    const rlimit lim{pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + bytes, RLIM_INFINITY};
    return read && setrlimit(RLIMIT_AS, &lim) == 0;
}

// In a forked child: with no room left, making the thread ready for a module loaded since its last
// entry is refused and makes nothing; with room again it is made. 0, or which step failed.
int refused_while_full_then_made() {
    if (modules_without_thread_data() != 1) return 2;
    if (!limit_address_space_to_current_plus(size_t{64} << 20)) return 3;
    // A fixed threshold: after the tests before this one freed large blocks, the allocator would
    // have raised its own, the hog's large blocks would come from the heap, and emptying it would
    // not give their address space back.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    Hog hog;
    hog.fill();
    const bool ready_when_full = runtime::make_thread_ready();  // the C library would end the process here
    const size_t missing_when_full = modules_without_thread_data();
    hog.empty();
    if (ready_when_full) return 4;
    if (missing_when_full != 1) return 5;
    if (!runtime::make_thread_ready()) return 6;
    return modules_without_thread_data() == 0 ? 0 : 7;
}
}  // namespace

TEST(Exhaustion, AThreadWithNoRoomForItsThreadDataIsRefusedWithoutEndingTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
#endif
    ASSERT_TRUE(runtime::make_thread_ready());
    void* module = dlopen(BREVORA_THREAD_DATA_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(refused_while_full_then_made());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    dlclose(module);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "127: the C library ended the process; else the step that failed";
}

// A child forked while other threads enter calls can enter one too: each entry walks the loaded
// objects under the C library's lock on their list, which a fork leaves as it was, held for good
// in the child when another thread was walking. Only a hang reaches the deadline.
TEST(Exhaustion, AChildForkedWhileOtherThreadsEnterCallsEntersOne) {
    ASSERT_TRUE(runtime::make_thread_ready());
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) (void)runtime::make_thread_ready();
        });
    std::string failed;
    for (int n = 0; n < 200 && failed.empty(); ++n) {
        const pid_t child = fork();
        if (child < 0) {
            failed = "fork failed";
            break;
        }
        if (child == 0) _exit(runtime::make_thread_ready() ? 0 : 3);
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; done == 0 && waited < 60000; waited += 10) {
            done = waitpid(child, &status, WNOHANG);
            if (done == 0) usleep(10000);
        }
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            failed = "child " + std::to_string(n) + " hung";
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed = "child " + std::to_string(n) + " ended with status " + std::to_string(status);
        }
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed, "");
}
