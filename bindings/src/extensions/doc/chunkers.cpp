// Python functions of Word 97-2003 documents: the six mode chunkers, their stream variants with
// one iterator class per mode, and the Markdown function.
#include "dict_iterator.h"
#include "formats/doc/doc.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::doc::chunkers {

bool register_functions(Registrar& r) { return register_mode_family(r, "doc", "Doc", &brevora::doc::chunk); }

bool register_markdown(Registrar& r) {
    return r.add_function(markdown_function("doc_to_markdown", &brevora::doc::to_markdown));
}

}  // namespace brevora::py::extensions::doc::chunkers
