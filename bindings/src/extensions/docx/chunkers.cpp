// Python functions of Word packages: one table drives the mode chunkers, their stream and picture
// variants; the stream functions hand out the chunk dicts made at the call through list iterator
// classes.
#include <string>
#include <vector>

#include "engine.h"
#include "formats/docx/docx.h"
#include "list_iterator.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::docx::chunkers {

namespace {

// One row per function: its name, the mode it passes, and for a stream function its class.
struct Row {
    const char* name;
    const char* mode;
    const char* iterator_class;  // stream functions only
};

// The functions built so far, in registration order; the other modes join here as they land.
constexpr Row kPlain[] = {
    {"chunk_docx", "structural", nullptr},
};
constexpr Row kStreams[] = {
    {"chunk_docx_structural_stream", "structural", "DocxStructuralIterator"},
};
constexpr Row kImages[] = {
    {"chunk_docx_structural_with_images", "structural", nullptr},
};

FunctionDef stream_def(const Row& row) {
    FunctionDef def = mode_function(row.name, row.mode, &brevora::docx::chunk);
    const std::string mode = row.mode;
    const std::string cls = row.iterator_class;
    def.body = [mode, cls](Args& a) -> PyObject* {
        const std::string& path = a.str(0);
        auto r = call_released([&] {
            return brevora::docx::chunk(path, mode, kDefaultWindowSize, kDefaultOverlap, kDefaultSentencesPerChunk,
                                        kDefaultParagraphsPerPage);
        });
        if (!r) return nullptr;
        if (!r->ok()) return to_py_err(std::move(*r).error());
        PyObject* dicts = chunks_to_pylist_consume(r->value());
        if (!dicts) return nullptr;
        return list_iterator::make(cls.c_str(), dicts);
    };
    return def;
}

FunctionDef images_def(const Row& row) {
    FunctionDef def = mode_function(row.name, row.mode, &brevora::docx::chunk);
    const std::string mode = row.mode;
    def.body = [mode](Args& a) -> PyObject* {
        const std::string& path = a.str(0);
        return run_with_images([&] {
            return brevora::docx::chunk_with_images(path, mode, kDefaultWindowSize, kDefaultOverlap,
                                                    kDefaultSentencesPerChunk, kDefaultParagraphsPerPage);
        });
    };
    return def;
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
        if (!r.add_function(stream_def(row))) return false;
    for (const Row& row : kStreams)
        if (!list_iterator::register_class(r, row.iterator_class)) return false;
    return true;
}

bool register_images(Registrar& r) {
    for (const Row& row : kImages)
        if (!r.add_function(images_def(row))) return false;
    return true;
}

bool register_markdown(Registrar& r) {
    return r.add_function(markdown_function("docx_to_markdown", &brevora::docx::to_markdown)) &&
           r.add_function(markdown_with_images_def());
}

}  // namespace brevora::py::extensions::docx::chunkers
