// Names of pictures taken from mail attachments. Callers save pictures under these names, so a
// name never carries a folder: "../../x.png" must not leave the folder it is saved into.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevora::text::mail {

// The text after the last "/" or "\" of an attachment name; none when the name is absent, blank
// after trimming, or its last component is empty, "." or "..", in which case the caller gives the
// picture a generated name.
std::optional<std::string> picture_base_name(std::optional<std::string_view> name);

}  // namespace brevora::text::mail
