// The six bytes functions: the four dispatch operations and the CSV reader's own byte entry points.
#include "binding.h"
#include "dispatch.h"
#include "call.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::dispatch_bytes {

namespace {

using namespace params;

const std::vector<Param> CHUNK_PARAMS = {DATA, FILENAME, MODE, WINDOW, OVERLAP, SENTENCES, PARAGRAPHS};
const std::vector<Param> MARKDOWN_PARAMS = {DATA, FILENAME};

// The dispatch operations run unguarded inside the call's one fault guard (call_released, or the
// producer thread's in run_overlapped).
FunctionDef get_chunks() {
    return {"get_chunks_from_bytes", CHUNK_PARAMS,
            [](Args& a) -> PyObject* {
                // The chunks of a format that hands them on as it makes them are converted
                // meanwhile; any other format's call is whole, on the context the route makes.
                const dispatch::Route route(a.str(FILENAME));
                const modes::ModeParams params = mode_params(a);
                const std::string_view data = a.bytes(DATA);
                if (!route.produces()) return run([&] { return route.chunk(data, params); });
                return run_overlapped([&](const ChunkBatchSink& sink) { return route.produce(data, params, sink); },
                                      data.size(), route.whole_below());
            }};
}

FunctionDef get_chunks_with_images() {
    return {"get_chunks_with_images_from_bytes", CHUNK_PARAMS,
            [](Args& a) -> PyObject* {
                return run_with_images(
                    [&] { return dispatch::Route(a.str(FILENAME)).chunk_with_images(a.bytes(DATA), mode_params(a)); });
            }};
}

FunctionDef get_markdown() {
    return {"get_markdown_from_bytes", MARKDOWN_PARAMS,
            [](Args& a) -> PyObject* {
                return run_markdown([&] { return dispatch::Route(a.str(FILENAME)).markdown(a.bytes(DATA)); });
            }};
}

FunctionDef get_markdown_with_images() {
    return {"get_markdown_with_images_from_bytes", MARKDOWN_PARAMS,
            [](Args& a) -> PyObject* {
                return run_markdown_with_images(
                    [&] { return dispatch::Route(a.str(FILENAME)).markdown_with_images(a.bytes(DATA)); });
            }};
}

}  // namespace

bool register_functions(Registrar& r) {
    return r.add_function(get_chunks()) && r.add_function(get_chunks_with_images()) &&
           r.add_function(get_markdown()) && r.add_function(get_markdown_with_images()) &&
           families::register_table_bytes(r);
}

}  // namespace brevora::py::dispatch_bytes
