// Python functions of Markdown.
#include "formats/md/md.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::md {

bool register_functions(Registrar& r) {
    // Passes a producer besides the three usual entry points, but no minimum size; the result is
    // returned unchanged.
    return register_scheme(r, "md", &brevora::md::chunk, &brevora::md::to_markdown, &brevora::md::stream,
                           &brevora::md::produce);
}

}  // namespace brevora::py::formats::md
