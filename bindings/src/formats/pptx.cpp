// Python functions of presentations: the mode chunkers, the stream, the picture chunkers and the
// Markdown functions. The stream function chunks the whole deck at the call and hands out the
// dicts made there through PptxStreamIterator.
#include <string>
#include <utility>

#include "call.h"
#include "formats/pptx/pptx.h"
#include "iterators.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::pptx {

namespace {

constexpr const char* kIteratorClass = "PptxStreamIterator";

FunctionDef stream_def() {
    FunctionDef def = stream_function("stream_pptx_chunks", &brevora::pptx::chunk);
    def.body = [](Args& a) -> PyObject* {
        return run_dict_stream(kIteratorClass, [&] {
            return brevora::pptx::chunk(a.str(0), mode_params(a, 1));
        });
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

// The picture chunkers: picture chunks first, then the mode's text chunks; no timing.
constexpr std::pair<const char*, const char*> kImageChunkers[] = {
    {"chunk_pptx_structural_with_images", "structural"},
    {"chunk_pptx_section_with_images", "section"},
    {"chunk_pptx_semantic_with_images", "semantic"},
    {"chunk_pptx_sliding_window_with_images", "sliding_window"},
    {"chunk_pptx_sentence_with_images", "sentence"},
    {"chunk_pptx_page_aware_with_images", "page_aware"},
};

FunctionDef images_def(const char* name, const char* mode_name) {
    const std::string mode = mode_name;
    return mode_function_with(name, mode, [mode](const std::string& path, const ModeSizes& s) {
        return run_with_images([&] {
            return brevora::pptx::chunk_with_images(path, s.params(mode));
        });
    });
}

FunctionDef markdown_with_images_def() {
    FunctionDef def = markdown_function("pptx_to_markdown_with_images", nullptr);
    def.body = [](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return brevora::pptx::to_markdown_with_images(a.str(0)); });
    };
    return def;
}

bool register_chunkers(Registrar& r) {
    for (const auto& [name, mode] : kChunkers)
        if (!r.add_function(mode_function(name, mode, &brevora::pptx::chunk))) return false;
    return true;
}

bool register_streams(Registrar& r) {
    return r.add_function(stream_def()) && iterators::register_dict_class(r, kIteratorClass);
}

bool register_images(Registrar& r) {
    for (const auto& [name, mode] : kImageChunkers)
        if (!r.add_function(images_def(name, mode))) return false;
    return true;
}

bool register_markdown_and_aliases(Registrar& r) {
    FunctionDef structural = mode_function("chunk_pptx_structural", "structural", &brevora::pptx::chunk);
    structural.summary = "Alias of chunk_pptx.";
    FunctionDef with_images = images_def("chunk_pptx_with_images", "structural");
    with_images.summary = "Alias of chunk_pptx_structural_with_images.";
    return r.add_function(markdown_function("pptx_to_markdown", &brevora::pptx::to_markdown)) &&
           r.add_function(markdown_with_images_def()) && r.add_function(std::move(structural)) &&
           r.add_function(std::move(with_images));
}

}  // namespace

// chunk_pptx, stream_pptx_chunks, PptxStreamIterator, ...
bool register_functions(Registrar& r) {
    return register_chunkers(r) && register_streams(r) && register_images(r) && register_markdown_and_aliases(r);
}

}  // namespace brevora::py::formats::pptx
