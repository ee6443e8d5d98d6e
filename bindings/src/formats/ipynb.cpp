// Python functions of notebooks: the common scheme, then the picture pair.
#include "formats/ipynb/ipynb.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::ipynb {

bool register_functions(Registrar& r) {
    return register_scheme(r, "ipynb", &brevora::ipynb::chunk, &brevora::ipynb::to_markdown, &brevora::ipynb::stream,
                           &brevora::ipynb::produce, brevora::ipynb::kProduceMinBytes) &&
           register_picture_pair(r, "ipynb", &brevora::ipynb::chunk_with_images,
                                 &brevora::ipynb::to_markdown_with_images);
}

}  // namespace brevora::py::formats::ipynb
