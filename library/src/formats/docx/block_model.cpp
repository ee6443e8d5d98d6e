/*
 * Settles from a paragraph's style id and outline level whether it is a heading or code. The
 * heading rule takes precedence: the code test calls it and yields to any level it returns, so
 * changing the heading prefixes also changes which paragraphs keep their line layout.
 */
#include "formats/docx/block_model.h"

#include <string_view>

#include "base/ascii.h"
#include "formats/docx/xml_text.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::docx {

namespace {
// Word's "body text" outline level: the paragraph is not part of the outline.
constexpr uint32_t BODY_TEXT_OUTLINE_LEVEL = 9;
}  // namespace

bool is_code_style(const std::optional<std::string>& style) {
    return style && ascii_lower(*style).find("code") != std::string::npos;
}

bool is_code_paragraph(const DocxBlock& b) {
    return !b.is_table && !b.is_list && !b.has_drawing && is_code_style(b.style) &&
           !docx_heading_level(b.style, b.outline_level);
}

std::string_view trim_code(std::string_view text) {
    text = unicode::trim_end(text);
    size_t start = 0;
    // Each pass drops one blank leading line and stops at the first line with text. "\n  \n    x =
    // 1" moves start to 1, then 4, and leaves "    x = 1".
    for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
        if (!unicode::is_blank(text.substr(start, nl - start))) break;
        start = nl + 1;
    }
    return text.substr(start);
}

std::optional<uint32_t> docx_heading_level(const std::optional<std::string>& style,
                                           std::optional<uint32_t> outline_level) {
    // The shortest prefixes have five bytes.
    if (style && style->size() >= 5) {
        const std::string lower = ascii_lower(*style);
        static constexpr std::string_view prefixes[] = {"heading", "titre", "\xC3\xBC" "berschrift", "title"};
        for (std::string_view p : prefixes) {
            if (lower.size() < p.size() || std::string_view(lower).substr(0, p.size()) != p) continue;
            std::string_view digits = text::leading_digits(std::string_view(lower).substr(p.size()));
            uint64_t n = 0;
            // Missing, zero or overflowing digits fall through to level 1, so "Heading0" gives 1.
            if (!digits.empty() && parse_unsigned(digits, UINT32_MAX, n) && n != 0) return static_cast<uint32_t>(n);
            return 1;
        }
    }
    if (!outline_level || *outline_level == BODY_TEXT_OUTLINE_LEVEL) return std::nullopt;
    // Stored outline levels count from 0, so 0 becomes heading level 1.
    return static_cast<uint32_t>(*outline_level + 1u);
}

}  // namespace brevora::docx
