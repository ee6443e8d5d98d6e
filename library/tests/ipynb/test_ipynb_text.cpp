// The notebook reader's text helpers and the strict Base64 decoder its pictures go through.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/ipynb/extract.h"
#include "formats/ipynb/text_pieces.h"
#include "platform/base64.h"
#include "platform/json_reader.h"

namespace ex = brevora::ipynb::extract;
namespace jr = brevora::json_reader;

namespace {

TEST(IpynbBase64, StrictForms) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"QQ==", "A"},  {"QUI=", "AB"},      {"QUJD", "ABC"},      {"", ""},
        {"QR==", {}},   {"QUJ=", {}},        {"QQ", {}},           {"QQ=", {}},
        {"Q===", {}},   {"QQ==QQ==", {}},    {"Q Q==", {}},        {"QU-D", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(brevora::base64::decode_strict(c.text), c.bytes) << c.text;
}

TEST(IpynbText, JoinSourceAndCap) {
    auto doc = jr::parse(R"(["a\n", 1, null, "b", ["c"]])");
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(ex::join_source(doc.document->root()), "a\nb");
    auto num = jr::parse("12");
    EXPECT_EQ(ex::join_source(num.document->root()), "");

    const std::string four_k(4000, 'x');
    EXPECT_EQ(ex::cap(four_k), four_k);
    EXPECT_EQ(ex::cap(four_k + "\xC3\xA9"), four_k + "\n\xE2\x80\xA6[output truncated]");
    // Characters, not bytes: 4000 two-byte characters fit.
    std::string wide;
    for (int i = 0; i < 4000; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(ex::cap(wide), wide);
}

TEST(IpynbText, TrimmedCappedAcrossPieces) {
    struct Case {
        std::vector<std::string_view> parts;
        bool trim_start;
        std::string out;
    };
    const Case cases[] = {
        {{" a ", " b\n", " \t"}, false, " a  b"},
        {{" a ", " b\n", " \t"}, true, "a  b"},
        {{"\xE2\x80\x83", " "}, true, ""},  // em space: Unicode white space
        {{}, true, ""},
        {{"x\xE2\x80\xA8"}, false, "x"},  // line separator at the end
    };
    for (const auto& c : cases) EXPECT_EQ(ex::trimmed_capped(ex::TextPieces{c.parts}, c.trim_start), c.out);

    // The cap falls exactly on a piece boundary with more text after it.
    const std::string half(2000, 'y');
    EXPECT_EQ(ex::trimmed_capped(ex::TextPieces{{half, half, "z"}}, false),
              half + half + "\n\xE2\x80\xA6[output truncated]");
    EXPECT_EQ(ex::trimmed_capped(ex::TextPieces{{half, half, "  "}}, false), half + half);
}

TEST(IpynbText, PicturePayloads) {
    EXPECT_EQ(ex::decode_picture(ex::TextPieces{{"QU", "\n", "JD\xE2\x80\x83"}}), "ABC");
    EXPECT_EQ(ex::decode_picture(ex::TextPieces{{" \n"}}), std::nullopt);
    EXPECT_EQ(ex::decode_picture(ex::TextPieces{}), std::nullopt);
}

TEST(IpynbExtract, AnsiSequencesAcrossLines) {
    // The sequence opened at the end of the first line runs over the joining line feed.
    auto r = ex::extract(R"({"cells":[{"cell_type":"code","outputs":[{"output_type":"error",
        "traceback":["a\u001b[1","2mb","\u001b\u001b[0mc\u001b"]}]}]})");
    ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r));
    EXPECT_EQ(std::get<ex::IpynbDoc>(r).markdown, "```\nab\n\x1b" "c\x1b\n```");
}

}  // namespace
