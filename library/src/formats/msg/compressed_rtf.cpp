/*
 * Turns a compressed RTF body into Markdown text in three stages: decompression, conversion by the
 * shared RTF converter, and folding of white space. The 16-byte header supplies the output size
 * and the form; the LZFu form is then replayed as literals and back-references through a ring that
 * starts with a fixed dictionary. decompressed_bound reads the same header without decoding, so
 * the two must keep agreeing on which forms exist and how far each can grow.
 */
#include "formats/msg/compressed_rtf.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/core_limits.h"
#include "formats/rtf/rtf.h"
#include "codecs/unicode.h"
#include "codecs/little_endian.h"

namespace brevora::msg::compressed_rtf {

namespace {

// The header word is read little-endian, so in file order these bytes are 4C 5A 46 75.
constexpr uint32_t COMPTYPE_LZFU = 0x75465A4C;
constexpr uint32_t COMPTYPE_MELA = 0x414C454D;
constexpr size_t HEADER_BYTES = 16;
// Tied to the reference format: an offset has 12 bits, so word >> 4 gives 0 to 4095 and indexes
// the ring without a range check.
constexpr size_t RING_BYTES = 4096;

// The dictionary every compressed stream starts from (207 bytes).
constexpr std::string_view INITIAL_DICTIONARY =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// Writing starts right after the dictionary, so a byte more or less would shift the ring positions
// that references in the stream count on.
static_assert(INITIAL_DICTIONARY.size() == 207);

using le::u32;

// One pass over the payload; a reference may read bytes it has just written (the ring is updated
// byte by byte), which is how runs are encoded.
std::string decode_lzfu(ByteView payload, uint64_t raw_size) {
    std::array<unsigned char, RING_BYTES> ring{};
    std::copy(INITIAL_DICTIONARY.begin(), INITIAL_DICTIONARY.end(), ring.begin());
    size_t write = INITIAL_DICTIONARY.size();
    std::string out;
    // A control byte and eight two-byte references yield at most 8 x 17 bytes from 17 payload
    // bytes, so eight per payload byte is the most the input can produce.
    const uint64_t most = std::min<uint64_t>(raw_size, uint64_t{limits::COMPRESSED_RTF_MAX_EXPANSION} * payload.size());
    // The header's size alone is not used for the reservation: a claimed 4,000,000,000 bytes over
    // a 100-byte payload reserves 800.
    out.reserve(static_cast<size_t>(most));
    size_t pos = 0;
    const size_t n = payload.size();
    while (pos < n) {
        const unsigned control = static_cast<unsigned char>(payload[pos++]);
        for (int bit = 0; bit < 8; ++bit) {
            // Flags are taken from the lowest bit up: 0 announces a one-byte literal, 1 a two-byte
            // reference.
            if ((control >> bit & 1u) == 0) {
                if (pos >= n) return out;
                const unsigned char c = static_cast<unsigned char>(payload[pos++]);
                out.push_back(static_cast<char>(c));
                ring[write] = c;
                write = (write + 1) % RING_BYTES;
            } else {
                if (n - pos < 2) return out;
                const unsigned word = static_cast<unsigned>(static_cast<unsigned char>(payload[pos])) << 8 |
                                      static_cast<unsigned char>(payload[pos + 1]);
                pos += 2;
                // Bytes 00 13 make the word 0x0013: offset 1 and length 3 + 2 = 5, which on a
                // fresh ring copies "\rtf1" from the dictionary.
                size_t offset = word >> 4;
                const unsigned length = (word & 0xF) + 2;
                if (offset == write) return out;  // the end marker
                // The size is tested per byte because one reference can add up to 17 bytes and
                // would otherwise run past raw_size.
                for (unsigned k = 0; k < length && out.size() < raw_size; ++k) {
                    const unsigned char c = ring[offset];
                    out.push_back(static_cast<char>(c));
                    ring[write] = c;
                    offset = (offset + 1) % RING_BYTES;
                    write = (write + 1) % RING_BYTES;
                }
            }
            if (out.size() >= raw_size) return out;
        }
    }
    return out;
}

}  // namespace

Result<std::string> decompress_rtf(ByteView data) {
    if (data.size() < HEADER_BYTES) return ChunkError{"Compressed RTF stream too short"};
    const uint64_t raw_size = u32(data, 4);
    const uint32_t comp_type = u32(data, 8);
    const ByteView payload = data.substr(HEADER_BYTES);
    // MELA is stored uncompressed: the payload is copied as it stands, cut at the shorter of
    // raw_size and what is present.
    if (comp_type == COMPTYPE_MELA)
        return std::string(payload.substr(0, static_cast<size_t>(std::min<uint64_t>(raw_size, payload.size()))));
    if (comp_type == COMPTYPE_LZFU) {
        std::string out = decode_lzfu(payload, raw_size);
        if (out.size() > raw_size) out.resize(static_cast<size_t>(raw_size));  // RAWSIZE 0 after a literal
        return out;
    }
    return ChunkError{fmt::format("Unknown compressed-RTF magic 0x{:08X}", comp_type)};
}

// With RAWSIZE 5000 and a 100-byte payload this gives 800 for LZFu and 100 for MELA.
uint64_t decompressed_bound(ByteView data) {
    if (data.size() < HEADER_BYTES) return 0;
    const uint64_t raw_size = u32(data, 4);
    const uint64_t payload = data.size() - HEADER_BYTES;
    switch (u32(data, 8)) {
        case COMPTYPE_MELA: return std::min(raw_size, payload);
        case COMPTYPE_LZFU: return std::min(raw_size, uint64_t{limits::COMPRESSED_RTF_MAX_EXPANSION} * payload);
        default: return 0;
    }
}

Result<std::string> rtf_to_text(ByteView rtf) {
    auto md = brevora::rtf::to_markdown_from_bytes(rtf);
    if (!md) return std::move(md).error();
    return std::move(md).value();
}

std::string normalize_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // The bound is inclusive because a text ending in "\n\n" leaves start equal to its size; the
    // last piece is then empty and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        const std::string folded = unicode::collapse_white_space(piece);
        if (!folded.empty()) {
            if (!out.empty()) out += "\n\n";
            out += folded;
        }
        if (end == text.size()) break;
        start = end + 2;
    }
    return out;
}

// The first failing stage ends the work with its error, while a body that decodes to nothing but
// white space is a success holding no value.
Result<std::optional<std::string>> compressed_rtf_to_text(ByteView data) {
    auto raw = decompress_rtf(data);
    if (!raw) return std::move(raw).error();
    auto md = rtf_to_text(*raw);
    if (!md) return std::move(md).error();
    std::string text(unicode::trim(normalize_whitespace(*md)));
    if (text.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
}

}  // namespace brevora::msg::compressed_rtf
