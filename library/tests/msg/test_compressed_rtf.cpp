// The compressed RTF decoder: header checks, the stored and compressed forms, the ring's
// self-referencing copies, damaged payloads and the white-space pass over the converted text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/msg/compressed_rtf.h"

namespace brevora::msg::compressed_rtf {
namespace {

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

constexpr uint32_t LZFU = 0x75465A4C;
constexpr uint32_t MELA = 0x414C454D;

std::string stream(uint32_t raw_size, uint32_t type, const std::string& payload, uint32_t crc = 0) {
    return le32(static_cast<uint32_t>(payload.size() + 12)) + le32(raw_size) + le32(type) + le32(crc) + payload;
}

std::string from_hex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// A reference token: 12-bit offset, length 2..17.
std::string ref(unsigned offset, unsigned length) {
    const unsigned word = offset << 4 | (length - 2);
    return std::string{static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
}

std::string decoded(const std::string& data) {
    auto r = decompress_rtf(data);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : std::string();
}

std::string failure(const std::string& data) {
    auto r = decompress_rtf(data);
    EXPECT_FALSE(r.ok());
    return r.ok() ? std::string() : r.error().message;
}

// Made by an independent encoder (compressed-rtf, PyPI) from the RTF below.
constexpr std::string_view REAL_LZFU =
    "28000000340000004c5a4675479191822100092048656c09002077e105b06c6420680dcf0e130aa2027d1030";
constexpr std::string_view REAL_RTF = "{\\rtf1\\ansi Hello world hello world hello world\\par}";

TEST(CompressedRtf, HeaderFailures) {
    EXPECT_EQ(failure(std::string(15, 'x')), "Compressed RTF stream too short");
    EXPECT_EQ(failure(le32(0) + le32(0) + "ABCD" + le32(0)), "Unknown compressed-RTF magic 0x44434241");
    EXPECT_EQ(failure(le32(0) + le32(0) + le32(1) + le32(0) + "payload"), "Unknown compressed-RTF magic 0x00000001");
}

TEST(CompressedRtf, StoredForm) {
    EXPECT_EQ(decoded(stream(100, MELA, "{\\rtf1 x}")), "{\\rtf1 x}");
    EXPECT_EQ(decoded(stream(4, MELA, "{\\rtf1 x}")), "{\\rt");
    EXPECT_EQ(decoded(stream(0, MELA, "")), "");
}

TEST(CompressedRtf, RealStreamDecodesAndItsCrcIsNotChecked) {
    std::string data = from_hex(REAL_LZFU);
    EXPECT_EQ(decoded(data), REAL_RTF);
    data[12] ^= 0x55;  // the CRC
    data[0] ^= 0x55;   // COMPSIZE
    EXPECT_EQ(decoded(data), REAL_RTF);
}

TEST(CompressedRtf, TokensRingAndStops) {
    // Literals "ab", then a run: a copy of 6 from offset 207 reads bytes it is writing ("ababab").
    const std::string run = std::string(1, '\x04') + "ab" + ref(207, 6);
    EXPECT_EQ(decoded(stream(100, LZFU, run)), "abababab");
    // A copy from the initial dictionary: offset 0 holds "{\rtf1".
    EXPECT_EQ(decoded(stream(100, LZFU, std::string(1, '\x01') + ref(0, 6))), "{\\rtf1");
    // The end marker (offset = write position) stops even with payload after it.
    EXPECT_EQ(decoded(stream(100, LZFU, std::string(1, '\x04') + "ab" + ref(209, 2) + "zzzz")), "ab");
    // The end marker as the very first token: nothing decoded.
    EXPECT_EQ(decoded(stream(100, LZFU, std::string(1, '\x01') + ref(207, 2) + "ab")), "");
    // RAWSIZE stops early, mid-copy included.
    EXPECT_EQ(decoded(stream(5, LZFU, run)), "ababa");
    EXPECT_EQ(decoded(stream(0, LZFU, run)), "");
    // A reference with one byte left, and a payload that ends after its control byte: quiet stops.
    EXPECT_EQ(decoded(stream(100, LZFU, std::string(1, '\x04') + "ab" + "\x0C")), "ab");
    EXPECT_EQ(decoded(stream(100, LZFU, std::string(1, '\x00'))), "");
    // The ring wraps at 4096: after 4000 literals from position 207, offsets 4094, 4095, 0 and 1
    // hold literals 3887 to 3890.
    auto lit = [](int i) { return static_cast<char>('a' + i % 26); };
    std::string lits;
    for (int i = 0; i < 4000; ++i) {
        if (i % 8 == 0) lits.push_back('\0');
        lits.push_back(lit(i));
    }
    lits += std::string(1, '\x01') + ref(4094, 4);
    std::string out = decoded(stream(10000, LZFU, lits));
    ASSERT_EQ(out.size(), 4004u);
    EXPECT_EQ(out.substr(4000), std::string({lit(3887), lit(3888), lit(3889), lit(3890)}));
}

TEST(CompressedRtf, OutputIsBoundedByRawSizeAndPayload) {
    // RAWSIZE 2^32-1 over 20 bytes: the output stays within eight bytes per payload byte.
    std::string payload = std::string(1, '\xFF');
    for (int i = 0; i < 8; ++i) payload += ref(0, 17);
    std::string big = stream(0xFFFFFFFFu, LZFU, payload);
    EXPECT_EQ(decompressed_bound(big), 8u * payload.size());
    EXPECT_LE(decoded(big).size(), 8u * payload.size());
    EXPECT_EQ(decompressed_bound(stream(10, LZFU, payload)), 10u);
    EXPECT_EQ(decompressed_bound(stream(1000, MELA, "abc")), 3u);
    EXPECT_EQ(decompressed_bound("short"), 0u);
}

TEST(CompressedRtf, WhiteSpaceNormalising) {
    EXPECT_EQ(normalize_whitespace("# Title\n\nfirst line\nsecond line\n\n\nend"),
              "# Title\n\nfirst line second line\n\nend");
    EXPECT_EQ(normalize_whitespace("  a \t b \n\n \n\n c\u00a0d "), "a b\n\nc d");
    EXPECT_EQ(normalize_whitespace("\n\n\n"), "");
}

TEST(CompressedRtf, WholeConversion) {
    auto ok = compressed_rtf_to_text(from_hex(REAL_LZFU));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->value_or("<none>"), "Hello world hello world hello world");
    // Not RTF, and an empty decompression: the converter's text as it displays.
    const std::string not_rtf = "parse error: Not an RTF document: the file does not begin with '{\\rtf'";
    auto bad = compressed_rtf_to_text(stream(100, MELA, "plain words"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().display(), not_rtf);
    auto empty = compressed_rtf_to_text(stream(0, LZFU, std::string(1, '\x04') + "ab"));
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().display(), not_rtf);
    // RTF that holds only blank paragraphs is no body.
    auto blank = compressed_rtf_to_text(stream(100, MELA, "{\\rtf1\\par\\par   \\par}"));
    ASSERT_TRUE(blank.ok());
    EXPECT_FALSE(blank->has_value());
    // Deeply nested groups: converted (or refused) without a crash.
    std::string deep = "{\\rtf1 " + std::string(10000, '{') + "x" + std::string(10000, '}') + "}";
    (void)compressed_rtf_to_text(stream(static_cast<uint32_t>(deep.size()), MELA, deep));
}

}  // namespace
}  // namespace brevora::msg::compressed_rtf
