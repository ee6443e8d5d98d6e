// Content tokenizer, inline-image cut and code maps.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

#include "base/core_limits.h"
#include "formats/pdf/fonts/cmap.h"
#include "formats/pdf/syntax/tokenizer.h"

namespace brevora::pdf {
namespace {

TEST(PdfTokenizer, MalformedContentFailsAsAWhole) {
    const char* bad[] = {
        "(unterminated Tj", "<4142 Tj", "[1 2", "<< /A 1", "] Tj", ">> Tj", "<41G2> Tj", "<< 1 2 >> BDC",
    };
    for (const char* c : bad) EXPECT_FALSE(content::valid(c)) << c;
    std::string deep(limits::PDF_TOKEN_NESTING_MAX + 1, '[');
    deep += std::string(limits::PDF_TOKEN_NESTING_MAX + 1, ']');
    EXPECT_FALSE(content::valid(deep));
    std::string ok_deep(limits::PDF_TOKEN_NESTING_MAX, '[');
    ok_deep += std::string(limits::PDF_TOKEN_NESTING_MAX, ']');
    EXPECT_TRUE(content::valid(ok_deep));
}

TEST(PdfTokenizer, ContentEndingInsideATokenIsToldApart) {
    struct Case {
        const char* content;
        bool cut;
    } cases[] = {
        {"(A) Tj (unterminated", true}, {"(A) Tj (ends in \\", true}, {"(A) Tj <4142", true},
        {"(A) Tj [1 (x)", true},        {"(A) Tj << /A [1", true},      {"(A) Tj ] Tj", false},
        {"(A) Tj >> Tj", false},        {"(A) Tj <41G2> Tj", false},    {"(A) Tj << 1 2 >> BDC", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ops;
        bool cut = !c.cut;
        EXPECT_FALSE(content::tokenize(c.content, [&](std::string_view op, std::span<content::Operand>) {
            ops.emplace_back(op);
        }, &cut)) << c.content;
        EXPECT_EQ(cut, c.cut) << c.content;
        EXPECT_EQ(ops, std::vector<std::string>{"Tj"}) << c.content;  // what came before stands
    }
}

TEST(PdfTokenizer, OperandsAndEscapes) {
    std::vector<std::pair<std::string, std::vector<content::Operand>>> ops;
    bool ok = content::tokenize("-.5 5. /a#20b (o\\101\\)\\\nk) <41 4> % comment\n[1 (x)] << /K /V >> true null op",
                                [&](std::string_view op, std::span<content::Operand> v) {
                                    ops.emplace_back(std::string(op), std::vector<content::Operand>(v.begin(), v.end()));
                                });
    ASSERT_TRUE(ok);
    ASSERT_EQ(ops.size(), 1u);
    const auto& v = ops[0].second;
    ASSERT_EQ(v.size(), 9u);
    EXPECT_FLOAT_EQ(v[0].as_float(), -0.5f);
    EXPECT_FLOAT_EQ(v[1].as_float(), 5.0f);
    EXPECT_EQ(v[2].s, "a b");
    EXPECT_EQ(v[3].s, "oA)k");
    EXPECT_EQ(v[4].s, "A@");
    EXPECT_EQ(v[5].items.size(), 2u);
    EXPECT_EQ(v[6].kind, content::Operand::Kind::Dict);
    EXPECT_EQ(v[7].kind, content::Operand::Kind::Bool);
    EXPECT_EQ(v[8].kind, content::Operand::Kind::Null);
}

// Reals read to the same double the correctly rounded general conversion gives, on both sides of
// the short decimal path (up to 15 digits) and across signs, bare dots and zeros.
TEST(PdfTokenizer, RealsAreCorrectlyRounded) {
    const char* reals[] = {"0.1",         "-333.333",          "12.5",           "0.000001",         "5.",
                           ".5",          "-.5",               "+2.25",          "-0.0",             "3.14159265358979",
                           "999999999999999.", "123456789.012345", "0.3000000000000000444", "1234567890.1234567",
                           "0.000000000000000000000000001"};
    for (const char* text : reals) {
        std::vector<content::Operand> got;
        bool ok = content::tokenize(std::string(text) + " op", [&](std::string_view, std::span<content::Operand> v) {
            got.assign(v.begin(), v.end());
        });
        ASSERT_TRUE(ok) << text;
        ASSERT_EQ(got.size(), 1u) << text;
        ASSERT_EQ(got[0].kind, content::Operand::Kind::Real) << text;
        double want = std::strtod(text, nullptr);
        EXPECT_EQ(std::bit_cast<uint64_t>(got[0].r), std::bit_cast<uint64_t>(want)) << text;
    }
}

// Integers read exactly on both sides of the short path (up to 18 digits, leading zeros counted),
// up to the largest 64-bit value; larger ones are read as reals.
TEST(PdfTokenizer, IntegersAreExact) {
    const char* ints[] = {"0", "-0", "+7", "007", "-123456789012345678", "999999999999999999",
                          "000000000000000000042", "1234567890123456789", "9223372036854775807",
                          "-9223372036854775807"};
    auto read = [](const std::string& text) {
        std::vector<content::Operand> got;
        bool ok = content::tokenize(text + " op", [&](std::string_view, std::span<content::Operand> v) {
            got.assign(v.begin(), v.end());
        });
        EXPECT_TRUE(ok) << text;
        return got.size() == 1 ? got[0] : content::Operand{};
    };
    for (const char* text : ints) {
        const content::Operand o = read(text);
        ASSERT_EQ(o.kind, content::Operand::Kind::Int) << text;
        EXPECT_EQ(o.i, std::strtoll(text, nullptr, 10)) << text;
    }
    for (const char* text : {"9999999999999999999", "99999999999999999999"}) {
        const content::Operand big = read(text);
        ASSERT_EQ(big.kind, content::Operand::Kind::Real) << text;
        EXPECT_EQ(big.r, std::strtod(text, nullptr)) << text;
    }
}

// A token is a number only when all of it reads as one; one that starts like a number and goes on
// otherwise is a keyword of its own, and the numbers before it are its operands.
TEST(PdfTokenizer, NumberShapedKeywordsAreOperators) {
    struct Case {
        const char* content;
        std::vector<std::pair<std::string, size_t>> ops;  // operator, operand count
    } cases[] = {
        {"1 2 1.2.3 4 op", {{"1.2.3", 2}, {"op", 1}}},
        {"- + . -. op", {{"-", 0}, {"+", 0}, {".", 0}, {"-.", 0}, {"op", 0}}},
        {"7 5x 3.5e2 -1-2 op", {{"5x", 1}, {"3.5e2", 0}, {"-1-2", 0}, {"op", 0}}},
        {"1(a)2[3]4<41>5/N 6 op", {{"op", 9}}},
        {"0.5", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, size_t>> got;
        EXPECT_TRUE(content::tokenize(c.content, [&](std::string_view op, std::span<content::Operand> v) {
            got.emplace_back(std::string(op), v.size());
        })) << c.content;
        EXPECT_EQ(got, c.ops) << c.content;
    }
}

// Each operator sees exactly its own operands: arrays, dictionaries and strings read for one
// operator leave nothing behind for the next, however the containers nest.
TEST(PdfTokenizer, OperandsDoNotCarryOver) {
    std::vector<std::pair<std::string, std::vector<content::Operand>>> ops;
    bool ok = content::tokenize(
        "[(a) 1 [(b) [2]] (c)] TJ [(d)] TJ << /K [1 2] /L << /M (n) >> >> BDC (e) Tj <> Tj < 6 1 6 > Tj [] TJ 1 2 Td",
        [&](std::string_view op, std::span<content::Operand> v) {
            ops.emplace_back(std::string(op), std::vector<content::Operand>(v.begin(), v.end()));
        });
    ASSERT_TRUE(ok);
    ASSERT_EQ(ops.size(), 8u);
    using K = content::Operand::Kind;
    const auto& first = ops[0].second;
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].items.size(), 4u);
    EXPECT_EQ(first[0].items[0].s, "a");
    EXPECT_EQ(first[0].items[1].i, 1);
    ASSERT_EQ(first[0].items[2].kind, K::Array);
    ASSERT_EQ(first[0].items[2].items.size(), 2u);
    EXPECT_EQ(first[0].items[2].items[0].s, "b");
    EXPECT_EQ(first[0].items[2].items[1].items.size(), 1u);
    EXPECT_EQ(first[0].items[3].s, "c");
    ASSERT_EQ(ops[1].second.size(), 1u);
    ASSERT_EQ(ops[1].second[0].items.size(), 1u);
    EXPECT_EQ(ops[1].second[0].items[0].s, "d");
    ASSERT_EQ(ops[2].second.size(), 1u);
    const auto& dict = ops[2].second[0];
    ASSERT_EQ(dict.kind, K::Dict);
    ASSERT_EQ(dict.items.size(), 4u);
    EXPECT_EQ(dict.items[1].items.size(), 2u);
    ASSERT_EQ(dict.items[3].kind, K::Dict);
    ASSERT_EQ(dict.items[3].items.size(), 2u);
    EXPECT_EQ(dict.items[3].items[1].s, "n");
    const std::pair<size_t, std::string> strings[] = {{3, "e"}, {4, ""}, {5, "a`"}};
    for (const auto& [k, text] : strings) {
        ASSERT_EQ(ops[k].second.size(), 1u) << k;
        EXPECT_EQ(ops[k].second[0].kind, K::String) << k;
        EXPECT_EQ(ops[k].second[0].s, text) << k;
    }
    ASSERT_EQ(ops[6].second.size(), 1u);
    EXPECT_TRUE(ops[6].second[0].items.empty());
    ASSERT_EQ(ops[7].second.size(), 2u);
    EXPECT_EQ(ops[7].second[1].i, 2);
    EXPECT_TRUE(ops[7].second[0].s.empty());
}

TEST(PdfTokenizer, InlineImagesAreCut) {
    // The data holds a delimited "EI"; the computed size finds the real end.
    std::string img = "q BI /W 2 /H 2 /BPC 8 /CS /G ID  EI \nEI Q";
    EXPECT_EQ(content::cut_inline_images(img), "q  Q");
    // With a filter the size is unknown: the first delimited EI ends it.
    std::string filtered = "q BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID  EI \nEI Q";
    EXPECT_EQ(content::cut_inline_images(filtered), "q  \nEI Q");
    // Without any EI the image stays.
    EXPECT_EQ(content::cut_inline_images("BI /W 1 ID x"), "BI /W 1 ID x");
    // Many "BI" without an end: linear, and kept.
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "BI ID ";
    EXPECT_EQ(content::cut_inline_images(many).size(), many.size());
}

TEST(PdfCmap, SectionsAndRanges) {
    struct Case {
        std::string text;
        std::vector<std::pair<uint32_t, std::string>> expect;
        std::vector<uint32_t> absent;
    } cases[] = {
        {"beginbfchar <0041> <0042> endbfchar", {{0x41, "B"}}, {}},
        {"beginbfchar <41> <0042> endbfchar", {{0x41, "B"}}, {}},
        {"beginbfrange <0000> <0002> <0041> endbfrange", {{0, "A"}, {1, "B"}, {2, "C"}}, {}},
        {"beginbfrange <0000> <0002> [<0041> <0042>] endbfrange", {{0, "A"}, {1, "B"}}, {2}},
        {"beginbfrange <01> <02> <D83DDE00> endbfrange", {{1, "\xF0\x9F\x98\x80"}, {2, "\xF0\x9F\x98\x81"}}, {}},
        {"beginbfrange <0000> <FFFF0> <0041> endbfrange beginbfchar <05> <0043>", {{5, "C"}}, {0}},
        {"beginbfchar <01> <0041> beginbfchar <02> <0042>", {{1, "A"}}, {2}},
        {"beginbfchar <01> <0000> endbfchar", {}, {1}},
        // A NUL destination in a range is dropped like in bfchar (no NUL reaches the text).
        {"beginbfrange <01> <01> <0000> endbfrange", {}, {1}},
        {"beginbfchar <01> <0041> % comment", {{1, "A"}}, {}},
        // Comments end at a carriage return too: the mapping after one is kept.
        {"% c\rbeginbfchar <01> <0041> endbfchar", {{1, "A"}}, {}},
    };
    for (const Case& c : cases) {
        auto m = cmap::parse(c.text);
        for (const auto& [code, text] : c.expect) EXPECT_EQ(m[code], text) << c.text;
        for (uint32_t code : c.absent) EXPECT_EQ(m.count(code), 0u) << c.text;
    }
}

TEST(PdfCmap, InsertionsAreCapped) {
    std::string many = "beginbfrange";
    for (int i = 0; i < 40; ++i) many += " <0000> <FFFF> <0041>";
    auto m = cmap::parse(many);
    EXPECT_LE(m.size(), 65536u);
    auto huge_code = cmap::parse("beginbfchar <01000000> <0041>");
    EXPECT_TRUE(huge_code.empty());  // above the two-byte code range
}

}  // namespace
}  // namespace brevora::pdf
