// Python functions of HTML: the common scheme, then the picture variants and the structural alias.
#include "engine.h"
#include "formats/html/html.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::html {

namespace chunkers {
bool register_functions(Registrar& r) {
    return register_scheme(r, "html", &brevora::html::chunk, &brevora::html::to_markdown, &brevora::html::stream);
}
}  // namespace chunkers

namespace {

FunctionDef chunk_with_images() {
    // Supplies the name and parameter list only; the null chunker is replaced by the body set
    // below. That body reads arguments by position, so it relies on this list's order: path at 0,
    // mode at 1, then the four sizes at 2 to 5.
    FunctionDef def = stream_function("chunk_html_with_images", nullptr);
    def.body = [](Args& a) -> PyObject* {
        return run_with_images([&] {
            return brevora::html::chunk_with_images(a.str(0), a.str(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5));
        });
    };
    return def;
}

FunctionDef markdown_with_images() {
    // Null for the same reason: the body assigned next does the conversion, reading the path at
    // position 0.
    FunctionDef def = markdown_function("html_to_markdown_with_images", nullptr);
    def.body = [](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return brevora::html::to_markdown_with_images(a.str(0)); });
    };
    return def;
}

FunctionDef chunk_structural() {
    // Binds the mode here, so the function has no mode argument and reaches the same core chunker
    // as the common scheme.
    FunctionDef def = mode_function("chunk_html_structural", "structural", &brevora::html::chunk);
    def.summary =
        "\"structural\" is another name of the default mode for HTML; this function has always been\n"
        "offered on its own and stays so that the published surface does not change.";
    return def;
}

}  // namespace

bool register_functions(Registrar& r) {
    // The && chain fixes the registration order and stops at the first failure, returning false
    // with the earlier functions already added.
    return chunkers::register_functions(r) && r.add_function(chunk_with_images()) &&
           r.add_function(markdown_with_images()) && r.add_function(chunk_structural());
}

}  // namespace brevora::py::extensions::html
