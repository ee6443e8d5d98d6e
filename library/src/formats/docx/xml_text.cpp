#include "formats/docx/xml_text.h"

#include <cstdint>

#include "base/ascii.h"
#include "platform/unicode.h"

namespace brevora::docx {

bool qname_eq(std::string_view qname, std::string_view local) {
    if (qname == local) return true;
    size_t colon = qname.rfind(':');
    return colon != std::string_view::npos && qname.substr(colon + 1) == local;
}

void push_text(std::string& buffer, std::string_view piece, bool preserve) {
    if (!preserve) {
        auto trimmable = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
        while (!piece.empty() && trimmable(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && trimmable(piece.back())) piece.remove_suffix(1);
    }
    buffer.append(piece);
}

void push_separator(std::string& buffer) {
    if (buffer.empty()) return;
    char c = buffer.back();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') buffer.push_back(' ');
}

std::string collapse_whitespace(std::string_view text) { return unicode::collapse_white_space(text); }

std::string lower_ascii(std::string_view text) { return ascii_lower(text); }

bool parse_unsigned(std::string_view text, uint64_t max, uint64_t& out) {
    text = unicode::trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

}  // namespace brevora::docx
