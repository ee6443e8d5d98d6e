// Python functions of OpenDocument text and presentations: the common scheme, then the picture pair.
#include "formats/odf/odf.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::odf {

bool register_functions(Registrar& r) {
    return register_scheme(r, "odf", &brevora::odf::chunk, &brevora::odf::to_markdown, &brevora::odf::stream) &&
           register_picture_pair(r, "odf", &brevora::odf::chunk_with_images, &brevora::odf::to_markdown_with_images);
}

}  // namespace brevora::py::formats::odf
