// The CRC-32 of ZIP entries against zlib's, over every length and alignment where the folding
// changes path, and carried across pieces split anywhere.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "codecs/crc32.h"

namespace brevora::crc32 {
namespace {

uint32_t zlib_crc(uint32_t crc, const char* p, size_t n) {
    return static_cast<uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

std::string random_bytes(size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
    const std::string data = random_bytes(70000);
    for (size_t offset = 0; offset < 4; ++offset) {
        for (size_t n = 0; n <= 300; ++n)
            ASSERT_EQ(update(0, data.data() + offset, n), zlib_crc(0, data.data() + offset, n)) << offset << "+" << n;
        for (size_t n : {size_t{4096}, size_t{65536} + 13, data.size() - offset})
            ASSERT_EQ(update(0, data.data() + offset, n), zlib_crc(0, data.data() + offset, n)) << offset << "+" << n;
    }
    EXPECT_EQ(update(0, "123456789", 9), 0xCBF43926u);  // the check value of the standard
}

TEST(Crc32, CarriesAcrossPieces) {
    const std::string data = random_bytes(5000);
    const uint32_t whole = zlib_crc(0, data.data(), data.size());
    for (size_t split : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{200}, size_t{4000}, data.size()}) {
        const uint32_t first = update(0, data.data(), split);
        EXPECT_EQ(update(first, data.data() + split, data.size() - split), whole) << split;
    }
    EXPECT_EQ(update(0xDEADBEEF, data.data(), 1000), zlib_crc(0xDEADBEEF, data.data(), 1000));
}

}  // namespace
}  // namespace brevora::crc32
