#include "text/blocks/markdown/headings.h"

#include "codecs/unicode.h"

namespace brevora::text::markdown {

namespace {

// The first line (up to the first LF) and the rest after it.
std::pair<std::string_view, std::string_view> first_line(std::string_view text) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {text, {}};
    return {text.substr(0, nl), text.substr(nl + 1)};
}

}  // namespace

HeadingParts heading_parts(std::string_view text) {
    const size_t nl = text.find('\n');
    std::string_view t = unicode::trim(text.substr(0, nl));
    if (!t.empty() && t[0] == '#') {
        size_t n = t.find_first_not_of('#');
        if (n == std::string_view::npos) return {std::string_view(), static_cast<uint8_t>(t.size() > 6 ? 6 : t.size())};
        // The space after the marker goes here; trimming the rest then mostly costs no call.
        std::string_view title = t.substr(n);
        while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
        return {unicode::trim(title), static_cast<uint8_t>(n > 6 ? 6 : n)};
    }
    if (nl == std::string_view::npos) return {t, 1};
    std::string_view u = unicode::trim(first_line(text.substr(nl + 1)).first);
    if (u.size() > 1 && u.find_first_not_of('-') == std::string_view::npos) return {t, 2};
    return {t, 1};
}

uint8_t heading_level(std::string_view text) { return heading_parts(text).level; }

std::string_view heading_text(std::string_view text) { return heading_parts(text).title; }

std::string extract_heading_text(std::string_view text) { return std::string(heading_text(text)); }

}  // namespace brevora::text::markdown
