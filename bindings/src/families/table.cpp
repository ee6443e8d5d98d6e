// The Table family (CSV and TSV): the only format functions with optional parameters, so they
// have a parameter table of their own instead of the mode scheme.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "call.h"
#include "iterators.h"
#include "formats/csv/csv.h"
#include "formats/csv/to_markdown.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::families {

using namespace params;

namespace {

namespace core = ::brevora::csv;

const Param HEADERS{"include_headers", ArgKind::Bool};
const Param DELIMITER{"delimiter", ArgKind::OptByte, std::monostate{}};
const Param ENCODING{"encoding", ArgKind::Str, std::string("utf-8")};
const Param SKIP_EMPTY{"skip_empty_rows", ArgKind::Bool, true};

// What a function does with its converted arguments.
enum class Shape { Chunk, Window, Markdown, Stream };

struct Entry {
    const char* name;
    Shape shape;
    std::vector<Param> params;
};

// In registration order.
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        {"chunk_csv", Shape::Chunk,
         {PATH, MODE, ROWS, WINDOW, OVERLAP, HEADERS, DELIMITER, ENCODING, SKIP_EMPTY}},
        {"chunk_csv_sliding_window", Shape::Window,
         {PATH, WINDOW, OVERLAP, HEADERS, DELIMITER, ENCODING, SKIP_EMPTY}},
        {"csv_to_markdown", Shape::Markdown, {PATH, DELIMITER, ENCODING}},
        {"stream_csv_chunks", Shape::Stream,
         {PATH, MODE, ROWS, WINDOW, OVERLAP, HEADERS, DELIMITER, ENCODING, SKIP_EMPTY}},
    };
    return entries;
}

// csv::chunk over the nine values of chunk_csv's signature order.
Result<ChunkList> chunk_all(const Args& a) {
    return core::chunk(a.str(0), a.str(1), a.u64(2), a.u64(3), a.u64(4), a.flag(5), a.opt_byte(6), a.str(7),
                       a.flag(8));
}

Body body_for(Shape shape) {
    switch (shape) {
        case Shape::Chunk:
            return [](Args& a) -> PyObject* { return run([&] { return chunk_all(a); }); };
        case Shape::Window:
            return [](Args& a) -> PyObject* {
                return run([&] {
                    return core::chunk(a.str(0), "sliding_window", 1, a.u64(1), a.u64(2), a.flag(3), a.opt_byte(4),
                                       a.str(5), a.flag(6));
                });
            };
        case Shape::Markdown:
            return [](Args& a) -> PyObject* {
                return run_markdown(
                    [&] { return core::to_markdown::csv_to_markdown(a.str(0), a.opt_byte(1), a.str(2)); });
            };
        case Shape::Stream:
            // Every chunk is made at the call; the iterator only hands out the finished list.
            return [](Args& a) -> PyObject* {
                auto r = call_released([&] { return chunk_all(a); });
                if (!r) return nullptr;
                if (!r->ok()) return to_py_err(std::move(*r).error());
                return iterators::from_list(std::move(r->value()));
            };
    }
    return nullptr;
}

}  // namespace

bool register_table(Registrar& r, const formats::Format&) {
    for (const Entry& e : table())
        if (!r.add_function(FunctionDef{e.name, e.params, body_for(e.shape), ""})) return false;
    return true;
}

}  // namespace brevora::py::families
