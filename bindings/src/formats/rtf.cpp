// Python functions of RTF.
#include "formats/rtf/rtf.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::rtf {

bool register_functions(Registrar& r) {
    return register_scheme(r, "rtf", &brevora::rtf::chunk, &brevora::rtf::to_markdown, &brevora::rtf::stream);
}

}  // namespace brevora::py::formats::rtf
