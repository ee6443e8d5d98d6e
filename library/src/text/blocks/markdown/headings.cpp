#include "text/blocks/markdown/headings.h"

#include "platform/unicode.h"

namespace brevora::text::markdown {

namespace {

// The first line (up to the first LF) and the rest after it.
std::pair<std::string_view, std::string_view> first_line(std::string_view text) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {text, {}};
    return {text.substr(0, nl), text.substr(nl + 1)};
}

}  // namespace

uint8_t heading_level(std::string_view text) {
    auto [line1, rest] = first_line(text);
    std::string_view t = unicode::trim(line1);
    if (!t.empty() && t[0] == '#') {
        size_t n = t.find_first_not_of('#');
        if (n == std::string_view::npos) n = t.size();
        return static_cast<uint8_t>(n > 6 ? 6 : n);
    }
    if (text.find('\n') == std::string_view::npos) return 1;
    std::string_view u = unicode::trim(first_line(rest).first);
    if (u.size() > 1 && u.find_first_not_of('-') == std::string_view::npos) return 2;
    return 1;
}

std::string_view heading_text(std::string_view text) {
    std::string_view t = unicode::trim(first_line(text).first);
    if (!t.empty() && t[0] == '#') {
        size_t n = t.find_first_not_of('#');
        t = n == std::string_view::npos ? std::string_view() : unicode::trim(t.substr(n));
    }
    return t;
}

std::string extract_heading_text(std::string_view text) { return std::string(heading_text(text)); }

}  // namespace brevora::text::markdown
