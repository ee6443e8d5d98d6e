/*
 * Turns XML character data into clean UTF-8 cell text. append_event_text gathers the pieces of an
 * element's text from reader events, decode_x_escapes replaces the escapes in the gathered string,
 * and the two UTF-8 helpers replace malformed bytes. The functions share no state.
 */
#include "formats/spreadsheet/reader/xml_text.h"

#include "codecs/encoding/entities.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace brevora::spreadsheet::reader {

void append_event_text(const xml::Event& ev, std::string& out) {
    switch (ev.kind) {
        case xml::EventKind::Text:
        case xml::EventKind::CData: out.append(ev.content); break;
        case xml::EventKind::Reference:
            // Named entities are tried first; what that call does not recognise goes to the
            // general resolver.
            if (!encoding::append_named_entity(ev.name, out)) out += encoding::resolve_entity(ev.name);
            break;
        default: break;
    }
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of an "_xHHHH_" escape at `i`, or -1.
int escape_at(const std::string& s, size_t i) {
    // An escape is seven characters long; the length test comes first so that the indexing stays
    // inside the string, also when `i` is at its end.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    int v = 0;
    for (size_t k = 2; k < 6; ++k) {
        int h = hex_value(s[i + k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

}  // namespace

void decode_x_escapes(std::string& text) {
    if (text.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        int u = escape_at(text, i);
        if (u < 0) {
            // Text that is not an escape is copied byte by byte, so multi-byte UTF-8 passes
            // through unchanged. "_x005F_x0041_" becomes "_x0041_": the first escape gives "_",
            // and the rest no longer starts with one.
            out += text[i++];
            continue;
        }
        i += 7;
        uint32_t cp = static_cast<uint32_t>(u);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            int lo = escape_at(text, i);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(lo) - 0xDC00);
                i += 7;
            } else {
                // The second escape is not consumed here, so it is decoded by itself in the next
                // round.
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        unicode::append_utf8(out, cp);
    }
    text = std::move(out);
}

void make_valid_utf8(std::string& text) {
    if (!encoding::is_valid_utf8(text)) text = encoding::decode_utf8_lossy(text);
}

void append_valid_utf8(std::string_view text, std::string& out) {
    if (encoding::is_valid_utf8(text)) out.append(text);
    else out += encoding::decode_utf8_lossy(text);
}

}  // namespace brevora::spreadsheet::reader
