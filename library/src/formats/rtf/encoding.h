// RTF code pages and font charsets mapped to text encodings, the symbol-font rule, and the
// byte-order-mark sniff the reader applies to every run of 8-bit text it decodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/encoding/encoding.h"

namespace brevora::rtf::encoding {

using Encoding = ::brevora::encoding::Encoding;

inline constexpr Encoding WINDOWS_1250{"windows-1250"};
inline constexpr Encoding WINDOWS_1251{"windows-1251"};
inline constexpr Encoding WINDOWS_1252{"windows-1252"};
inline constexpr Encoding WINDOWS_1253{"windows-1253"};
inline constexpr Encoding WINDOWS_1254{"windows-1254"};
inline constexpr Encoding WINDOWS_1255{"windows-1255"};
inline constexpr Encoding WINDOWS_1256{"windows-1256"};
inline constexpr Encoding WINDOWS_1257{"windows-1257"};
inline constexpr Encoding WINDOWS_1258{"windows-1258"};
inline constexpr Encoding WINDOWS_874{"windows-874"};
inline constexpr Encoding MAC_ROMAN{"macintosh"};
inline constexpr Encoding MAC_GREEK{"x-mac-greek"};
inline constexpr Encoding MAC_CYRILLIC{"x-mac-cyrillic"};
inline constexpr Encoding MAC_CENTRAL_EUROPE{"x-mac-ce"};
inline constexpr Encoding MAC_TURKISH{"x-mac-turkish"};
inline constexpr Encoding ISO_8859_6{"ISO-8859-6"};
inline constexpr Encoding ISO_8859_8{"ISO-8859-8"};
inline constexpr Encoding IBM437{"IBM437"};
inline constexpr Encoding JOHAB{"Johab"};
inline constexpr Encoding SHIFT_JIS{"Shift_JIS"};
inline constexpr Encoding GBK{"GBK"};
inline constexpr Encoding BIG5{"Big5"};
inline constexpr Encoding EUC_KR{"EUC-KR"};

// The document code page: the number after the first "\ansicpg" lying wholly inside the first
// 512 bytes (digits read up to that window's end), mapped by codepage_to_encoding; windows-1252
// when there is none.
Encoding detect_ansicpg(std::string_view doc);

// 932 Shift_JIS, 936 GBK, 949 EUC-KR, 950 Big5, 1361 Johab, 874 and 1250 to 1258 their windows
// code page, 437 IBM437, the Mac code pages 10000 to 10008, 10021, 10029 and 10081 (their CJK,
// Arabic, Hebrew and Thai ones by the encoding placing their letters alike); anything else
// windows-1252.
Encoding codepage_to_encoding(uint32_t code_page);

// Whether codepage_to_encoding knows the code page (1252 included), rather than falling back.
bool known_codepage(uint32_t code_page);

// A font's "\fcharset" value, through the code page it stands for: 77 to 89 the Mac ones,
// 128 Shift_JIS, 129 EUC-KR, 130 Johab, 134 GBK, 136 Big5, 161 Greek, 162 Turkish,
// 163 Vietnamese, 177 Hebrew, 178 Arabic, 186 Baltic, 204 Cyrillic, 222 Thai, 238 Central
// European, 255 OEM (IBM437); anything else (0, and 2, whose symbol text is dropped) windows-1252.
Encoding charset_to_encoding(uint32_t charset);

// Charset 2, or a name (trimmed, ASCII-lower-cased) equal to one of the known symbol font names
// or beginning with one followed by a space ("Wingdings 2" yes, "Wingdings2" no).
bool is_symbol_font(std::optional<uint32_t> charset, std::optional<std::string_view> name);

// Decodes 8-bit text: a leading EF BB BF means UTF-8, FF FE UTF-16LE, FE FF UTF-16BE (the mark
// itself dropped); otherwise `enc`. Malformed input becomes U+FFFD; never fails.
std::string decode_sniffed(std::string_view bytes, Encoding enc);

// Appends the decoded text to `out`; pure ASCII in an ASCII-compatible encoding is copied as is.
void append_decoded(std::string& out, std::string_view bytes, Encoding enc);

}  // namespace brevora::rtf::encoding
