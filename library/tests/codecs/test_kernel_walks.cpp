// The byte searches, class runs, counts and UTF-16 packs against byte-by-byte walks: each
// interesting byte (or pair) at each offset of 70 bytes, across the 16-, 32- and 64-byte blocks,
// with the end of the range at every offset; texts of every length to 70 and random texts. Each
// text is read from a heap block of exactly its size, so that a read past its end shows under the
// sanitizers. Built with BREVORA_SCALAR_KERNELS too (brevora_kernel_twins), the same tests hold the
// scalar twins.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/byte_scan.h"
#include "codecs/utf16_kernels.h"

namespace {

// A copy of a text in a heap block of exactly its size.
class Exact {
public:
    explicit Exact(std::string_view s) : bytes_(new char[s.size()]), size_(s.size()) {
        if (!s.empty()) std::memcpy(bytes_.get(), s.data(), s.size());
    }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    std::string_view prefix(size_t n) const { return {bytes_.get(), n}; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

// Texts of `fill` of every length from 0 to 70 units, texts of 70 with each piece put at each
// offset (cut at the text's end), and random texts of the pieces and the fill up to 140 units.
// Cut at every end, the 70-unit texts put each piece at each offset of a range and just past it.
template <typename Unit>
std::vector<std::basic_string<Unit>> texts(const std::vector<std::basic_string<Unit>>& pieces, Unit fill, unsigned seed) {
    using Text = std::basic_string<Unit>;
    std::vector<Text> out;
    for (size_t n = 0; n <= 70; ++n) out.emplace_back(n, fill);
    for (size_t at = 0; at < 70; ++at)
        for (const Text& piece : pieces) {
            Text s(70, fill);
            s.replace(at, std::min(piece.size(), 70 - at), piece.substr(0, 70 - at));
            out.push_back(s);
        }
    std::mt19937 rng(seed);
    for (int i = 0; i < 300; ++i) {
        Text s;
        const size_t n = rng() % 141;
        while (s.size() < n) s += rng() % 3 == 0 ? Text(1, fill) : pieces[rng() % pieces.size()];
        out.push_back(s.substr(0, n));
    }
    return out;
}

std::vector<std::string> byte_texts(std::string_view specials, char fill, unsigned seed) {
    std::vector<std::string> pieces;
    for (char c : specials) pieces.emplace_back(1, c);
    // Pairs for the kernels that look at a byte and the one before it.
    for (const char* pair : {" \n", "\t\n", "\n\n", "\x80\n", "!\n", "\xC3\xA9", "<s", "<\x80"}) pieces.emplace_back(pair);
    return texts<char>(pieces, fill, seed);
}

// Each text, copied to its exact block, with each end of the range from 0 to its length.
template <typename Check>
void each_range(const std::vector<std::string>& all, Check check) {
    for (const std::string& s : all) {
        const Exact x(s);
        for (size_t end = 0; end <= s.size(); ++end) check(x, end);
    }
}

std::ptrdiff_t at(const char* hit, const char* base) { return hit ? hit - base : -1; }

const std::string SEARCH_SPECIALS = std::string("<&\r\n\"\x7F\x80\xFF =\x01", 11) + std::string(1, '\0');

// The forward searches and the search back for the bytes `Cs` (find_any and find_byte_near for
// the first four and the first), each against the walk over [0, end).
template <char... Cs>
void check_searches() {
    constexpr char needles[] = {Cs...};
    const char a = needles[0], b = needles[(1 % sizeof needles)], c = needles[(2 % sizeof needles)],
               d = needles[(3 % sizeof needles)];
    auto needle = [&](char x) { return x == a || x == b || x == c || x == d; };
    each_range(byte_texts(SEARCH_SPECIALS, 'a', 3), [&](const Exact& x, size_t end) {
        const char* p = x.data();
        const std::string_view s = x.prefix(end);
        size_t first = 0;
        while (first < end && !needle(p[first])) ++first;
        const std::ptrdiff_t found = first < end ? static_cast<std::ptrdiff_t>(first) : -1;
        ASSERT_EQ(at(brevora::find_any(p, p + end, a, b, c, d), p), found) << s;
        ASSERT_EQ(brevora::find_first_of<Cs...>(p, p + end) - p, static_cast<std::ptrdiff_t>(first)) << s;
        for (size_t from : {0, 1, 15, 16, 17, 31, 33, 48, 63}) {
            if (from > end) break;
            size_t want = from;
            while (want < end && !needle(p[want])) ++want;
            ASSERT_EQ(brevora::find_first_of<Cs...>(s, from), want) << s << " from " << from;
        }
        size_t first_a = 0, after_last_a = end;
        while (first_a < end && p[first_a] != a) ++first_a;
        while (after_last_a > 0 && p[after_last_a - 1] != a) --after_last_a;
        const std::ptrdiff_t found_a = first_a < end ? static_cast<std::ptrdiff_t>(first_a) : -1;
        ASSERT_EQ(at(brevora::find_byte(p, p + end, a), p), found_a) << s;
        ASSERT_EQ(at(brevora::find_byte_near(p, p + end, a), p), found_a) << s;
        ASSERT_EQ(brevora::after_last(p, p + end, a) - p, static_cast<std::ptrdiff_t>(after_last_a)) << s;
    });
}

}  // namespace

// Needles that are plain, repeated, the ends of the signed and unsigned ranges, and the zero byte.
TEST(KernelWalks, SearchesFindTheFirstOrLastNeedleBeforeTheEnd) {
    check_searches<'<', '&', '\r', '\n'>();
    check_searches<'"'>();
    check_searches<'\0', '\xFF'>();
    check_searches<'\x80', '\x7F', ' '>();
}

// The runs and counts that a class of bytes ends, from ASCII and from non-ASCII fill, with the
// bytes on both sides of each class's edges.
TEST(KernelWalks, ClassRunsAndCountsMatchTheWalks) {
    auto base64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    auto printable = [](char c) { return c > 0x20 && c < 0x7F; };
    auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const std::string specials = std::string("+/09AZaz*,.:@[`{=\0\x01 !~\x7F\x80\xBF\xC0\xC3\xFF\n\t", 31);
    for (const char fill : {'a', '\x80'}) {
        each_range(byte_texts(specials, fill, 5), [&](const Exact& x, size_t end) {
            const char* p = x.data();
            const std::string_view s = x.prefix(end);
            size_t prefix = 0, ascii_run = 0, other_run = 0, chars = 0, back = end;
            bool blank_feed = false;
            while (prefix < end && base64(p[prefix])) ++prefix;
            while (ascii_run < end && ascii(p[ascii_run])) ++ascii_run;
            while (other_run < end && !ascii(p[other_run])) ++other_run;
            while (back > 0 && printable(p[back - 1])) --back;
            for (size_t i = 0; i < end; ++i) {
                chars += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
                const auto before = static_cast<unsigned char>(i > 0 ? p[i - 1] : 'x');
                blank_feed = blank_feed || (i > 0 && p[i] == '\n' && before != '\n' && (before <= 0x20 || before >= 0x80));
            }
            ASSERT_EQ(brevora::base64_alphabet_prefix(s), prefix) << s;
            ASSERT_EQ(brevora::skip_ascii_kind<true>(p, p + end) - p, static_cast<std::ptrdiff_t>(ascii_run)) << s;
            ASSERT_EQ(brevora::skip_ascii_kind<false>(p, p + end) - p, static_cast<std::ptrdiff_t>(other_run)) << s;
            ASSERT_EQ(brevora::utf8_char_count(s), chars) << s;
            ASSERT_EQ(brevora::line_feed_after_blank(s), blank_feed) << s;
            // A walk back may resume anywhere from the end to the run's start, in whole blocks of 16.
            const size_t resume = brevora::skip_printable_ascii_back(s, end);
            ASSERT_LE(resume, end) << s;
            ASSERT_GE(resume, back) << s;
            ASSERT_EQ((end - resume) % 16, 0u) << s;
        });
    }
}

// Counts whose per-lane sums are folded every 255 blocks: texts past that many, all continuation
// bytes or random.
TEST(KernelWalks, Utf8CharCountOfLongTexts) {
    std::mt19937 rng(9);
    std::string random(10000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    for (const std::string& s : {std::string(5000, '\x80'), std::string(4081, 'a'), random}) {
        size_t chars = 0;
        for (char c : s) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        const Exact x(s);
        EXPECT_EQ(brevora::utf8_char_count(x.prefix(x.size())), chars) << s.size();
    }
}

// Every count from 0 to 32: the bytes asked for are copied, nothing past the 32 bytes of room.
TEST(KernelWalks, CopyShort32CopiesTheBytesAskedFor) {
    const std::string source = "0123456789abcdefghijklmnopqrstuv";
    const Exact from(source);
    for (size_t n = 0; n <= 32; ++n) {
        std::vector<char> out(48, '#');
        brevora::copy_short32(out.data(), from.data(), n);
        EXPECT_EQ(std::string(out.data(), n), source.substr(0, n)) << n;
        EXPECT_EQ(std::string(out.data() + 32, 16), std::string(16, '#')) << n;
    }
}

namespace {

// UTF-16 texts as bytes of either order, in a block of exactly their size.
template <bool BigEndian>
Exact encoded(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += BigEndian ? hi : lo;
        bytes += BigEndian ? lo : hi;
    }
    return Exact(bytes);
}

// Units at both sides of ASCII's and of the printable range's edges, with either byte set alone,
// and a surrogate.
const std::vector<std::u16string> UNIT_PIECES = {u"\u0000", u"\u001F", u"\u0020", u"\u007E", u"\u007F", u"\u0080",
                                                 u"\u00FF", u"\u0100", u"\u4100", u"\u7F41", u"\u8020", u"\uFFFF",
                                                 u"\xD83D\xDE00"};

template <bool BigEndian>
void check_utf16() {
    for (const std::u16string& units : texts<char16_t>(UNIT_PIECES, u'a', 13)) {
        const Exact x = encoded<BigEndian>(units);
        const auto* p = reinterpret_cast<const unsigned char*>(x.data());
        for (size_t end = 0; end <= units.size(); ++end) {
            size_t other = 0;
            for (size_t k = 0; k < end; ++k) other += units[k] >= 0x80;
            ASSERT_EQ(brevora::utf16_units::count_non_ascii<BigEndian>(p, end), other) << end;
            for (size_t i : {0, 1, 3, 4, 17}) {
                if (i > end) break;
                // Whole groups of four ASCII units from i, each packed to its byte.
                size_t ascii = i;
                while (ascii < end && units[ascii] < 0x80) ++ascii;
                const size_t reached = std::endian::native == std::endian::little ? i + (ascii - i) / 4 * 4 : i;
                const std::unique_ptr<char[]> room(new char[end - i]);
                char* o = room.get();
                ASSERT_EQ(brevora::utf16_units::pack_ascii<BigEndian>(p, i, end, o), reached) << end << " from " << i;
                ASSERT_EQ(o - room.get(), static_cast<std::ptrdiff_t>(reached - i));
                for (size_t k = i; k < reached; ++k) ASSERT_EQ(room[k - i], static_cast<char>(units[k])) << end << " " << k;
                if constexpr (!BigEndian) {
                    // Groups of eight printable units from i, as many as the room takes.
                    size_t printable = i;
                    while (printable < end && units[printable] >= 0x20 && units[printable] < 0x7F) ++printable;
                    for (size_t bytes : {7, 8, 24, 200}) {
                        const size_t packed = std::min((printable - i) / 8, bytes / 8) * 8;
                        const std::unique_ptr<char[]> out(new char[bytes]);
                        ASSERT_EQ(brevora::utf16_units::pack_printable_le(p, i, end, out.get(), bytes), packed)
                            << end << " from " << i << " room " << bytes;
                        for (size_t k = 0; k < packed; ++k) ASSERT_EQ(out[k], static_cast<char>(units[i + k]));
                    }
                }
            }
        }
    }
    // Past the 32767 groups of eight whose lane sums are folded at once.
    for (const char16_t u : {u'\u0080', u'a'}) {
        const std::u16string long_units(300000, u);
        const Exact x = encoded<BigEndian>(long_units);
        EXPECT_EQ(brevora::utf16_units::count_non_ascii<BigEndian>(reinterpret_cast<const unsigned char*>(x.data()), long_units.size()),
                  u == u'a' ? 0u : long_units.size());
    }
}

}  // namespace

TEST(KernelWalks, Utf16CountsAndPacksMatchTheWalks) {
    check_utf16<false>();
    check_utf16<true>();
}
