// Fonts: a string's bytes to Unicode text and advance widths, one entry per character code, and
// the face's bold and italic flags. Composite (Type0) fonts split a string into codes by their
// CMap (two bytes each for Identity); every other font is read as a simple font with one-byte codes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/pdf/fonts/cjk.h"
#include "formats/pdf/fonts/font_tables.h"
#include "formats/pdf/syntax/objects.h"

namespace brevora::pdf {

struct Decoded {
    std::string text;  // possibly empty
    float width = 0;   // in units of the font size; for vertical writing, the advance down the page
    bool is_space = false;
};

struct Font {
    std::unordered_map<uint32_t, std::string> to_unicode;
    std::unordered_map<uint32_t, float> widths;
    Encoding encoding{};
    float default_width = 0.5f;
    float space_width = 0;  // of the code that shows a space, 0 when the font has none
    // The em in text space per unit of font size, and whether glyphs advance against the text's
    // x axis: both differ from 1 and false only for a Type3 font whose FontMatrix is its own.
    float em = 1;
    bool mirrored = false;
    bool two_byte = false;  // a composite font
    // Vertical writing (a composite font whose CMap is vertical): each code's advance down the
    // page by CID, in units of the font size, and the advance of CIDs not listed.
    std::unordered_map<uint32_t, float> heights;
    float default_height = 1;
    // A composite font's Encoding, and the collection its CIDs are read in when the ToUnicode
    // map lacks a code (-1: none).
    cjk::CMap cmap{};
    int8_t collection = -1;
    // A composite font whose ToUnicode is the name Identity-H (or -V): its codes are the text, in
    // UTF-16, where its map would be.
    bool unicode_codes = false;
    bool bold = false;
    bool italic = false;
    bool mono = false;  // a fixed-pitch face, as code is set in

    // Never fails: whatever cannot be read stays empty or at its default.
    static Font from_dict(const Obj& dict);

    bool vertical() const { return cmap.vertical; }

    std::vector<Decoded> decode(std::string_view bytes) const;
    // The same, one code at a time, from a table kept by the font: a font must not change once
    // this is called.
    template <typename Fn>
    void for_each_decoded(std::string_view bytes, Fn&& fn) const {
        if (two_byte && !byte_codes_) {
            // Two-byte codes (Identity-H, the commonest) are read, and a code decoded before is
            // found, here: no call per code.
            const bool pairs = cmap.kind == cjk::CMap::Kind::Identity || cmap.kind == cjk::CMap::Kind::Ucs2;
            for (size_t i = 0; i < bytes.size();) {
                cjk::Code code;
                if (pairs && bytes.size() - i >= 2) {
                    const uint32_t hi = static_cast<uint8_t>(bytes[i]), lo = static_cast<uint8_t>(bytes[i + 1]);
                    code = {hi << 8 | lo, 2};
                } else {
                    code = cmap.next(bytes, i);
                }
                i += code.length;
                const Decoded* known = code.length == 2 ? decoded_before(code.value) : nullptr;
                fn(known ? *known : decoded_composite(code));
            }
        } else {
            if (simple_table_.empty()) fill_simple_table();
            for (unsigned char b : bytes) fn(simple_table_[b]);
        }
    }
    // The least gap, in units of the font size, that separates two words set in this font.
    float word_gap() const;
    Decoded decode_code(uint32_t code, bool is_space) const;

private:
    void fill_simple_table() const;
    const Decoded& decoded_composite(cjk::Code code) const;
    // A two-byte code's decoding kept from its first use, if it was.
    const Decoded* decoded_before(uint32_t code) const {
        if (two_byte_blocks_.empty()) return nullptr;
        const std::unique_ptr<DecodedBlock>& block = two_byte_blocks_[(code >> 8) & 0xFF];
        const uint16_t slot = block ? block->slot[code & 0xFF] : 0;
        return slot ? &composite_at(slot - 1u) : nullptr;
    }
    Decoded decode_composite(cjk::Code code) const;

    // The codes of one high byte, each decoded on first use: where its decoding stands among those
    // kept, plus one (0: not yet). A font numbering its glyphs as codes uses a few of each block,
    // and the decodings are kept in the order first used, a chunk at a time, which never moves one.
    struct DecodedBlock {
        std::array<uint16_t, 256> slot{};
    };
    static constexpr size_t DECODED_CHUNK = 16;
    const Decoded& composite_at(size_t k) const { return (*composite_chunks_[k / DECODED_CHUNK])[k % DECODED_CHUNK]; }

    bool byte_codes_ = false;  // a composite font whose every code is one byte: read as a simple one
    mutable std::vector<Decoded> simple_table_;  // by code, once used
    mutable std::vector<std::unique_ptr<DecodedBlock>> two_byte_blocks_;  // by high byte, up to a cap
    mutable size_t two_byte_blocks_kept_ = 0;
    mutable std::vector<std::unique_ptr<std::array<Decoded, DECODED_CHUNK>>> composite_chunks_;
    mutable size_t composite_kept_ = 0;
    mutable Decoded uncached_;
};

}  // namespace brevora::pdf
