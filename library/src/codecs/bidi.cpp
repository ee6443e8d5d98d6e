#include "codecs/bidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>
#include <numeric>

namespace brevora::bidi {

Strong strong_of(char32_t c) {
    if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? Strong::left_to_right : Strong::none;
    switch (u_charDirection(static_cast<UChar32>(c))) {
        case U_LEFT_TO_RIGHT: return Strong::left_to_right;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC: return Strong::right_to_left;
        default: return Strong::none;
    }
}

std::vector<uint32_t> reading_order(std::u32string_view visual, bool right_to_left) {
    std::vector<uint32_t> order(visual.size());
    std::iota(order.begin(), order.end(), 0u);
    // The pieces in UTF-16, each code unit remembering its piece.
    std::vector<UChar> units;
    std::vector<uint32_t> piece_of;
    units.reserve(visual.size());
    piece_of.reserve(visual.size());
    for (uint32_t k = 0; k < visual.size(); ++k) {
        UChar32 c = static_cast<UChar32>(visual[k]);
        if (c < 0 || c > 0x10FFFF || U_IS_SURROGATE(c)) c = 0xFFFD;
        if (U_IS_BMP(c)) {
            units.push_back(static_cast<UChar>(c));
            piece_of.push_back(k);
        } else {
            units.push_back(U16_LEAD(c));
            units.push_back(U16_TRAIL(c));
            piece_of.push_back(k);
            piece_of.push_back(k);
        }
    }
    if (units.empty() || units.size() > static_cast<size_t>(INT32_MAX)) return order;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> para(ubidi_open(), &ubidi_close);
    if (!para) return order;
    // Digits count as left-to-right letters: a Latin name with a number ("ISO 5667", "COVID-19")
    // stays as it stands, as do numbers alone; two numbers parted only by punctuation are then one
    // run too and read in the order they stand.
    ubidi_setReorderingMode(para.get(), UBIDI_REORDER_INVERSE_NUMBERS_AS_L);
    UErrorCode err = U_ZERO_ERROR;
    ubidi_setPara(para.get(), units.data(), static_cast<int32_t>(units.size()),
                  right_to_left ? UBIDI_RTL : UBIDI_LTR, nullptr, &err);
    if (U_FAILURE(err)) return order;
    int32_t n = ubidi_getResultLength(para.get());
    if (n < 0) return order;
    std::vector<int32_t> map(static_cast<size_t>(n));
    ubidi_getVisualMap(para.get(), map.data(), &err);
    if (U_FAILURE(err)) return order;
    std::vector<uint32_t> out;
    out.reserve(visual.size());
    std::vector<bool> taken(visual.size(), false);
    for (int32_t i : map) {
        if (i < 0 || static_cast<size_t>(i) >= piece_of.size()) continue;
        uint32_t k = piece_of[static_cast<size_t>(i)];
        if (!taken[k]) {
            taken[k] = true;
            out.push_back(k);
        }
    }
    if (out.size() != visual.size()) return order;
    return out;
}

}  // namespace brevora::bidi
