// Office Drawing records: the BLIP offsets chosen by instance and magic, FBSE entries embedded or
// delayed, the record walk's clipping and depth limit, and pib collection.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codecs/odraw/odraw.h"
#include "codecs/odraw/pictures.h"

using namespace brevora;
using namespace brevora::odraw;

namespace {

std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }

std::string rec(uint16_t type, const std::string& body, uint16_t instance = 0, uint16_t version = 0,
                std::optional<uint32_t> len = std::nullopt) {
    return le16(static_cast<uint16_t>(version | (instance << 4))) + le16(type) +
           le32(len.value_or(static_cast<uint32_t>(body.size()))) + body;
}
std::string container(uint16_t type, const std::string& children) { return rec(type, children, 0, 0xF); }

const std::string PNG = std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR-data";
const std::string JPEG = "\xFF\xD8\xFF\xE0jpeg-body";
const std::string UID(16, 'U');

std::string blip_body(int uids, const std::string& picture) { return std::string(16 * uids, 'U') + "\xFF" + picture; }

std::string fbse(const std::string& name, const std::string& embedded, uint32_t fo_delay = 0xFFFFFFFF) {
    std::string body(36, '\0');
    body.replace(28, 4, le32(fo_delay));
    body[33] = static_cast<char>(name.size());
    return rec(rt::FBSE, body + name + embedded, 2);
}

std::string bytes_of(const std::optional<DecodedBlip>& b) { return b ? std::string(b->bytes) + b->ext : "-"; }

}  // namespace

