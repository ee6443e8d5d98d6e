// The string kernels of the JSON reader and the literal-text writer against byte-by-byte walks, on
// texts that put every byte class at every offset of a 16-byte block and past it. Built with
// BREVORA_SCALAR_KERNELS, the same tests hold the scalar twins to the same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "codecs/byte_scan.h"
#include "codecs/markdown_escape_kernels.h"
#include "codecs/string_kernels.h"

namespace {

bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

bool stop(unsigned char c) {
    return std::string_view("!*_`~[\\<\n").find(static_cast<char>(c)) != std::string_view::npos;
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

const std::string JSON_SPECIALS = std::string("\"\\\x1F\x7F\x80\xC3\xFF!*_`~[<\n", 15) + std::string(1, '\0');

// Texts of 0 to 70 bytes, mostly plain, each with one of the interesting bytes at each offset.
std::vector<std::string> texts(const std::string& specials = JSON_SPECIALS) {
    std::vector<std::string> out;
    for (size_t n = 0; n <= 70; ++n) {
        out.push_back(std::string(n, 'a'));
        for (size_t at = 0; at < n; ++at)
            for (char c : specials) {
                std::string s(n, 'a');
                s[at] = c;
                out.push_back(s);
            }
    }
    std::mt19937 rng(7);
    const std::string alphabet = specials + "abc de";
    for (int i = 0; i < 3000; ++i) {
        std::string s(rng() % 90, 'a');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(StringKernels, PlainRunsEndAtTheFirstOtherByte) {
    for (const std::string& s : texts()) {
        const unsigned char* b = bytes(s);
        const unsigned char* e = b + s.size();
        size_t expected = 0;
        while (expected < s.size() && plain(b[expected])) ++expected;
        ASSERT_EQ(brevora::skip_json_plain(b, e) - b, static_cast<std::ptrdiff_t>(expected)) << s;
        if (s.size() >= 16) {
            unsigned mask = 0;
            for (unsigned i = 0; i < 16; ++i) mask |= static_cast<unsigned>(!plain(b[i])) << i;
            ASSERT_EQ(brevora::json_special_mask16(b), mask) << s;
        }
    }
}

TEST(StringKernels, SpaceRunsEndAtTheFirstOtherByte) {
    // Runs of every length to past two blocks, ended by each kind of byte or by the text's end.
    for (size_t n = 0; n <= 40; ++n)
        for (const std::string& end : std::vector<std::string>{"", "x", "\n", "\t", std::string(1, '\0'), "\x80", "\xA0"}) {
            const std::string s = std::string(n, ' ') + end + std::string(20, ' ');
            const unsigned char* b = bytes(s);
            EXPECT_EQ(brevora::skip_spaces(b, b + s.size()) - b, static_cast<std::ptrdiff_t>(end.empty() ? s.size() : n)) << n;
            EXPECT_EQ(brevora::skip_spaces(b, b + n) - b, static_cast<std::ptrdiff_t>(n)) << n;  // the end bounds it
            const unsigned leading = end.empty() ? 16u : std::min<unsigned>(static_cast<unsigned>(n), 16u);
            EXPECT_EQ(brevora::leading_spaces16(b), leading) << n;  // s holds 20 bytes and more
        }
    for (const std::string& s : texts(JSON_SPECIALS + "  ")) {
        const unsigned char* b = bytes(s);
        size_t expected = 0;
        while (expected < s.size() && s[expected] == ' ') ++expected;
        ASSERT_EQ(brevora::skip_spaces(b, b + s.size()) - b, static_cast<std::ptrdiff_t>(expected)) << s;
    }
}

TEST(StringKernels, DecodesTwoCharacterEscapesUpToTheFirstOtherStop) {
    constexpr auto escapes = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (auto [e, c] : {std::pair{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'n', '\n'}, {'t', '\t'}})
            t[static_cast<unsigned char>(e)] = static_cast<signed char>(c);
        return t;
    }();
    // The same contract walked byte by byte: blocks of 16 while 33 bytes of input and 32 of room
    // are left, an escape closing a block taking the byte after it.
    auto expected = [&](const std::string& s, size_t room, size_t& read) {
        std::string out;
        read = 0;
        while (s.size() - read >= 33 && room - out.size() >= 32) {
            size_t j = 0;
            while (j < 16) {
                const auto c = static_cast<unsigned char>(s[read + j]);
                if (plain(c)) {
                    out += static_cast<char>(c);
                    ++j;
                } else if (c == '\\' && escapes[static_cast<unsigned char>(s[read + j + 1])] >= 0) {
                    out += static_cast<char>(escapes[static_cast<unsigned char>(s[read + j + 1])]);
                    j += 2;
                } else {
                    read += j;
                    return out;
                }
            }
            read += j;
        }
        return out;
    };
    std::vector<std::string> inputs = texts();
    for (std::string_view escape : {"\\n", "\\\"", "\\\\", "\\/", "\\\\\\n", "\\u0041", "\\q", "\\\x01", "\\\xC3\xA9"})
        for (size_t at = 0; at <= 40; ++at) inputs.push_back(std::string(at, 'x') + std::string(escape) + std::string(50, 'y'));
    std::string dense;
    while (dense.size() < 120) dense += "<a href=\\\"#x\\\">a\\/b<\\/a>\\n\\\\";
    inputs.push_back(dense);
    std::mt19937 rng(11);
    const std::string alphabet = "\\\\\\nt/\"qab \x01\xC3";
    for (int i = 0; i < 3000; ++i) {
        std::string s(rng() % 100, 'a');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        inputs.push_back(s);
    }
    for (const std::string& s : inputs)
        for (size_t room : {size_t{31}, size_t{32}, size_t{40}, size_t{100}, size_t{200}}) {
            // Nothing readable past the input: a read beyond shows under the sanitizers.
            std::vector<unsigned char> source(s.begin(), s.end());
            std::string out(room + 16, '#');
            const unsigned char* p = source.data();
            char* to = out.data();
            const bool copied = brevora::copy_json_decoded(p, source.data() + source.size(), to, out.data() + room, escapes.data());
            size_t read = 0;
            const std::string want = expected(s, room, read);
            ASSERT_EQ(static_cast<size_t>(p - source.data()), read) << s << " room " << room;
            ASSERT_EQ(copied, read > 0) << s;
            ASSERT_EQ(std::string(out.data(), static_cast<size_t>(to - out.data())), want) << s << " room " << room;
            ASSERT_EQ(out.substr(room), std::string(16, '#')) << s << " room " << room;
        }
}

TEST(StringKernels, QuoteAndBackslashMasksOf64Bytes) {
    for (const std::string& t : texts()) {
        std::string s = t + std::string(64, 'x');
        uint64_t quotes, backslashes;
        brevora::json_quote_backslash_masks(bytes(s), quotes, backslashes);
        for (unsigned i = 0; i < 64; ++i) {
            ASSERT_EQ((quotes >> i) & 1, uint64_t{s[i] == '"'}) << s << " at " << i;
            ASSERT_EQ((backslashes >> i) & 1, uint64_t{s[i] == '\\'}) << s << " at " << i;
        }
    }
}

TEST(StringKernels, MarkdownStopsAreEachAskedAbout) {
    for (const std::string& s : texts()) {
        std::vector<bool> asked(s.size(), false);
        const bool kept = brevora::markdown_stops_kept(s.data(), s.size(), [&](size_t i) {
            EXPECT_LT(i, s.size());
            EXPECT_TRUE(stop(static_cast<unsigned char>(s[i]))) << s << " at " << i;
            if (i < s.size()) asked[i] = true;
            return true;
        });
        ASSERT_TRUE(kept);
        for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(asked[i], stop(static_cast<unsigned char>(s[i]))) << s << " at " << i;
        // Refusing any stop gives false exactly when the text holds one.
        bool any = false;
        for (char c : s) any = any || stop(static_cast<unsigned char>(c));
        ASSERT_EQ(brevora::markdown_stops_kept(s.data(), s.size(), [](size_t) { return false; }), !any) << s;
    }
}

TEST(StringKernels, MarkdownUnescapedRunsEndAtTheFirstByteThatMayNeedABackslash) {
    const std::string escapes = "\\`*_~[]<&#>-+=.)|";
    // The escape bytes and their neighbours, which the vector form tells apart by ranges.
    const std::string specials = escapes + "\"$%'(,/0;?@AZ^az{}\x7F\x80\xC3\xFF\n";
    for (const std::string& s : texts(specials)) {
        size_t expected = 0;
        while (expected < s.size() && escapes.find(s[expected]) == std::string::npos) ++expected;
        ASSERT_EQ(brevora::skip_markdown_unescaped(s.data(), s.data() + s.size()) - s.data(),
                  static_cast<std::ptrdiff_t>(expected))
            << s;
    }
}

TEST(StringKernels, MarkdownInlineMaskFromEveryOffset) {
    const std::string stops = "\\`*_~[]<&|\n";
    // The stops and their neighbours ("^" between the two ranges, "Z" and "a" around them).
    const std::string specials = stops + "^Z{}\"%'()+;=>?@\r\x7F\x80\xC3\xDC\xDF\xE0\xFF";
    for (const std::string& s : texts(specials)) {
        // The expected masks from the last offset back, each the next one shifted in.
        uint64_t expected = 0;
        for (size_t at = s.size(); at-- > 0;) {
            expected = (expected << 1) | uint64_t{stops.find(s[at]) != std::string::npos};
            ASSERT_EQ(brevora::markdown_inline_mask64(s, at), expected) << s << " at " << at;
        }
    }
}

TEST(StringKernels, PairMaskFromEveryOffset) {
    for (const std::string& s : texts("\n|\r{}\x0A\x7C\xFF\x8A")) {
        uint64_t expected = 0;
        for (size_t at = s.size(); at-- > 0;) {
            expected = (expected << 1) | uint64_t{s[at] == '\n' || s[at] == '|'};
            ASSERT_EQ(brevora::pair_mask64(s, at, '\n', '|'), expected) << s << " at " << at;
        }
    }
}

TEST(StringKernels, LastTagOpenBeforeAnSTOrBlankFromEveryEnd) {
    auto fits = [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || std::string_view("sStT").find(c) != std::string_view::npos;
    };
    // The bytes around those that fit ("rRuU", "!" past the space, 0x93 and 0xD3 and 0xF3 and 0xF4 whose
    // low bits match) and the ends of the unsigned range.
    for (const std::string& s : texts(std::string("<<sStT \t\n\f\r\x01!rRuU\x80\x93\xD3\xF3\xF4\xFF", 24))) {
        const char* b = s.data();
        // Every end of the searched part, the bytes after it readable up to the text's end.
        for (size_t end = 0; end <= s.size(); ++end) {
            size_t expected = end;
            while (expected > 0 && !(s[expected - 1] == '<' && (expected == s.size() || fits(s[expected])))) --expected;
            ASSERT_EQ(brevora::after_last_lt_before_s_t_or_blank(b, b + end, b + s.size()) - b,
                      static_cast<std::ptrdiff_t>(expected))
                << s << " up to " << end;
        }
    }
}

TEST(StringKernels, AnyMaskMarksEachOfItsThreeBytes) {
    for (const std::string& s : texts(std::string(",;\n\r\t\"\x80\xFF", 8) + std::string(1, '\0'))) {
        if (s.size() < 16) continue;
        for (const char* set : {",\n\r", ";\n\r", "\t\t\t", "\xFF\n\r", std::string_view("\0\n\r", 3).data()}) {
            unsigned mask = 0;
            for (unsigned i = 0; i < 16; ++i)
                mask |= static_cast<unsigned>(s[i] == set[0] || s[i] == set[1] || s[i] == set[2]) << i;
            ASSERT_EQ(brevora::any_mask16(s.data(), set[0], set[1], set[2]), mask) << s;
        }
    }
}

// Every byte value at every offset of the sixteen: the run of tag-name bytes ends at the first other
// one, lowered, with zeros after it.
TEST(StringKernels, TagNameRunsEndAtTheFirstOtherByteLowered) {
    auto name_byte = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; };
    for (const std::string& base : {std::string("aZ9-bY8-cX7-dW6-"), std::string(16, 'Q')})
        for (size_t at = 0; at <= 16; ++at)
            for (int v = 0; v < 256; ++v) {
                std::string s = base;
                if (at < 16) s[at] = static_cast<char>(v);
                size_t expected = 0;
                while (expected < 16 && name_byte(static_cast<unsigned char>(s[expected]))) ++expected;
                char out[16];
                std::memset(out, '#', sizeof out);
                ASSERT_EQ(brevora::lower_name_run16(s.data(), out), expected) << at << " " << v;
                for (size_t k = 0; k < 16; ++k) {
                    const char c = s[k];
                    const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                    ASSERT_EQ(out[k], k < expected ? lowered : '\0') << at << " " << v << " byte " << k;
                }
            }
}

// Escapes of every kind at every offset around the blocks' edges, each text cut at every length and
// read with nothing readable past its end or with more: each backslash before ASCII punctuation is
// taken out, the byte it escapes kept even when it is a backslash, and nothing is stored before the
// copy or past the sixteen bytes after it.
TEST(StringKernels, CopyUnescapedTakesOutEveryEscapeWhereverItFalls) {
    auto expected = [](std::string_view s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size() && brevora::ascii_is_punct(s[i + 1])) ++i;
            out += s[i];
        }
        return out;
    };
    std::vector<std::string> texts;
    for (std::string_view escape : {"\\<", "\\\\", "\\\\\\<", "\\\\\\\\a", "\\a", "\\ ", "\\\xC3\xA9", "\\", "\\\\\\"})
        for (size_t at = 0; at <= 36; ++at) texts.push_back(std::string(at, 'x') + std::string(escape) + "0123456789abcdefghij");
    std::string dense;
    while (dense.size() < 80) dense += "\\<p>\\&#39;a\\`b\\\\\\[c\\d";
    texts.push_back(dense);
    texts.push_back(std::string(40, '\\'));
    for (const std::string& text : texts)
        for (size_t n = 0; n <= text.size(); ++n)
            for (bool more : {false, true}) {
                // Nothing readable past the copied bytes but when `more`: a read beyond shows under the sanitizers.
                std::vector<char> source(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(more ? text.size() : n));
                const std::string want = expected(std::string_view(text).substr(0, n));
                std::vector<char> out(want.size() + 48, '#');
                char* const to = out.data() + 16;
                const char* end = brevora::copy_unescaped(to, source.data(), n, source.data() + source.size());
                ASSERT_EQ(std::string(to, static_cast<size_t>(end - to)), want) << text << " " << n << " " << more;
                ASSERT_EQ(std::string(out.data(), 16), std::string(16, '#')) << text << " " << n;
                ASSERT_EQ(std::string(end + 16, static_cast<const char*>(out.data() + out.size())), std::string(16, '#')) << text << " " << n;
            }
}
