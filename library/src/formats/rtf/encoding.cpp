/*
 * Picks the encoding of RTF text and decodes its bytes. detect_ansicpg finds the document's code
 * page and charset_to_encoding maps a font's charset, both through the one table in
 * codepage_to_encoding, with Windows-1252 as the answer for unknown values. append_decoded then
 * uses the chosen encoding unless a byte order mark in the bytes says otherwise. is_symbol_font
 * stands apart and tells by charset or name whether a font holds symbols. No state is kept between
 * calls.
 */
#include "formats/rtf/encoding.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "codecs/unicode.h"

namespace brevora::rtf::encoding {

namespace {

// Only this many leading bytes are searched, so a long document without the control word is not
// scanned to its end.
constexpr size_t ANSICPG_WINDOW = 512;
constexpr std::string_view ANSICPG = "\\ansicpg";


// The cast matters: where char is signed, a byte from 0x80 up is negative and would pass as ASCII.
bool is_ascii(std::string_view bytes) {
    // Word-at-a-time would be faster still; byte runs between control words are short.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

Encoding detect_ansicpg(std::string_view doc) {
    std::string_view window = doc.substr(0, std::min(doc.size(), ANSICPG_WINDOW));
    size_t at = window.find(ANSICPG);
    if (at == std::string_view::npos) return WINDOWS_1252;
    uint64_t value = 0;
    // The digits build the number from the left: "1251" gives 1, 12, 125, 1251. Without digits the
    // value stays 0, which ends up as Windows-1252.
    for (size_t i = at + ANSICPG.size(); i < window.size() && ascii_is_digit(window[i]); ++i) {
        // Saturate: any value past the 32-bit range is an unknown code page.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(window[i] - '0'), UINT64_C(1) << 40);
    }
    if (value > UINT32_MAX) return WINDOWS_1252;
    return codepage_to_encoding(static_cast<uint32_t>(value));
}

// Code page 1252 has no case of its own and shares the default with unknown pages, so a caller
// that must tell them apart asks known_codepage.
Encoding codepage_to_encoding(uint32_t code_page) {
    switch (code_page) {
        case 437: return IBM437;
        case 874: return WINDOWS_874;
        case 932: return SHIFT_JIS;
        case 936: return GBK;
        case 949: return EUC_KR;
        case 950: return BIG5;
        case 1250: return WINDOWS_1250;
        case 1251: return WINDOWS_1251;
        case 1253: return WINDOWS_1253;
        case 1254: return WINDOWS_1254;
        case 1255: return WINDOWS_1255;
        case 1256: return WINDOWS_1256;
        case 1257: return WINDOWS_1257;
        case 1258: return WINDOWS_1258;
        case 1361: return JOHAB;
        // The Mac code pages: each script's own where the converters have it; the CJK ones by the
        // Windows encoding they extend; Arabic, Hebrew and Thai by the ISO or Windows encoding that
        // places their letters where the Mac one does.
        case 10000: return MAC_ROMAN;
        case 10001: return SHIFT_JIS;
        case 10002: return BIG5;
        case 10003: return EUC_KR;
        case 10004: return ISO_8859_6;
        case 10005: return ISO_8859_8;
        case 10006: return MAC_GREEK;
        case 10007: return MAC_CYRILLIC;
        case 10008: return GBK;
        case 10021: return WINDOWS_874;
        case 10029: return MAC_CENTRAL_EUROPE;
        case 10081: return MAC_TURKISH;
        default: return WINDOWS_1252;
    }
}

// Needs the separate test because the table gives the same answer for 1252 and for an unknown
// page: 1252 is known, 0 is not.
bool known_codepage(uint32_t code_page) { return code_page == 1252 || codepage_to_encoding(code_page) != WINDOWS_1252; }

// Goes through code page numbers so that a charset and its code page cannot drift apart: 204 leads
// to 1251 and from there to WINDOWS_1251.
Encoding charset_to_encoding(uint32_t charset) {
    switch (charset) {
        case 77: return codepage_to_encoding(10000);
        case 78: return codepage_to_encoding(10001);
        case 79: return codepage_to_encoding(10003);
        case 80: return codepage_to_encoding(10008);
        case 81: return codepage_to_encoding(10002);
        case 82: return codepage_to_encoding(10003);  // old Mac Korean (Johab) text is EUC-KR based too
        case 83: return codepage_to_encoding(10005);
        case 84: return codepage_to_encoding(10004);
        case 85: return codepage_to_encoding(10006);
        case 86: return codepage_to_encoding(10081);
        case 87: return codepage_to_encoding(10021);
        case 88: return codepage_to_encoding(10029);
        case 89: return codepage_to_encoding(10007);
        case 128: return codepage_to_encoding(932);
        case 129: return codepage_to_encoding(949);
        case 130: return codepage_to_encoding(1361);
        case 134: return codepage_to_encoding(936);
        case 136: return codepage_to_encoding(950);
        case 161: return codepage_to_encoding(1253);
        case 162: return codepage_to_encoding(1254);
        case 163: return codepage_to_encoding(1258);
        case 177: return codepage_to_encoding(1255);
        case 178: return codepage_to_encoding(1256);
        case 186: return codepage_to_encoding(1257);
        case 204: return codepage_to_encoding(1251);
        case 222: return codepage_to_encoding(874);
        case 238: return codepage_to_encoding(1250);
        case 255: return codepage_to_encoding(437);
        default: return WINDOWS_1252;
    }
}

// Charset 2 settles it alone. With another charset or none the name is still checked, and a
// missing name gives false.
bool is_symbol_font(std::optional<uint32_t> charset, std::optional<std::string_view> name) {
    if (charset && *charset == 2) return true;
    std::string lower(unicode::trim(name.value_or(std::string_view{})));
    ascii_lower_in_place(lower);
    static constexpr std::array<std::string_view, 8> SYMBOL_FONTS = {
        "symbol", "wingdings", "webdings", "opensymbol", "starsymbol", "zapfdingbats", "monotype sorts", "marlett"};
    std::string_view n = lower;
    for (std::string_view f : SYMBOL_FONTS) {
        if (n == f) return true;
        // A space may follow the listed name, so "Wingdings 2" matches while "Symbolic" does not.
        if (n.size() > f.size() && n.substr(0, f.size()) == f && n[f.size()] == ' ') return true;
    }
    return false;
}

// Adds to out and keeps what it already holds. Each call decodes by itself, so a multi-byte
// character must lie whole within bytes.
void append_decoded(std::string& out, std::string_view bytes, Encoding enc) {
    if (bytes.empty()) return;
    auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Byte order marks are tested first and override enc; the mark itself is cut off before
    // decoding.
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        out += ::brevora::encoding::decode(bytes.substr(3), ::brevora::encoding::UTF8);
        return;
    }
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        out += ::brevora::encoding::decode(bytes.substr(2), ::brevora::encoding::UTF16LE);
        return;
    }
    if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        out += ::brevora::encoding::decode(bytes.substr(2), ::brevora::encoding::UTF16BE);
        return;
    }
    // Every encoding a code page or charset maps to reads ASCII bytes as themselves.
    if (enc != ::brevora::encoding::UTF16LE && enc != ::brevora::encoding::UTF16BE && is_ascii(bytes)) {
        // UTF-16 is kept out of this shortcut because its bytes can all be below 0x80 without
        // being ASCII text: 0x41 0x00 is one letter in little-endian order.
        out.append(bytes);
        return;
    }
    out += ::brevora::encoding::decode(bytes, enc);
}

std::string decode_sniffed(std::string_view bytes, Encoding enc) {
    std::string out;
    append_decoded(out, bytes, enc);
    return out;
}

}  // namespace brevora::rtf::encoding
