// Object reads that need more than the parser (kept out of the files that call it, see objects.h).
#include "formats/pdf/syntax/objects.h"
#include "codecs/encoding/encoding.h"

namespace brevora::pdf {

std::optional<std::string> name_of(const std::optional<Obj>& o) {
    auto n = name_bytes(o);
    if (!n) return std::nullopt;
    return encoding::decode_utf8_lossy(*n);
}

}  // namespace brevora::pdf
