// Python functions of HTML: the common scheme, then the picture variants and the structural alias.
#include "formats/html/html.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::html {

namespace {

// Goes through the same html::chunk entry point that register_scheme is given, so only the
// function name, the mode string and the summary set here tell it apart.
FunctionDef chunk_structural() {
    FunctionDef def = mode_function("chunk_html_structural", "structural", &brevora::html::chunk);
    def.summary =
        "\"structural\" is another name of the default mode for HTML; this function has always been\n"
        "offered on its own and stays so that the published surface does not change.";
    return def;
}

}  // namespace

bool register_functions(Registrar& r) {
    // The chain adds functions left to right and stops at the first one that returns false, so a
    // failure in the scheme means the picture variants and the alias are never tried.
    return register_scheme(r, "html", &brevora::html::chunk, &brevora::html::to_markdown, &brevora::html::stream) &&
           r.add_function(images_function("chunk_html_with_images", &brevora::html::chunk_with_images)) &&
           r.add_function(markdown_images_function("html_to_markdown_with_images",
                                                   &brevora::html::to_markdown_with_images)) &&
           r.add_function(chunk_structural());
}

}  // namespace brevora::py::formats::html
