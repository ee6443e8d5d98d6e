// The Table family (CSV and TSV): the only format functions with optional parameters, so they
// have a parameter table of their own instead of the mode scheme.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "call.h"
#include "iterators.h"
#include "format_table.h"
#include "formats/csv/csv.h"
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
enum class Shape { Chunk, Markdown, Stream, BytesChunk, BytesMarkdown };

struct Entry {
    const char* name;
    Shape shape;
    modes::Mode mode;  // the mode of a function without a "mode" parameter
    std::vector<Param> params;
};

using modes::Mode;

// In registration order; the two bytes functions are registered with the bytes functions.
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        {"chunk_csv", Shape::Chunk, Mode::Row,
         {PATH, MODE, ROWS, WINDOW, OVERLAP, HEADERS, DELIMITER, ENCODING, SKIP_EMPTY}},
        {"chunk_csv_sliding_window", Shape::Chunk, Mode::SlidingWindow,
         {PATH, WINDOW, OVERLAP, HEADERS, DELIMITER, ENCODING, SKIP_EMPTY}},
        {"csv_to_markdown", Shape::Markdown, Mode::Row, {PATH, DELIMITER, ENCODING}},
        {"stream_csv_chunks", Shape::Stream, Mode::Row,
         {PATH, MODE, ROWS, WINDOW, OVERLAP, HEADERS, DELIMITER, ENCODING, SKIP_EMPTY}},
        {"chunk_csv_from_bytes", Shape::BytesChunk, Mode::Row,
         {DATA, MODE, ROWS, WINDOW, OVERLAP, HEADERS, DELIMITER, ENCODING, SKIP_EMPTY}},
        {"csv_to_markdown_from_bytes", Shape::BytesMarkdown, Mode::Row, {DATA, DELIMITER, ENCODING}},
    };
    return entries;
}

// The call's options, read by name: the "mode" argument, else the function's own mode; each
// argument the function takes, else the table family's default.
core::Options table_options(const Args& a, Mode fixed) {
    core::Options o;
    read_row_options(a, fixed, o);
    if (a.has(HEADERS)) o.include_headers = a.flag(HEADERS);
    o.delimiter = a.opt_byte(DELIMITER);
    o.encoding = a.str(ENCODING);
    if (a.has(SKIP_EMPTY)) o.skip_empty_rows = a.flag(SKIP_EMPTY);
    return o;
}

// The chunkers run the format's checked entry points (`f`'s, from the format table).
Body body_for(const formats::Format& f, Shape shape, Mode mode) {
    const formats::TableEntries entries = f.table;
    switch (shape) {
        case Shape::Chunk:
            // Converted a batch at a time as the rows are read: a long table's text is never held
            // whole twice, once in the core and once in Python.
            return [entries, mode](Args& a) -> PyObject* {
                return run_batched([&](const ChunkBatchSink& sink) {
                    return entries.produce(a.str(PATH), table_options(a, mode), sink);
                });
            };
        case Shape::Markdown:
            return [](Args& a) -> PyObject* {
                return run_markdown([&] {
                    return core::to_markdown_from_path(a.str(PATH), a.opt_byte(DELIMITER), a.str(ENCODING));
                });
            };
        case Shape::Stream:
            // Every chunk is made at the call; the iterator only hands out the finished list.
            return [entries, mode](Args& a) -> PyObject* {
                auto r = call_released([&] { return entries.chunk(a.str(PATH), table_options(a, mode)); });
                if (!r) return nullptr;
                if (!r->ok()) return to_py_err(std::move(*r).error());
                return iterators::from_list(std::move(r->value()));
            };
        case Shape::BytesChunk:
            return [entries, mode](Args& a) -> PyObject* {
                return run_batched([&](const ChunkBatchSink& sink) {
                    return entries.produce_bytes(a.bytes(DATA), table_options(a, mode), sink);
                });
            };
        case Shape::BytesMarkdown:
            return [](Args& a) -> PyObject* {
                return run_markdown([&] {
                    return core::to_markdown_from_bytes(a.bytes(DATA), a.opt_byte(DELIMITER), a.str(ENCODING));
                });
            };
    }
    return nullptr;
}

bool is_bytes(Shape shape) { return shape == Shape::BytesChunk || shape == Shape::BytesMarkdown; }

FunctionDef function_of(const formats::Format& f, const Entry& e) {
    return FunctionDef{e.name, e.params, body_for(f, e.shape, e.mode)};
}

}  // namespace

bool register_table_bytes(Registrar& r) {
    const formats::Format* f = format_for_extension("csv");
    for (const Entry& e : table())
        if (is_bytes(e.shape) && !r.add_function(function_of(*f, e))) return false;
    return true;
}

bool register_table(Registrar& r, const formats::Format& f) {
    for (const Entry& e : table())
        if (!is_bytes(e.shape) && !r.add_function(function_of(f, e))) return false;
    return true;
}

}  // namespace brevora::py::families
