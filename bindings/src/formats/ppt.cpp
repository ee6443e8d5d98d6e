// Python functions of PowerPoint 97-2003 decks: the six mode chunkers, their stream variants with
// one iterator class per mode, the six picture chunkers, and the two Markdown functions.
#include "formats/ppt/ppt.h"
#include "mode_family.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::ppt {

bool register_functions(Registrar& r) {
    return register_mode_family(r, "ppt", "Ppt", &brevora::ppt::chunk) &&
           register_mode_images(r, "ppt", &brevora::ppt::chunk_with_images) &&
           r.add_function(markdown_function("ppt_to_markdown", &brevora::ppt::to_markdown)) &&
           r.add_function(markdown_images_function("ppt_to_markdown_with_images", &brevora::ppt::to_markdown_with_images));
}

}  // namespace brevora::py::formats::ppt
