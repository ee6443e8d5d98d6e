// Python functions of EPUB: the common scheme, then the picture chunker (whose rows_per_chunk and
// max_chunk_chars are converted and dropped: every spreadsheet-style picture chunker takes them)
// and the Markdown with pictures.
#include "engine.h"
#include "formats/epub/epub.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::epub {

namespace chunkers {
bool register_functions(Registrar& r) {
    return register_scheme(r, "epub", &brevora::epub::chunk, &brevora::epub::to_markdown, &brevora::epub::stream);
}
}  // namespace chunkers

namespace {

FunctionDef chunk_with_images() {
    FunctionDef def;
    def.name = "chunk_epub_with_images";
    def.params = {{"file_path", ArgKind::Str},        {"mode", ArgKind::Str},
                  {"rows_per_chunk", ArgKind::U64},   {"window_size", ArgKind::U64},
                  {"overlap", ArgKind::U64},          {"sentences_per_chunk", ArgKind::U64},
                  {"paragraphs_per_page", ArgKind::U64}, {"max_chunk_chars", ArgKind::U64}};
    def.body = [](Args& a) -> PyObject* {
        return run_with_images([&] {
            return brevora::epub::chunk_with_images(a.str(0), a.str(1), a.u64(3), a.u64(4), a.u64(5), a.u64(6));
        });
    };
    return def;
}

FunctionDef markdown_with_images() {
    FunctionDef def = markdown_function("epub_to_markdown_with_images", nullptr);
    def.body = [](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return brevora::epub::to_markdown_with_images(a.str(0)); });
    };
    return def;
}

}  // namespace

bool register_functions(Registrar& r) {
    return chunkers::register_functions(r) && r.add_function(chunk_with_images()) &&
           r.add_function(markdown_with_images());
}

}  // namespace brevora::py::extensions::epub
