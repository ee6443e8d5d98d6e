#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/pdf/syntax/filters.h"

namespace brevora::pdf::filters {
namespace {

std::string deflate(const std::string& s, int window_bits) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, s.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    zs.avail_in = static_cast<uInt>(s.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(PdfFilters, TextFiltersDecodeLeniently) {
    struct Case {
        std::string name, input, expected;
    } cases[] = {
        {"ASCII85Decode", "<~87cURDZ~>", "Hello"},
        {"ASCII85Decode", "87c z URDZ~", "Hello"},  // a z inside a group is ignored
        {"A85", "z~", std::string(4, '\0')},
        {"ASCIIHexDecode", "48 65 6C 6C 6F>", "Hello"},
        {"AHx", "ABC>", "\xAB\xC0"},
        {"AHx", "4x8>", "H"},                             // invalid bytes are skipped
        {"RunLengthDecode", std::string("\x01" "ab\xFE" "c", 6), "abccc"},  // no end marker
        {"RL", std::string("\x00" "a\x80" "zz", 5), "a"},
    };
    for (const Case& c : cases) {
        Output o = run_chain(c.input, {c.name}, {}, 1 << 20);
        ASSERT_FALSE(o.error) << c.name;
        EXPECT_EQ(o.bytes, c.expected) << c.name << " " << c.input;
        EXPECT_EQ(o.codec, Codec::Plain);
    }
}

TEST(PdfFilters, InflateZlibRawAndCap) {
    std::string text(1000, 'x');
    EXPECT_EQ(inflate(deflate(text, 15), 1 << 20).bytes, text);
    EXPECT_EQ(inflate(deflate(text, -15), 1 << 20).bytes, text);  // no zlib header
    // Exactly the cap succeeds; one byte more fails with the cap message.
    EXPECT_FALSE(inflate(deflate(text, 15), 1000).error);
    auto over = inflate(deflate(text, 15), 999);
    ASSERT_TRUE(over.error);
    EXPECT_EQ(*over.error, "FlateDecode output exceeds the 999-byte stream cap");
    auto bad = run_chain("\xff\xff\xff\xff", {"Fl"}, {}, 1 << 20);
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->rfind("FlateDecode failed: ", 0), 0u);
}

TEST(PdfFilters, InflateKeepsWhatADamagedStreamGives) {
    const std::string text = "BT /F1 12 Tf 72 720 Td (every word of the page) Tj ET";
    const std::string whole = deflate(text, 15);
    std::string wrong_sum = whole;
    for (size_t k = wrong_sum.size() - 4; k < wrong_sum.size(); ++k) wrong_sum[k] = static_cast<char>(~wrong_sum[k]);
    struct Case {
        const char* what;
        std::string input, expected;
    } cases[] = {
        {"checksum wrong after complete data", wrong_sum, text},
        {"checksum missing", whole.substr(0, whole.size() - 4), text},
        {"checksum cut short", whole.substr(0, whole.size() - 2), text},
        {"bytes after the checksum", whole + "\nendstream", text},
        {"nothing compressed", deflate("", 15), ""},
        {"nothing compressed, raw", deflate("", -15), ""},
        {"no data at all", "", ""},
    };
    for (const Case& c : cases) {
        Output o = inflate(c.input, 1 << 20);
        EXPECT_FALSE(o.error) << c.what << ": " << o.error.value_or("");
        EXPECT_EQ(o.bytes, c.expected) << c.what;
    }
    // An empty stream has not ended before its checksum's four bytes: with nothing inflated, the
    // data is tried as raw deflate, which it is not.
    const std::string empty = deflate("", 15);
    EXPECT_TRUE(inflate(empty.substr(0, empty.size() - 2), 1 << 20).error);
    // Headers zlib refuses (a wrong header check, a preset dictionary, a window past 32 KB) fail as
    // they do without the data being read as raw deflate either.
    for (std::string head : {std::string("\x78\x9d"), std::string("\x78\xbb"), std::string("\x88\x98")}) {
        Output o = inflate(head + whole.substr(2), 1 << 20);
        EXPECT_TRUE(o.error) << head;
    }
    // A stream cut short gives what inflated before the cut.
    std::string numbers;
    for (int i = 0; i < 3000; ++i) numbers += std::to_string(i * 7919 % 10007) + " ";
    const std::string packed = deflate(numbers, 15);
    Output cut = inflate(packed.substr(0, packed.size() / 2), 1 << 20);
    EXPECT_FALSE(cut.error);
    EXPECT_GT(cut.bytes.size(), numbers.size() / 4);
    EXPECT_EQ(numbers.rfind(cut.bytes, 0), 0u);
}

TEST(PdfFilters, ChainStopsAtCodecsAndUnknownFilters) {
    std::string jpeg = "\xFF\xD8 jpeg data";
    auto a = run_chain(deflate(jpeg, 15), {"FlateDecode", "DCTDecode"}, {}, 1 << 20);
    EXPECT_EQ(a.codec, Codec::Jpeg);
    EXPECT_EQ(a.bytes, jpeg);
    auto b = run_chain("raw", {"DCT", "FlateDecode"}, {}, 1 << 20);
    EXPECT_EQ(b.codec, Codec::Jpeg);
    EXPECT_EQ(b.bytes, "raw");
    auto c = run_chain("jp2", {"JPXDecode"}, {}, 1 << 20);
    EXPECT_EQ(c.codec, Codec::Jpx);
    auto d = run_chain(deflate("fax", 15), {"FlateDecode", "CCITTFaxDecode"}, {}, 1 << 20);
    EXPECT_EQ(d.codec, Codec::UnsupportedFilter);
    EXPECT_EQ(d.unsupported, "CCITTFaxDecode");
    EXPECT_EQ(d.bytes, "fax");
    // Parameters belong to the filter at their index: the TIFF predictor runs after the first
    // hex step only ("01" becomes "0a"), so the second hex step reads 0x0A.
    Params p;
    p.predictor = 2;
    p.columns = 2;
    auto e = run_chain("3031>", {"AHx", "AHx"}, {p}, 1 << 20);
    EXPECT_EQ(e.bytes, "\x0a");
    EXPECT_EQ(run_chain("3031>", {"AHx", "AHx"}, {}, 1 << 20).bytes, "\x01");
}

TEST(PdfFilters, Predictors) {
    Params png;
    png.predictor = 12;
    png.columns = 2;
    // Row 1 "Up" over zeros, row 2 "Up" adds the row above; a short last row is zero-padded.
    auto r = unpredict(std::string("\x02\x01\x02\x02\x01\x01\x00\x05", 8), png);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.bytes, std::string("\x01\x02\x02\x03\x05\x00", 6));
    auto bad = unpredict(std::string("\x05\x01\x02", 3), png);
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(*bad.error, "unknown PNG predictor row filter 5");
    Params tiff;
    tiff.predictor = 2;
    tiff.columns = 3;
    EXPECT_EQ(unpredict(std::string("\x01\x01\x01", 3), tiff).bytes, std::string("\x01\x02\x03", 3));
    tiff.bits_per_component = 4;
    EXPECT_EQ(unpredict(std::string("\x01\x01\x01", 3), tiff).bytes, std::string("\x01\x01\x01", 3));
}

TEST(PdfFilters, LzwDecodesAndRespectsCap) {
    // "ABABABA" as 9-bit codes: 65 66 258 260 257(EOD), written most significant bit first.
    auto pack = [](std::initializer_list<int> codes) {
        std::string out;
        uint32_t buf = 0;
        int bits = 0;
        for (int c : codes) {
            buf = (buf << 9) | static_cast<uint32_t>(c);
            bits += 9;
            while (bits >= 8) {
                out += static_cast<char>((buf >> (bits - 8)) & 0xFF);
                bits -= 8;
            }
        }
        if (bits) out += static_cast<char>((buf << (8 - bits)) & 0xFF);
        return out;
    };
    std::string data = pack({256, 65, 66, 258, 260, 257});
    auto ok = lzw(data, true, 1 << 20);
    ASSERT_FALSE(ok.error);
    EXPECT_EQ(ok.bytes, "ABABABA");
    auto capped = lzw(data, true, 3);
    ASSERT_TRUE(capped.error);
    EXPECT_EQ(*capped.error, "LZWDecode failed: output exceeds the stream cap");
    EXPECT_TRUE(lzw(pack({65, 300}), true, 1 << 20).error);  // a code not yet defined
    CappedWriter w{{}, 4};
    EXPECT_TRUE(w.write_all("abcd"));
    EXPECT_FALSE(w.write_all("e"));
    EXPECT_EQ(w.buffer, "abcd");
}

}  // namespace
}  // namespace brevora::pdf::filters
