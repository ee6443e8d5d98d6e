// Python functions of e-mail messages and mbox mailboxes.
#include "formats/eml/eml.h"
#include "mail_family.h"
#include "registry.h"

namespace brevora::py::formats::eml {

namespace {
const MailEntryPoints kEntryPoints{&brevora::eml::chunk, &brevora::eml::to_markdown, &brevora::eml::stream,
                                   &brevora::eml::chunk_with_images, &brevora::eml::to_markdown_with_images};
}  // namespace

bool register_functions(Registrar& r) {
    return register_mail_chunkers(r, "eml", kEntryPoints) && register_mail_pictures(r, "eml", kEntryPoints);
}

}  // namespace brevora::py::formats::eml
