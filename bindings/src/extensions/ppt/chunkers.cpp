// Python functions of PowerPoint 97-2003 decks: the six mode chunkers, their stream variants with
// one iterator class per mode, and the Markdown function.
#include "dict_iterator.h"
#include "formats/ppt/ppt.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::ppt {

// The picture chunkers and `ppt_to_markdown_with_images` join this list with the deck's pictures.
bool register_functions(Registrar& r) {
    return register_mode_family(r, "ppt", "Ppt", &brevora::ppt::chunk) &&
           r.add_function(markdown_function("ppt_to_markdown", &brevora::ppt::to_markdown));
}

}  // namespace brevora::py::extensions::ppt
