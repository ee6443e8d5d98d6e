// Picture names: content-derived ones (16 hex digits of the bytes' FNV-1a 64 hash, ".", the
// extension), and names taken from a document made safe to save as files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_view.h"

namespace brevora::image_naming {

// None unless the extension (leading dots removed, case ignored) is png, jpg, jpeg, gif or webp.
std::optional<std::string> name_with_ext(ByteView data, std::string_view ext);

// The longest picture name handed out, in bytes: what common file systems take for one name.
inline constexpr size_t MAX_FILE_NAME_BYTES = 255;

// The name made safe to save as a file in a folder the caller chooses: '/', '\', NUL and other
// control characters (C0, DEL and UTF-8 C1) become '_'; an empty name, "." and ".." become
// underscores; a name longer than MAX_FILE_NAME_BYTES keeps its start, cut at a character
// boundary, then "_" and 16 hex digits of the whole name's FNV-1a 64 hash, then its extension (the
// last "." and at most 15 bytes after it). A name already safe comes back unchanged.
std::string safe_file_name(std::string_view name);

// The text after the last "/" or "\" of an attachment's name, which callers save pictures under,
// so "../../x.png" cannot leave the folder it is saved into; none when the name is absent, blank
// after trimming, or its last component is empty, "." or "..", in which case the caller gives the
// picture a generated name.
std::optional<std::string> attachment_base_name(std::optional<std::string_view> name);

// None unless the path ends (case ignored) in ".png", ".jpg", ".jpeg", ".gif" or ".webp".
std::optional<std::string> name_for_path(ByteView data, std::string_view path);

}  // namespace brevora::image_naming
