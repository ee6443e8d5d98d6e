// Python functions of notebooks: the common scheme, then the picture variants.
#include "engine.h"
#include "formats/ipynb/ipynb.h"
#include "images_scheme.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::ipynb {

namespace chunkers {
bool register_functions(Registrar& r) {
    return register_scheme(r, "ipynb", &brevora::ipynb::chunk, &brevora::ipynb::to_markdown,
                           &brevora::ipynb::stream);
}
}  // namespace chunkers

namespace {

FunctionDef markdown_with_images() {
    // Gives the definition its name and parameters; the null converter is superseded by the body
    // below, which takes the path from position 0.
    FunctionDef def = markdown_function("ipynb_to_markdown_with_images", nullptr);
    def.body = [](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return brevora::ipynb::to_markdown_with_images(a.str(0)); });
    };
    return def;
}

}  // namespace

bool register_functions(Registrar& r) {
    // Order matters: the common scheme goes first, and a false result skips everything after it.
    // The picture chunker needs no local body, since wide_images_function builds its definition
    // from the core function passed in.
    return chunkers::register_functions(r) &&
           r.add_function(wide_images_function("chunk_ipynb_with_images", &brevora::ipynb::chunk_with_images)) &&
           r.add_function(markdown_with_images());
}

}  // namespace brevora::py::extensions::ipynb
