/*
 * Compares names and joins run text for the Word reader; the two push helpers only ever append to
 * the caller's buffer.
 */
#include "formats/docx/xml_text.h"

#include <cstdint>

#include "base/ascii.h"
#include "codecs/unicode.h"

namespace brevora::docx {

bool qname_eq(std::string_view qname, std::string_view local) {
    if (qname == local) return true;
    // Without a colon only the full comparison above can match.
    size_t colon = qname.rfind(':');
    return colon != std::string_view::npos && qname.substr(colon + 1) == local;
}

void push_text(std::string& buffer, std::string_view piece, bool preserve) {
    if (!preserve) {
        // Tabs are left out on purpose: " \ta " keeps its tab and becomes "\ta".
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



bool parse_unsigned(std::string_view text, uint64_t max, uint64_t& out) {
    // On failure `out` keeps the value it had.
    auto v = ascii_parse_unsigned(unicode::trim(text), max);
    if (!v) return false;
    out = *v;
    return true;
}

}  // namespace brevora::docx
