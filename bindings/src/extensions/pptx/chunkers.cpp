// Python functions of presentations. The stream function chunks the whole deck at the call and
// hands out the dicts made there through PptxStreamIterator.
#include <string>
#include <utility>

#include "engine.h"
#include "formats/pptx/pptx.h"
#include "list_iterator.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::pptx {

namespace {

constexpr const char* kIteratorClass = "PptxStreamIterator";

FunctionDef stream_def() {
    FunctionDef def = stream_function("stream_pptx_chunks", &brevora::pptx::chunk);
    def.body = [](Args& a) -> PyObject* {
        auto r = call_released(
            [&] { return brevora::pptx::chunk(a.str(0), a.str(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5)); });
        if (!r) return nullptr;
        if (!r->ok()) return to_py_err(std::move(*r).error());
        ResultRelease release(r->value());
        PyObject* dicts = chunks_to_pylist_consume(r->value());
        if (!dicts) return nullptr;
        return list_iterator::make(kIteratorClass, dicts);
    };
    return def;
}

// The default chunker, then one per mode, each taking only its own parameters.
constexpr std::pair<const char*, const char*> kChunkers[] = {
    {"chunk_pptx", "structural"},
    {"chunk_pptx_section", "section"},
    {"chunk_pptx_semantic", "semantic"},
    {"chunk_pptx_sliding_window", "sliding_window"},
    {"chunk_pptx_sentence", "sentence"},
    {"chunk_pptx_page_aware", "page_aware"},
};

bool register_chunkers(Registrar& r) {
    for (const auto& [name, mode] : kChunkers)
        if (!r.add_function(mode_function(name, mode, &brevora::pptx::chunk))) return false;
    return true;
}

bool register_streams(Registrar& r) {
    return r.add_function(stream_def()) && list_iterator::register_class(r, kIteratorClass);
}

}  // namespace

bool register_functions(Registrar& r) {
    if (!register_chunkers(r) || !register_streams(r)) return false;
    FunctionDef alias = mode_function("chunk_pptx_structural", "structural", &brevora::pptx::chunk);
    alias.summary = "Alias of chunk_pptx.";
    return r.add_function(std::move(alias));
}

}  // namespace brevora::py::extensions::pptx
