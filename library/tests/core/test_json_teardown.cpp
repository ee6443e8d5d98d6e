// Freeing metadata allocates nothing, whatever its shape: out of memory, a value dropped from a
// destructor or an assignment would otherwise end the process. Allocations are counted by a
// replacement of the global allocation functions (not under a sanitizer, which brings its own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "chunk.h"
#include "json.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BREVORA_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BREVORA_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef BREVORA_COUNTS_ALLOCATIONS
#define BREVORA_COUNTS_ALLOCATIONS 1
#endif

namespace {
thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;
}  // namespace

#if BREVORA_COUNTS_ALLOCATIONS
// The replacements below pair malloc with free; the compiler sees only new with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (t_counting) ++t_allocations;
    for (;;) {
        if (void* p = std::malloc(n ? n : 1)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace brevora;

namespace {

// Allocations made by `f` on this thread.
template <typename F>
size_t allocations_of(F&& f) {
    t_allocations = 0;
    t_counting = true;
    f();
    t_counting = false;
    return t_allocations;
}

Json nested(int depth) {
    Json root = Json::object();
    Json* at = &root;
    for (int i = 0; i < depth; ++i) {
        (*at)["list"] = Json::array({i, "text long enough to live on the heap, not in the string"});
        at = &(*at)["k"];
    }
    return root;
}

Json wide(int n) {
    Json j = Json::object();
    for (int i = 0; i < n; ++i)
        j[std::to_string(i)] = Json::array({i, Json::object({{"x", "y"}, {"z", Json::array({1, 2})}}), Json::array()});
    return j;
}

}  // namespace

TEST(JsonTeardown, DroppingAnyShapeOfValueAllocatesNothing) {
    if (!BREVORA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer owns the allocation functions";
    const Json shapes[] = {
        Json(), Json("a text that does not fit the inline buffer of a string"), Json::object(), Json::array(),
        Json::parse(R"({"a":[1,[2,[3,{"b":{}}]],{"c":[]}],"d":null,"e":"s"})"),
        Json::parse(R"([[[[[]]]],{},[{"x":[{"y":[1,2,3]}]}],"tail"])"),
        Json::binary({1, 2, 3}), nested(3000), wide(3000),
    };
    for (const Json& shape : shapes) {
        const std::string what = shape.dump().substr(0, 60);
        {
            Json j = shape;
            EXPECT_EQ(allocations_of([&] { Json gone = std::move(j); }), 0u) << "destroyed: " << what;
        }
        {
            Json j = shape;
            Json replacement = Json::array();
            EXPECT_EQ(allocations_of([&] { j = std::move(replacement); }), 0u) << "assigned over: " << what;
        }
        if (shape.is_structured()) {
            Json j = shape;
            EXPECT_EQ(allocations_of([&] { j.clear(); }), 0u) << "cleared: " << what;
            EXPECT_TRUE(j.empty());
        }
    }
}

TEST(JsonTeardown, ChunksAndTheirMetadataAreFreedWithoutAllocating) {
    if (!BREVORA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer owns the allocation functions";
    auto chunks = std::make_unique<ChunkList>();
    for (int i = 0; i < 200; ++i) {
        Json meta = Json::object();
        meta["heading_path"] = Json::array({"Chapter one of the long book", "A section of the chapter"});
        meta["document_metadata"] = wide(3);
        chunks->push_back(Chunk{std::string(100, 'x'), "Section", std::move(meta), nullptr});
    }
    EXPECT_EQ(allocations_of([&] { chunks.reset(); }), 0u);
}

TEST(JsonTeardown, ValuesKeepTheirContentUntilDropped) {
    // The replacement destructor frees; it must not disturb values still alive next to it.
    Json doc = Json::parse(R"({"keep":{"a":[1,2,{"b":"c"}]},"drop":{"x":[[[]]]}})");
    doc.erase("drop");
    doc["keep"]["a"].erase(0);
    EXPECT_EQ(doc.dump(), R"({"keep":{"a":[2,{"b":"c"}]}})");
    Json copy = doc;
    doc = nullptr;
    EXPECT_EQ(copy.dump(), R"({"keep":{"a":[2,{"b":"c"}]}})");
}
