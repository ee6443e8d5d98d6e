#include "formats/docx/block_model.h"

#include <string_view>

#include "base/ascii.h"
#include "formats/docx/xml_text.h"
#include "text/text_ops.h"

namespace brevora::docx {

namespace {
// Word's "body text" outline level: the paragraph is not part of the outline.
constexpr uint32_t BODY_TEXT_OUTLINE_LEVEL = 9;
}  // namespace

std::optional<uint32_t> docx_heading_level(const std::optional<std::string>& style,
                                           std::optional<uint32_t> outline_level) {
    if (style && style->size() >= 5) {
        const std::string lower = ascii_lower(*style);
        static constexpr std::string_view prefixes[] = {"heading", "titre", "\xC3\xBC" "berschrift", "title"};
        for (std::string_view p : prefixes) {
            if (lower.size() < p.size() || std::string_view(lower).substr(0, p.size()) != p) continue;
            std::string_view digits = text::leading_digits(std::string_view(lower).substr(p.size()));
            uint64_t n = 0;
            if (!digits.empty() && parse_unsigned(digits, UINT32_MAX, n) && n != 0) return static_cast<uint32_t>(n);
            return 1;
        }
    }
    if (!outline_level || *outline_level == BODY_TEXT_OUTLINE_LEVEL) return std::nullopt;
    return static_cast<uint32_t>(*outline_level + 1u);
}

}  // namespace brevora::docx
