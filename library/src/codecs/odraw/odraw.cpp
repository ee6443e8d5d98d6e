/*
 * Walks the record tree by reading one header at a time and visiting siblings through for_each,
 * with recursion into containers for searches and for gathering pib values. Picture lookups start
 * from a store entry: the embedded record is tried first, then the delay stream, and both paths
 * end in decode_blip, which picks the picture's start by its magic bytes. No state is kept between
 * calls, and the pictures returned are views into the caller's slices.
 */
#include "codecs/odraw/odraw.h"

#include "codecs/little_endian.h"

namespace brevora::odraw {

namespace {

using le::u16;
using le::u32;

constexpr uint16_t PIB = 0x104;

}  // namespace

std::optional<Header> header_at(std::string_view data, size_t pos, size_t end) {
    // The order matters: pos > end is ruled out before end - pos, which would otherwise wrap and
    // let a read run past the slice.
    if (end > data.size() || pos > end || end - pos < 8) return std::nullopt;
    Header h;
    // A word of 0x46B0 gives version 0 and instance 0x46B.
    const uint16_t ver_inst = u16(data, pos);
    h.version = ver_inst & 0xF;
    h.instance = ver_inst >> 4;
    h.record_type = u16(data, pos + 2);
    h.body_start = pos + 8;
    const uint64_t len = u32(data, pos + 4);
    // The length is compared with the room left rather than added first, so a huge one cannot
    // overflow the sum. With 20 bytes left and a length of 500, the body ends at end.
    h.body_end = len > end - h.body_start ? end : h.body_start + static_cast<size_t>(len);
    return h;
}

bool is_blip_type(uint16_t t) { return (t >= 0xF01A && t <= 0xF01F) || t == 0xF029 || t == rt::BLIP_JPEG_CMYK; }

std::optional<FoundRecord> find_record_at(std::string_view data, size_t start, size_t end, uint16_t wanted,
                                          size_t depth) {
    std::optional<FoundRecord> found;
    // for_each cannot be stopped early, so once a record is found the visits to later siblings
    // return at once. A wanted container is returned itself, not searched.
    for_each(data, start, end, [&](const Header& h) {
        if (found) return;
        if (h.record_type == wanted) found = h;
        else if (h.is_container() && depth < MAX_DEPTH)
            found = find_record_at(data, h.body_start, h.body_end, wanted, depth + 1);
    });
    return found;
}

bool looks_like_png(std::string_view b) { return b.size() > 8 && b.substr(0, 8) == "\x89PNG\r\n\x1A\n"; }

bool looks_like_jpeg(std::string_view b) { return b.size() >= 3 && b[0] == '\xFF' && b[1] == '\xD8'; }

std::optional<DecodedBlip> decode_blip(uint16_t record_type, uint16_t instance, std::string_view body) {
    bool (*check)(std::string_view) = nullptr;
    const char* ext = nullptr;
    bool two_uids_first = false;
    if (record_type == rt::BLIP_JPEG || record_type == rt::BLIP_JPEG_CMYK) {
        check = &looks_like_jpeg;
        ext = ".jpg";
        two_uids_first = instance == 0x46B || instance == 0x6E3;
    } else if (record_type == rt::BLIP_PNG) {
        check = &looks_like_png;
        ext = ".png";
        two_uids_first = instance == 0x6E1;
    } else {
        return std::nullopt;
    }
    // The instance sets only the order: 0x46B on a JPEG tries 33 and then 17, and an unlisted
    // instance still gets both offsets.
    const size_t order[2] = {two_uids_first ? size_t{33} : size_t{17}, two_uids_first ? size_t{17} : size_t{33}};
    for (size_t o : order)
        if (body.size() >= o && check(body.substr(o))) return DecodedBlip{body.substr(o), ext};
    return std::nullopt;
}

std::optional<DecodedBlip> decode_fbse_embedded(std::string_view body) {
    if (body.size() <= 36) return std::nullopt;
    const size_t n = static_cast<unsigned char>(body[33]);
    // With n = 10 the record header takes bytes 46 to 53, so a body shorter than 54 bytes is
    // refused.
    if (36 + n >= body.size() || 44 + n > body.size()) return std::nullopt;
    auto h = header_at(body, 36 + n, body.size());
    if (!h || !is_blip_type(h->record_type)) return std::nullopt;
    return decode_blip(h->record_type, h->instance, body.substr(h->body_start, h->body_end - h->body_start));
}

std::optional<DecodedBlip> decode_fbse_blip(std::string_view body, std::optional<std::string_view> delay) {
    // The delay stream is also tried when an embedded record exists but yields no JPEG or PNG.
    if (auto blip = decode_fbse_embedded(body)) return blip;
    if (!delay || body.size() < 32) return std::nullopt;
    const uint32_t o = u32(body, 28);
    // An offset of all ones gives nothing, and o is checked against the size before the
    // subtraction, which would otherwise wrap.
    if (o == 0xFFFFFFFF || o >= delay->size() || delay->size() - o < 8) return std::nullopt;
    auto h = header_at(*delay, o, delay->size());
    if (!h || !is_blip_type(h->record_type)) return std::nullopt;
    return decode_blip(h->record_type, h->instance, delay->substr(h->body_start, h->body_end - h->body_start));
}

void collect_pib_values_at(std::string_view data, size_t start, size_t end, std::vector<uint32_t>& out,
                           size_t depth) {
    for_each(data, start, end, [&](const Header& h) {
        if (h.record_type == rt::OPT || h.record_type == rt::TERTIARY_OPT) {
            // The instance is the property count; only the entries that fit the body are read.
            const size_t fit = (h.body_end - h.body_start) / 6;
            // A 20-byte body with instance 5 holds three whole entries, so three are read.
            const size_t count = h.instance < fit ? h.instance : fit;
            for (size_t k = 0; k < count; ++k) {
                const size_t at = h.body_start + 6 * k;
                // Each entry is a two-byte id and a four-byte value; the mask drops the id's top
                // two bits, so 0x4104 matches as well.
                if ((u16(data, at) & 0x3FFF) == PIB) out.push_back(u32(data, at + 2));
            }
        } else if (h.is_container() && depth < MAX_DEPTH) {
            // The depth limit bounds the recursion on deeply nested data; containers beyond it are
            // passed over.
            collect_pib_values_at(data, h.body_start, h.body_end, out, depth + 1);
        }
    });
}

}  // namespace brevora::odraw
