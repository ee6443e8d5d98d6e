// Python functions of Word 97-2003 documents: the six mode chunkers, their stream variants with
// one iterator class per mode, the six picture chunkers, and the two Markdown functions.
#include "formats/doc/doc.h"
#include "mode_family.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::doc {

bool register_functions(Registrar& r) { return register_mode_family(r, "doc", "Doc", &brevora::doc::chunk); }

// chunk_doc_{mode}_with_images
bool register_images(Registrar& r) { return register_mode_images(r, "doc", &brevora::doc::chunk_with_images); }

// doc_to_markdown, doc_to_markdown_with_images
bool register_markdown(Registrar& r) {
    return r.add_function(markdown_function("doc_to_markdown", &brevora::doc::to_markdown)) &&
           r.add_function(markdown_images_function("doc_to_markdown_with_images", &brevora::doc::to_markdown_with_images));
}

}  // namespace brevora::py::formats::doc
