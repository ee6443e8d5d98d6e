// Allocations counted and made to fail, through a replacement of the global allocation functions
// (not under a sanitizer, which brings its own):
// - freeing metadata allocates nothing, whatever its shape: out of memory, a value dropped from a
//   destructor or an assignment would otherwise end the process;
// - a call whose allocations start failing at any point returns its whole result or fails as out
//   of memory, never with another error or with a part of the document left out; so does a call
//   whose C allocations (malloc and its kin: the ZIP library's, the inflater's) start failing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "dispatch.h"
#include "runtime/exhaustion.h"
#include "base/json.h"
#include "zip_builder.h"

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
// Allocations this thread may still make before the next one fails; negative: no limit. Then
// every later one fails too, or only that one (a large request the heap cannot serve).
thread_local int64_t t_allowed = -1;
thread_local bool t_fail_once = false;
// Bytes that a reserve given back by the allocation-failure handler still has room for.
thread_local size_t t_room = 0;
// The same for malloc, calloc and realloc, counted apart from operator new.
thread_local bool t_c_counting = false;
thread_local size_t t_c_allocations = 0;
thread_local int64_t t_c_allowed = -1;
thread_local bool t_c_fail_once = false;

// Whether the next C allocation of this thread fails.
[[maybe_unused]] bool c_allocation_fails() noexcept {
    if (t_c_counting) ++t_c_allocations;
    if (t_c_allowed == 0) {
        if (t_c_fail_once) t_c_allowed = -1;
        return true;
    }
    if (t_c_allowed > 0) --t_c_allowed;
    return false;
}
}  // namespace

#if BREVORA_COUNTS_ALLOCATIONS
// The C library's own allocation functions, which the replacements below call.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

