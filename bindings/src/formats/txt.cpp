// Python functions of plain text.
#include "formats/txt/txt.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::txt {

bool register_functions(Registrar& r) {
    return register_scheme(r, "txt", &brevora::txt::chunk, &brevora::txt::to_markdown, &brevora::txt::stream,
                           &brevora::txt::produce);
}

}  // namespace brevora::py::formats::txt
