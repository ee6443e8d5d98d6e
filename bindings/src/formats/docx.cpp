// Python functions of Word packages: one table drives the mode chunkers, their stream and picture
// variants; the stream functions hand out the chunk dicts made at the call through list iterator
// classes.
#include <string>
#include <vector>

#include "call.h"
#include "formats/docx/docx.h"
#include "iterators.h"
#include "mode_family.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::docx {

namespace {

// One row per function: its name, the mode it passes, and for a stream function its class.
struct Row {
    const char* name;
    const char* mode;
    const char* iterator_class;  // stream functions only
};

// Every function in registration order.
constexpr Row kPlain[] = {
    {"chunk_docx", "structural", nullptr},
    {"chunk_docx_section", "section", nullptr},
    {"chunk_docx_semantic", "semantic", nullptr},
    {"chunk_docx_sliding_window", "sliding_window", nullptr},
    {"chunk_docx_sentence", "sentence", nullptr},
    {"chunk_docx_page_aware", "page_aware", nullptr},
};
constexpr Row kStreams[] = {
    {"chunk_docx_structural_stream", "structural", "DocxStructuralIterator"},
    {"chunk_docx_section_stream", "section", "DocxSectionIterator"},
    {"chunk_docx_semantic_stream", "semantic", "DocxSemanticIterator"},
    {"chunk_docx_sliding_window_stream", "sliding_window", "DocxSlidingWindowIterator"},
    {"chunk_docx_sentence_stream", "sentence", "DocxSentenceIterator"},
    {"chunk_docx_page_aware_stream", "page_aware", "DocxPageAwareIterator"},
};
constexpr Row kImages[] = {
    {"chunk_docx_structural_with_images", "structural", nullptr},
    {"chunk_docx_section_with_images", "section", nullptr},
    {"chunk_docx_semantic_with_images", "semantic", nullptr},
    {"chunk_docx_sliding_window_with_images", "sliding_window", nullptr},
    {"chunk_docx_sentence_with_images", "sentence", nullptr},
    {"chunk_docx_page_aware_with_images", "page_aware", nullptr},
};

FunctionDef images_def(const Row& row) {
    const std::string mode = row.mode;
    return mode_function_with(row.name, row.mode, [mode](const std::string& path, const ModeSizes& s) {
        return run_with_images([&] {
            return brevora::docx::chunk_with_images(path, s.params(mode));
        });
    });
}

FunctionDef markdown_with_images_def() {
    FunctionDef def = markdown_function("docx_to_markdown_with_images", nullptr);
    def.body = [](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return brevora::docx::to_markdown_with_images(a.str(0)); });
    };
    return def;
}

}  // namespace

bool register_functions(Registrar& r) {
    for (const Row& row : kPlain)
        if (!r.add_function(mode_function(row.name, row.mode, &brevora::docx::chunk))) return false;
    for (const Row& row : kStreams)
        if (!r.add_function(dict_stream_function(row.name, row.mode, &brevora::docx::chunk, row.iterator_class)))
            return false;
    for (const Row& row : kStreams)
        if (!iterators::register_dict_class(r, row.iterator_class)) return false;
    return true;
}

bool register_images(Registrar& r) {
    for (const Row& row : kImages)
        if (!r.add_function(images_def(row))) return false;
    return true;
}

// docx_to_markdown, docx_to_markdown_with_images
bool register_markdown(Registrar& r) {
    return r.add_function(markdown_function("docx_to_markdown", &brevora::docx::to_markdown)) &&
           r.add_function(markdown_with_images_def());
}

}  // namespace brevora::py::formats::docx
