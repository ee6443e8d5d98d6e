// The six bytes functions: the four dispatch operations and the CSV reader's own byte entry points.
#include "binding.h"
#include "dispatch.h"
#include "call.h"
#include "formats/csv/csv.h"
#include "formats/csv/to_markdown.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::dispatch_bytes {

namespace {

const std::vector<Param> CHUNK_PARAMS = {
    {"data", ArgKind::Bytes},        {"filename", ArgKind::Str},       {"mode", ArgKind::Str},
    {"window_size", ArgKind::U64},   {"overlap", ArgKind::U64},        {"sentences_per_chunk", ArgKind::U64},
    {"paragraphs_per_page", ArgKind::U64},
};
const std::vector<Param> MARKDOWN_PARAMS = {{"data", ArgKind::Bytes}, {"filename", ArgKind::Str}};

// The dispatch operations run unguarded inside the call's one fault guard (call_released, or the
// producer thread's in run_overlapped).
FunctionDef get_chunks() {
    return {"get_chunks_from_bytes", CHUNK_PARAMS,
            [](Args& a) -> PyObject* {
                // The chunks of a format that hands them on as it makes them are converted
                // meanwhile.
                const dispatch::Route route(a.str(1));
                const modes::ModeParams params = mode_params(a, 2);
                return run_overlapped(
                    [&](const ChunkBatchSink& sink) { return route.produce(a.bytes(0), params, sink); },
                    a.bytes(0).size(), route.whole_below());
            },
            "Chunks a document given as bytes; the file name's extension picks the format.\n"
            "Returns {\"chunks\": [...], \"native_ms\": float}."};
}

FunctionDef get_chunks_with_images() {
    return {"get_chunks_with_images_from_bytes", CHUNK_PARAMS,
            [](Args& a) -> PyObject* {
                return run_with_images(
                    [&] { return dispatch::Route(a.str(1)).chunk_with_images(a.bytes(0), mode_params(a, 2)); });
            },
            "Chunks a document given as bytes together with its pictures.\n"
            "Returns (list of chunk dicts, list of (name, bytes))."};
}

FunctionDef get_markdown() {
    return {"get_markdown_from_bytes", MARKDOWN_PARAMS,
            [](Args& a) -> PyObject* {
                return run_markdown([&] { return dispatch::Route(a.str(1)).markdown(a.bytes(0)); });
            },
            "Converts a document given as bytes to Markdown. Returns str."};
}

FunctionDef get_markdown_with_images() {
    return {"get_markdown_with_images_from_bytes", MARKDOWN_PARAMS,
            [](Args& a) -> PyObject* {
                return run_markdown_with_images(
                    [&] { return dispatch::Route(a.str(1)).markdown_with_images(a.bytes(0)); });
            },
            "Converts a document given as bytes to Markdown together with its pictures.\n"
            "Returns (str, list of (name, bytes))."};
}

FunctionDef chunk_csv() {
    return {"chunk_csv_from_bytes",
            {{"data", ArgKind::Bytes},
             {"mode", ArgKind::Str},
             {"rows_per_chunk", ArgKind::U64},
             {"window_size", ArgKind::U64},
             {"overlap", ArgKind::U64},
             {"include_headers", ArgKind::Bool},
             {"delimiter", ArgKind::OptByte, std::monostate{}},
             {"encoding", ArgKind::Str, std::string("utf-8")},
             {"skip_empty_rows", ArgKind::Bool, true}},
            [](Args& a) -> PyObject* {
                return run([&] {
                    return ::brevora::csv::chunk_from_bytes(a.bytes(0), a.str(1), a.u64(2), a.u64(3), a.u64(4), a.flag(5),
                                                 a.opt_byte(6), a.str(7), a.flag(8));
                });
            },
            "Chunks CSV bytes by rows. Returns {\"chunks\": [...], \"native_ms\": float}."};
}

FunctionDef csv_markdown() {
    return {"csv_to_markdown_from_bytes",
            {{"data", ArgKind::Bytes},
             {"delimiter", ArgKind::OptByte, std::monostate{}},
             {"encoding", ArgKind::Str, std::string("utf-8")}},
            [](Args& a) -> PyObject* {
                return run_markdown([&] {
                    return ::brevora::csv::to_markdown::csv_to_markdown_from_bytes(a.bytes(0), a.opt_byte(1), a.str(2));
                });
            },
            "Converts CSV bytes to one Markdown table. Returns str."};
}

}  // namespace

bool register_functions(Registrar& r) {
    return r.add_function(get_chunks()) && r.add_function(get_chunks_with_images()) &&
           r.add_function(get_markdown()) && r.add_function(get_markdown_with_images()) &&
           r.add_function(chunk_csv()) && r.add_function(csv_markdown());
}

}  // namespace brevora::py::dispatch_bytes
