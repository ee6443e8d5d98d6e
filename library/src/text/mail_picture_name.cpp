/*
 * Reduces an attachment name to its last path component, cutting at either slash on every
 * platform.
 */
#include "text/mail_picture_name.h"

#include "codecs/unicode.h"

namespace brevora::text::mail {

std::optional<std::string> picture_base_name(std::optional<std::string_view> name) {
    if (!name || unicode::is_blank(*name)) return std::nullopt;
    std::string_view base = *name;
    size_t cut = base.find_last_of("/\\");
    if (cut != std::string_view::npos) base.remove_prefix(cut + 1);
    // Trimming serves the test alone: "a/ x.png" returns " x.png", blank kept.
    std::string_view bare = unicode::trim(base);
    if (bare.empty() || bare == "." || bare == "..") return std::nullopt;
    return std::string(base);
}

}  // namespace brevora::text::mail