extern "C" void* malloc(size_t n) noexcept {
    if (c_allocation_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n) noexcept {
    if (c_allocation_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, n);
}
extern "C" void* realloc(void* old, size_t n) noexcept {
    if (n && c_allocation_fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(old, n);
}

// The replacements below pair malloc with free; the compiler sees only new with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (t_counting) ++t_allocations;
    if (t_allowed == 0) {
        // As if the heap could not grow: the handler throws, or frees the thread's reserve for an
        // unwinding destructor, whose allocations the freed room then serves.
        if (t_fail_once) t_allowed = -1;
        if (t_room < n) {
            std::new_handler handler = std::get_new_handler();
            if (!handler) throw std::bad_alloc();
            handler();
            t_room = size_t{512} << 10;
        }
        if (t_room < n) throw std::bad_alloc();
        t_room -= n;
    } else if (t_allowed > 0) {
        --t_allowed;
    }
    for (;;) {
        if (void* p = __libc_malloc(n ? n : 1)) return p;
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
        chunks->push_back(Chunk{std::string(100, 'x'), "Section", Meta(std::move(meta)), nullptr});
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

namespace {

std::string slurp(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

std::string two_sheet_workbook() {
    brevora::testing::ZipBuilder z;
    z.add("xl/workbook.xml",
          "<workbook><sheets><sheet name=\"Small\" r:id=\"rId1\"/><sheet name=\"Big\" r:id=\"rId2\"/></sheets></workbook>");
    z.add("xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/a.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"worksheets/b.xml\"/></Relationships>");
    z.add("xl/worksheets/a.xml",
          "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c></row>"
          "</sheetData></worksheet>");
    std::string rows;
    for (int r = 1; r <= 40; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>cell " +
                std::to_string(r) + "</t></is></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r * 3) +
                "</v></c></row>";
    z.add("xl/worksheets/b.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>");
    return z.build();
}

std::string dump(const ChunkList& chunks) {
    std::string out;
    for (const Chunk& c : chunks) {
        out += c.content_type + "\n" + c.content + "\n" + c.metadata.dump() + "\n";
        if (c.document) out += c.document->dump() + "\n";
    }
    return out;
}

}  // namespace

namespace {

struct Doc {
    std::string name;
    std::string bytes;
    std::string mode;
};

// The counter and the failure points of one family of allocation functions (this thread's).
struct Injection {
    bool& counting;
    size_t& count;
    int64_t& allowed;
    bool& fail_once;
};
Injection operator_new() { return {t_counting, t_allocations, t_allowed, t_fail_once}; }
Injection c_allocations() { return {t_c_counting, t_c_allocations, t_c_allowed, t_c_fail_once}; }

// Makes the allocations of `inj` fail from points spread over the call of `d`: each call returns
// the whole result or fails as out of memory.
void expect_whole_or_out_of_memory(const Doc& d, Injection inj) {
    auto call = [&d] { return dispatch::get_chunks_from_bytes(d.bytes, d.name, modes::parse(d.mode, 3, 1, 3, 15)); };
    ASSERT_FALSE(d.bytes.empty()) << d.name;
    size_t total = 0;
    std::string whole;
    {
        inj.count = 0;
        inj.counting = true;
        auto r = call();
        inj.counting = false;
        total = inj.count;
        ASSERT_TRUE(r) << d.name << ": " << r.error().message;
        whole = dump(*r);
    }
    // Failures from the first allocation on, then at points spread over the whole call.
    std::vector<size_t> points;
    for (size_t i = 0; i < 40; ++i) points.push_back(i);
    for (size_t i = 1; i <= 120; ++i) points.push_back(total * i / 121);
    size_t failed = 0;
    for (size_t k = 0; k < 2 * points.size(); ++k) {
        const size_t at = points[k % points.size()];
        inj.fail_once = k >= points.size();
        inj.allowed = static_cast<int64_t>(at);
        auto r = call();
        inj.allowed = -1;
        t_room = 0;
        runtime::make_thread_ready();  // the reserve an unwinding may have spent
        if (r) {
            EXPECT_EQ(dump(*r), whole) << d.name << " " << d.mode << ": short result, allocation " << at << (inj.fail_once ? " failed" : " on failed");
        } else {
            ++failed;
            EXPECT_EQ(r.error().kind, ChunkError::Kind::OutOfMemory)
                << d.name << " " << d.mode << ", allocation " << at << (inj.fail_once ? " failed: " : " on failed: ")
                << r.error().message;
        }
    }
    EXPECT_GT(failed, 0u) << d.name;
}

}  // namespace

TEST(AllocationFailures, ACallReturnsItsWholeResultOrFailsAsOutOfMemory) {
    if (!BREVORA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer owns the allocation functions";
    runtime::make_thread_ready();
    const std::string data = BREVORA_TEST_DATA;
    const Doc docs[] = {
        {"letter.pdf", slurp(data + "/pdf/letter.pdf"), "default"},
        {"report.pdf", slurp(data + "/pdf/report.pdf"), "sliding_window"},
        {"table.xls", slurp(data + "/ole2/table.xls"), "default"},
        {"letter.doc", slurp(data + "/ole2/letter.doc"), "section"},
        {"structure.rtf", slurp(data + "/rtf/structure.rtf"), "default"},
        {"book.xlsx", two_sheet_workbook(), "default"},
        {"book.xlsx", two_sheet_workbook(), "sliding_window"},
    };
    for (const Doc& d : docs) expect_whole_or_out_of_memory(d, operator_new());
}

// The ZIP library reports some of its failed allocations as a broken archive ("Not a zip
// archive" when an entry of the directory could not be held): a package opened while its C
// allocations fail is read whole or fails as out of memory.
TEST(AllocationFailures, PackagesWhoseCAllocationsFailAreWholeOrOutOfMemory) {
    if (!BREVORA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer owns the allocation functions";
    runtime::make_thread_ready();
    const std::string data = BREVORA_TEST_DATA;
    const Doc docs[] = {
        {"basic.pptx", slurp(data + "/pptx/basic.pptx"), "default"},
        {"rich.pptx", slurp(data + "/pptx/rich.pptx"), "sliding_window"},
        {"basic.docx", slurp(data + "/docx/basic.docx"), "default"},
        {"book.xlsx", two_sheet_workbook(), "default"},
    };
    for (const Doc& d : docs) {
        expect_whole_or_out_of_memory(d, c_allocations());
        expect_whole_or_out_of_memory(d, operator_new());
    }
}
