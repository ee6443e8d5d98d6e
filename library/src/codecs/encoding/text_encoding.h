// Bytes of undeclared encoding to UTF-8 text, and line-break normalisation.
#pragma once

#include <string>
#include <string_view>

#include "base/byte_view.h"

namespace brevora::encoding {

// BOM sniffing (UTF-8, UTF-32, UTF-16), a UTF-32 then a UTF-16 guess over the first 4096 bytes,
// UTF-8, UTF-16 whose zero bytes all stand at one parity, then the charset detector. Never fails:
// malformed input becomes U+FFFD.
std::string decode_raw(ByteView data);

// Every CR LF pair and every lone CR become LF; the text is handed back untouched without a CR.
std::string normalize_newlines(std::string text);

// decode_raw followed by normalize_newlines.
std::string decode_text(ByteView data);

// A view of `data` itself when decode_raw would take it unchanged; otherwise the UTF-8 bytes of
// decode_raw(data), stored in `storage`, and a view of them.
std::string_view to_utf8_bytes(ByteView data, std::string& storage);

// True when decode_raw would take `data` unchanged should it be valid UTF-8: no byte order mark
// and no UTF-16 look. A reader whose parser accepts only well-formed UTF-8 may then parse the
// bytes first and check them only when that fails.
bool taken_as_is_if_utf8(ByteView data);

// True when decode_raw's zero-byte rules take mark-less data for UTF-16 (4 bytes or more), were
// it valid UTF-8.
bool looks_like_utf16(ByteView data);

// True when decode_raw takes `data` for UTF-32, by its mark or by its units.
bool looks_like_utf32(ByteView data);

// True when decode_raw takes `data` for UTF-32 or UTF-16, by a mark or by its zero bytes, were it
// valid UTF-8: text whose bytes a reader of 8-bit text cannot take as they stand.
bool is_wide_text(ByteView data);

}  // namespace brevora::encoding
