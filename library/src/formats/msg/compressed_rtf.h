// Compressed RTF (the LZFu and MELA forms Outlook keeps a body in) decoded and turned into
// Markdown text. A failure is the core's error; the caller decides what a refused body means for its
// message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::msg::compressed_rtf {

// The RTF bytes of a compressed-RTF property: "Compressed RTF stream too short" under 16 bytes,
// "Unknown compressed-RTF magic 0x{:08X}" for a type other than LZFu and MELA. A damaged payload is
// no failure: decoding stops where the input ends or at the end marker, and the output never
// exceeds RAWSIZE (nor eight bytes per payload byte, the most a reference can expand to).
Result<std::string> decompress_rtf(ByteView data);

// The most bytes decompress_rtf can return for these bytes: min(RAWSIZE, 8 x payload) for LZFu,
// min(RAWSIZE, payload) for MELA, 0 otherwise. Callers debit it from their budget before decoding.
uint64_t decompressed_bound(ByteView data);

// The shared RTF converter's Markdown, or its error.
Result<std::string> rtf_to_text(ByteView rtf);

// Each "\n\n"-separated piece with its white-space runs folded to one blank; empty pieces dropped.
std::string normalize_whitespace(std::string_view text);

// decompress_rtf, rtf_to_text, normalize_whitespace and a trim: the body text, absent when
// blank, or the first failure.
Result<std::optional<std::string>> compressed_rtf_to_text(ByteView data);

}  // namespace brevora::msg::compressed_rtf
