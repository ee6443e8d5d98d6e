// Python functions of EPUB: the common scheme, then the picture pair.
#include "formats/epub/epub.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::epub {

bool register_functions(Registrar& r) {
    return register_scheme(r, "epub", &brevora::epub::chunk, &brevora::epub::to_markdown, &brevora::epub::stream) &&
           register_picture_pair(r, "epub", &brevora::epub::chunk_with_images, &brevora::epub::to_markdown_with_images);
}

}  // namespace brevora::py::formats::epub
