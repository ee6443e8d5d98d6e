// Content-derived picture names: FNV-1a 64 of the bytes, "{:016x}.{ext}".
#include "codecs/image_naming.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/ascii.h"
#include "codecs/unicode.h"

namespace brevora::image_naming {

namespace {

// In this order: name_for_path takes the first that the path ends with.
constexpr std::array<std::string_view, 5> EXTENSIONS = {"png", "jpg", "jpeg", "gif", "webp"};

// The standard 64-bit FNV parameters. Changing either one changes every generated name, so the
// same bytes would no longer get the name they had before.
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr uint64_t FNV_PRIME = 0x100000001b3ULL;

// XOR comes before the multiplication, which is what makes this the 1a variant. The product wraps
// modulo 2^64, as unsigned arithmetic defines. Empty data gives FNV_OFFSET itself.
uint64_t fnv1a64(ByteView data) {
    uint64_t h = FNV_OFFSET;
    for (unsigned char b : data) {
        h ^= b;
        h *= FNV_PRIME;
    }
    return h;
}


}  // namespace

std::optional<std::string> name_with_ext(ByteView data, std::string_view ext) {
    size_t dots = ext.find_first_not_of('.');
    if (dots == std::string_view::npos) return std::nullopt;  // empty, or dots only
    ext.remove_prefix(dots);
    // Longer than every accepted extension: cannot match (and keeps the copy below bounded).
    if (ext.size() > 4) return std::nullopt;
    // Sized by the length check above; accepting a longer extension means raising both together.
    char buf[4];
    for (size_t i = 0; i < ext.size(); ++i) buf[i] = ascii_lower(ext[i]);
    std::string_view lower(buf, ext.size());
    for (std::string_view accepted : EXTENSIONS) {
        // The hash is computed only once an extension matches, so a refused one costs no pass over
        // the data. ".PNG" ends up as "png", while "jpg" and "jpeg" stay distinct.
        if (lower == accepted) return fmt::format("{:016x}.{}", fnv1a64(data), accepted);
    }
    return std::nullopt;
}

std::string safe_file_name(std::string_view name) {
    std::string out;
    out.reserve(std::min(name.size(), MAX_FILE_NAME_BYTES + 1));
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
            // One underscore for each byte replaced, so "a/b" becomes "a_b".
            out += '_';
        } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            // Both bytes of the character become a single underscore, hence the extra step of i.
            // C2 A0, a no-break space, is outside the range and is kept.
            out += '_';  // a C1 control
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    // Keeps the length but for the empty name: "." gives "_", ".." gives "__" and "" gives "_".
    if (out.empty() || out == "." || out == "..") return std::string(std::max<size_t>(out.size(), 1), '_');
    if (out.size() <= MAX_FILE_NAME_BYTES) return out;

    std::string_view whole(out);
    std::string_view ext;
    // A dot at position 0 starts a hidden file's name, not an extension. The 16 includes the dot.
    if (size_t dot = whole.rfind('.'); dot != std::string_view::npos && dot > 0 && whole.size() - dot <= 16)
        ext = whole.substr(dot);
    // Hashes the original name, not the cleaned one, so long names that differ only in replaced
    // characters still get different tags.
    const std::string tag = fmt::format("_{:016x}", fnv1a64(name));
    // The tag takes 17 bytes and the extension at most 16, so keep is at least 222 and cannot
    // underflow. With ".png" it is 255 - 17 - 4 = 234.
    size_t keep = MAX_FILE_NAME_BYTES - tag.size() - ext.size();
    while (keep > 0 && (static_cast<unsigned char>(whole[keep]) & 0xC0) == 0x80) --keep;  // not inside a character
    std::string shortened(whole.substr(0, keep));
    shortened += tag;
    shortened += ext;
    return shortened;
}

std::optional<std::string> name_for_path(ByteView data, std::string_view path) {
    for (std::string_view accepted : EXTENSIONS) {
        // ends with "." + accepted, ASCII case ignored
        if (path.size() < accepted.size() + 1) continue;
        // Includes the dot, so "a.jpeg" tested against "jpg" gives the tail "jpeg", which fails on
        // its first character.
        std::string_view tail = path.substr(path.size() - accepted.size() - 1);
        if (tail[0] != '.') continue;
        bool same = true;
        for (size_t i = 0; i < accepted.size(); ++i) {
            if (ascii_lower(tail[i + 1]) != accepted[i]) {
                same = false;
                break;
            }
        }
        if (same) return name_with_ext(data, accepted);
    }
    return std::nullopt;
}

std::optional<std::string> attachment_base_name(std::optional<std::string_view> name) {
    if (!name || unicode::is_blank(*name)) return std::nullopt;
    std::string_view base = *name;
    size_t cut = base.find_last_of("/\\");
    if (cut != std::string_view::npos) base.remove_prefix(cut + 1);
    // Trimmed for the test only: "a/ .. " is refused, but an accepted name is returned with its
    // surrounding blanks.
    std::string_view bare = unicode::trim(base);
    if (bare.empty() || bare == "." || bare == "..") return std::nullopt;
    return std::string(base);
}

}  // namespace brevora::image_naming
