// Python functions of Outlook messages: the e-mail family over the .msg entry points.
#include "formats/msg/msg.h"
#include "mail_family.h"
#include "registry.h"

namespace brevora::py::formats::msg {

namespace {
const MailEntryPoints kEntryPoints{&brevora::msg::chunk, &brevora::msg::to_markdown, &brevora::msg::stream,
                                   &brevora::msg::chunk_with_images, &brevora::msg::to_markdown_with_images};
}  // namespace

bool register_functions(Registrar& r) {
    return register_mail_chunkers(r, "msg", kEntryPoints) && register_mail_pictures(r, "msg", kEntryPoints);
}

}  // namespace brevora::py::formats::msg