TEST(Odraw, BlipOffsetsByInstanceAndMagic) {
    struct Case {
        uint16_t type, instance;
        std::string body, want;
    };
    const std::vector<Case> cases = {
        {rt::BLIP_JPEG, 0x46A, blip_body(1, JPEG), JPEG + ".jpg"},
        {rt::BLIP_JPEG, 0x46B, blip_body(2, JPEG), JPEG + ".jpg"},
        {rt::BLIP_JPEG_CMYK, 0x6E3, blip_body(2, JPEG), JPEG + ".jpg"},
        // Instance says two UIDs, the magic is at 17: the second candidate wins.
        {rt::BLIP_JPEG, 0x46B, blip_body(1, JPEG) + std::string(20, 'x'), JPEG + std::string(20, 'x') + ".jpg"},
        {rt::BLIP_PNG, 0x6E0, blip_body(1, PNG), PNG + ".png"},
        {rt::BLIP_PNG, 0x6E1, blip_body(2, PNG), PNG + ".png"},
        // A PNG signature of exactly 8 bytes is no picture; one more byte is.
        {rt::BLIP_PNG, 0x6E0, blip_body(1, PNG.substr(0, 8)), "-"},
        {rt::BLIP_PNG, 0x6E0, blip_body(1, PNG.substr(0, 9)), PNG.substr(0, 9) + ".png"},
        {rt::BLIP_JPEG, 0x46A, blip_body(1, "\xFF\xD8"), "-"},
        {rt::BLIP_PNG, 0x6E0, blip_body(1, JPEG), "-"},
        {0xF01A, 0x3D4, blip_body(1, PNG), "-"},  // EMF
        {0xF01B, 0x216, blip_body(1, PNG), "-"},  // WMF
        {0xF01F, 0x7A8, blip_body(1, PNG), "-"},  // DIB
        {0xF029, 0x6E4, blip_body(1, JPEG), "-"}, // TIFF
        {rt::BLIP_JPEG, 0x46A, "", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytes_of(decode_blip(c.type, c.instance, c.body)), c.want) << std::hex << c.type << " " << c.instance;
}

TEST(Odraw, FbseEmbeddedOrDelayed) {
    const std::string jpeg_rec = rec(rt::BLIP_JPEG, blip_body(1, JPEG), 0x46A);
    const std::string png_rec = rec(rt::BLIP_PNG, blip_body(1, PNG), 0x6E0);
    const std::string wmf_rec = rec(0xF01B, blip_body(1, JPEG), 0x216);
    auto body_of = [](const std::string& r) { return r.substr(8); };
    const std::string delay = std::string(40, 'z') + png_rec;

    // cbName 10: the embedded header at 46, its body at 54.
    const std::string named = body_of(fbse(std::string(10, 'n'), jpeg_rec));
    EXPECT_EQ(named.substr(46, 8), jpeg_rec.substr(0, 8));
    EXPECT_EQ(bytes_of(decode_fbse_blip(named, std::nullopt)), JPEG + ".jpg");

    EXPECT_EQ(bytes_of(decode_fbse_blip(body_of(fbse("", "", 40)), std::string_view(delay))), PNG + ".png");
    EXPECT_EQ(bytes_of(decode_fbse_blip(body_of(fbse("", "", 40)), std::nullopt)), "-");
    EXPECT_EQ(bytes_of(decode_fbse_blip(body_of(fbse("", "")), std::string_view(delay))), "-");
    // A WMF inline, a PNG through foDelay: the delayed picture.
    EXPECT_EQ(bytes_of(decode_fbse_blip(body_of(fbse("", wmf_rec, 40)), std::string_view(delay))), PNG + ".png");
    // foDelay past the stream, or leaving less than a header.
    for (uint32_t off : {uint32_t(delay.size()), uint32_t(delay.size() - 7), 0xFFFFFFF0u})
        EXPECT_EQ(bytes_of(decode_fbse_blip(body_of(fbse("", "", off)), std::string_view(delay))), "-") << off;
    // cbName 255 in a 40-byte body: no embedded record, no read past the body.
    std::string short_body(40, '\0');
    short_body[33] = '\xFF';
    short_body.replace(28, 4, le32(0xFFFFFFFF));
    EXPECT_EQ(bytes_of(decode_fbse_blip(short_body, std::string_view(delay))), "-");
    // The embedded BLIP's length passes the FBSE: clipped, still decoded.
    std::string clipped = body_of(fbse("", rec(rt::BLIP_JPEG, blip_body(1, JPEG), 0x46A, 0, 5000)));
    EXPECT_EQ(bytes_of(decode_fbse_blip(clipped, std::nullopt)), JPEG + ".jpg");
}

TEST(Odraw, FindRecordDepthAndClipping) {
    const std::string store = container(rt::BSTORE, rec(rt::FBSE, std::string(36, '\0')));
    auto nested = [&](int levels) {
        std::string s = store;
        for (int i = 0; i < levels; ++i) s = container(0xF000, s);
        return s;
    };
    EXPECT_TRUE(find_record_at(nested(32), 0, nested(32).size(), rt::BSTORE, 0));
    EXPECT_FALSE(find_record_at(nested(33), 0, nested(33).size(), rt::BSTORE, 0));
    // A child claiming more than its parent is clipped; the record after the parent is still found.
    const std::string data = container(0xF000, rec(0x1111, "abc", 0, 0, 1000)) + rec(rt::BSTORE, "xyz");
    auto found = find_record_at(data, 0, data.size(), rt::BSTORE, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(data.substr(found->body_start, found->body_end - found->body_start), "xyz");
    EXPECT_FALSE(find_record_at(data, 0, 7, rt::BSTORE, 0));           // shorter than a header
    EXPECT_FALSE(find_record_at(data, 0, data.size() + 1, rt::BSTORE, 0));  // range past the slice
}

TEST(Odraw, PibValues) {
    auto opt = [](uint16_t type, std::vector<std::pair<uint16_t, uint32_t>> props, std::optional<uint16_t> count = {}) {
        std::string body;
        for (auto [id, v] : props) body += le16(id) + le32(v);
        return rec(type, body, count.value_or(static_cast<uint16_t>(props.size())), 3);
    };
    const std::string data =
        container(0xF004, opt(rt::OPT, {{0x0104, 1}, {0x4104, 7}, {0x0105, 9}}) +
                              opt(rt::TERTIARY_OPT, {{0x0104, 0}, {0x0104, 0xFFFFFFFF}})) +
        container(0xF004, opt(rt::OPT, {{0x0104, 2}}, 4095)) + opt(rt::OPT, {{0x8104, 3}});
    std::vector<uint32_t> pibs;
    collect_pib_values_at(data, 0, data.size(), pibs, 0);
    EXPECT_EQ(pibs, (std::vector<uint32_t>{1, 7, 0, 0xFFFFFFFF, 2, 3}));
}

TEST(Odraw, NamerSharesSpansAndStopsAtBudget) {
    const std::string big(70u << 20, '\0');
    std::string pic = PNG;
    PictureNamer namer(10);
    DecodedBlip a{pic, ".png"};
    auto first = namer.name(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 20u);
    EXPECT_EQ(namer.name(a), first);
    // A copy elsewhere takes the same name; the same bytes as another format do not.
    const std::string copy = pic;
    EXPECT_EQ(namer.name(DecodedBlip{copy, ".png"}), first);
    const std::string other = pic;
    EXPECT_NE(namer.name(DecodedBlip{other, ".jpg"}), first);
    std::string changed = pic;
    changed.back() = 'X';
    EXPECT_NE(namer.name(DecodedBlip{changed, ".png"}), first);
    // A picture past the budget is skipped, and every new one after it.
    EXPECT_FALSE(namer.name(DecodedBlip{big, ".png"}));
    EXPECT_FALSE(namer.name(DecodedBlip{std::string_view(pic).substr(0, 9), ".png"}));
    EXPECT_EQ(namer.name(a), first);
    std::vector<PlacedPicture> placed = {{0, *first, pic}, {1, *first, pic}};
    EXPECT_EQ(unique_images(placed).size(), 1u);
}
