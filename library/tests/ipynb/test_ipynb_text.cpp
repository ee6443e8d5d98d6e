// The notebook reader's text helpers and the strict Base64 decoder its pictures go through.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "formats/ipynb/extract.h"
#include "formats/ipynb/text_pieces.h"
#include "codecs/base64.h"
#include "codecs/encoding/encoding.h"
#include "codecs/json_reader/json_reader.h"
#include "codecs/unicode.h"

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
        {"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVoh", "ABCDEFGHIJKLMNOPQRSTUVWXYZ!"},
        {"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWV==", {}},
        {"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYW=oh", {}},
        {"+/+/", "\xFB\xFF\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(brevora::base64::decode_strict(c.text), c.bytes) << c.text;
}

// A payload is checked without being decoded exactly where decoding gives a picture: pieces,
// ASCII and Unicode white space anywhere, padding split across pieces, and a bad byte placed
// inside, at the end of, or past a long run of alphabet characters.
TEST(IpynbBase64, PictureCheckedAsDecoded) {
    const std::string run(40, 'Q');  // 30 bytes of Base64
    struct Case {
        std::vector<std::string_view> parts;
        bool picture;
    };
    const std::string bad_inside = run.substr(0, 17) + "-" + run.substr(18);
    const std::string bad_last = run.substr(0, 31) + "*" + "QQQQ" + "QQQQ";
    const std::string accented = run + "\xC3\xA9" + "===";
    const std::string padded_run = run.substr(0, 37) + "R==";
    const Case cases[] = {
        {{"QQ=="}, true},
        {{" QQ==\n"}, true},
        {{"QU", "JD"}, true},
        {{"QQ=", "="}, true},
        {{"QQ= ="}, true},
        {{"\xC2\xA0QUJD\xE2\x80\x83"}, true},  // no-break and em spaces
        {{run}, true},
        {{run, "\n", run}, true},
        {{padded_run}, false},  // bits left over in its last character
        {{"QR=="}, false},
        {{"QUJ="}, false},
        {{"Q==="}, false},
        {{"QQ==QQ=="}, false},
        {{"QQ=", "=Q"}, false},
        {{"QQ"}, false},
        {{bad_inside}, false},
        {{bad_last}, false},
        {{accented}, false},
        {{"QUJD\xFF"}, false},
        {{""}, false},
        {{" \n", "\t"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        const ex::TextPieces text{c.parts};
        EXPECT_EQ(ex::decode_picture(text).has_value(), c.picture) << c.parts.size();
        EXPECT_EQ(ex::is_picture(text), c.picture) << c.parts.size();
        EXPECT_EQ(ex::read_picture(text, false).has_value(), c.picture);
        EXPECT_EQ(ex::read_picture(text, true), ex::decode_picture(text));
    }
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

// An output text read straight from its JSON value, trimmed at the end and cut at the cap, is what
// the pieces give: around the cap in bytes and in characters, with white space (ASCII or not) at
// the end of one piece or spread over several, blank pieces, and elements that are no strings.
TEST(IpynbText, TrimmedEndCappedStraightFromTheValue) {
    const std::string x3999(3999, 'x'), x4000(4000, 'x');
    std::string wide;  // 2000 characters, 4000 bytes
    for (int i = 0; i < 2000; ++i) wide += "\\u00e9";
    const std::string values[] = {
        R"("plain\n")",
        R"(["a ", " b\n", " \t", ""])",
        R"(["x\u3000", "\u2003", " "])",
        R"(["\u00a0", "\n"])",
        R"([])",
        R"([1, "a\n", null, ["b"], "c  "])",
        R"(42)",
        R"({"text": "x"})",
        "\"" + x3999 + "\"",
        "\"" + x4000 + "\"",
        "\"" + x4000 + " \"",
        "[\"" + x3999 + "\", \"\\n\", \"y\"]",
        "[\"" + x4000 + "\", \"  \\n\"]",
        "[\"" + x4000 + "\", \"\\u00e9\"]",
        "\"" + wide + "\"",
        "\"" + wide + wide + " \"",
        "[\"" + wide + "\", \"" + wide + "\"]",
    };
    for (const auto& json : values) {
        auto doc = jr::parse(json);
        ASSERT_TRUE(doc.ok()) << json;
        const jr::Value v = doc.document->root();
        std::string want = "```\n", got = want;
        ex::append_trimmed_capped(want, ex::TextPieces::of(v), false);
        ex::append_trimmed_end_capped(got, v);
        EXPECT_EQ(got, want) << json;
    }
}

// A source read straight from its JSON value is the elements run together and trimmed at the end:
// lines that the reader decodes side by side (each ending in an escape) and lines that stay views
// of the text, blank lines and elements that are no strings between them, white space (ASCII or
// not) spread over the last elements, and text that ends in a character that is none.
TEST(IpynbText, TrimmedEndStraightFromTheValue) {
    const std::string values[] = {
        R"("a\n")",
        R"("a")",
        R"("")",
        R"(["a\n", "b\n", "c\n"])",
        R"(["a\n", "b\n", "c"])",
        R"(["a", "b\n", "\n", "c\t"])",
        R"(["a\n", "\n", "\n"])",
        R"(["\n", "\n", " "])",
        R"(["a\n", 1, "b\n", null, "c"])",
        R"(["a\"b\n", "c\u00e9\n", "d\\e"])",
        R"(["x\u3000", "\u2003", "\n"])",
        R"(["x\u00e9", "y\u00a0"])",
        R"(["", "", "a", ""])",
        R"([[], "a\n", {"b": "c"}, "d\n"])",
        R"([])",
        R"(7)",
        R"({"source": "x"})",
    };
    for (const auto& json : values) {
        auto doc = jr::parse(json);
        ASSERT_TRUE(doc.ok()) << json;
        const jr::Value v = doc.document->root();
        const std::string joined = ex::TextPieces::of(v).joined();
        const std::string want = "> " + std::string(brevora::unicode::trim_end(joined));
        std::string got = "> ";
        ex::append_trimmed_end(got, v);
        EXPECT_EQ(got, want) << json;
    }
}

TEST(IpynbText, PicturePayloads) {
    EXPECT_EQ(ex::decode_picture(ex::TextPieces{{"QU", "\n", "JD\xE2\x80\x83"}}), "ABC");
    EXPECT_EQ(ex::decode_picture(ex::TextPieces{{" \n"}}), std::nullopt);
    EXPECT_EQ(ex::decode_picture(ex::TextPieces{}), std::nullopt);
}

// A cell's and an output's entries are those a lookup of each key finds: a repeated key, a null
// source (no fall back to "input"), "input" alone, entries of a kind the cell does not read, and
// cells or outputs that are no objects.
TEST(IpynbExtract, EntriesAsLookupsFindThem) {
    struct Case {
        std::string json;
        std::string markdown;
    };
    const Case cases[] = {
        {R"({"cells":[{"cell_type":"code","cell_type":"markdown","source":"a","source":"b"}]})", "b"},
        {R"({"cells":[{"cell_type":"markdown","source":null,"input":"x"}]})", ""},
        // Keys as long as those read, differing from them in one byte, are passed over.
        {R"({"cells":[{"cell_typf":"code","sourcf":"a","cell_type":"heading","levem":2,"level":3,"inpux":"b",
            "source":"H","outputz":[]}]})",
         "### H"},
        {R"({"cells":[{"cell_type":"code","attachmentz":{},"input":"i","outputx":[{"output_type":"stream",
            "text":"t"}]}]})",
         "```\ni\n```"},
        {R"({"cells":[{"input":"x","cell_type":"code"}]})", "```\nx\n```"},
        // An output's keys as long as those read ("name" beside "text" and "data") are passed over.
        {R"({"cells":[{"cell_type":"code","source":"s","outputs":[{"output_typf":"error","name":"stdout","texu":"u",
            "output_type":"stream","tracebacj":["x"],"dat":{},"text":"t"},{"output_type":"error","traceback":["e"],
            "data":{"text/plain":"d"}},{"output_type":"display_data","dava":{"text/plain":"n"},"data":{"text/plain":"p"}}]}]})",
         "```\ns\n```\n\n```\nt\n```\n\n```\ne\n```\n\n```\np\n```"},
        {R"({"cells":[{"cell_type":"code","source":"s","outputs":[{"output_type":"stream","text":"one",
            "text":"two","output_type":"error"}],"outputs":[]}]})",
         "```\ns\n```"},
        {R"({"cells":[{"cell_type":"heading","level":3,"level":1,"source":"H"},{"cell_type":"code","outputs":[
            {"data":{"text/plain":"p"},"output_type":"execute_result","data":{"text/plain":"q"}}]}]})",
         "# H\n\n```\nq\n```"},
        {R"({"cells":[["cell_type","code"],{"cell_type":"raw","source":["r"],"outputs":[{"output_type":"stream",
            "text":"no"}]},{"cell_type":"code","source":"c","outputs":[["output_type","stream"],7]}]})",
         "r\n\n```\nc\n```"},
    };
    for (const auto& c : cases) {
        auto r = ex::extract(c.json);
        ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r)) << c.json;
        EXPECT_EQ(std::get<ex::IpynbDoc>(r).markdown, c.markdown) << c.json;
    }
}

// An HTML output's text: tags across pieces, stray and unclosed markup, white space (ASCII or
// not) made one space, a control character kept, and the cap reached inside a run of plain
// characters, after non-ASCII ones or on a space; blank text falls back to the plain text.
TEST(IpynbExtract, HtmlOutputText) {
    const std::string note = "\n\xE2\x80\xA6[output truncated]";
    const std::string x3998(3998, 'x'), x3999(3999, 'x'), x4000(4000, 'x');
    std::string e_json, e_utf8;  // 3990 "é"
    for (int i = 0; i < 3990; ++i) {
        e_json += "\\u00e9";
        e_utf8 += "\xC3\xA9";
    }
    struct Case {
        std::string html;  // the "text/html" value as JSON
        std::string text;  // what follows the cell's own fence
    };
    const Case cases[] = {
        {R"(["<b", ">bold</b> text", "<i>x"])", "bold textx"},
        {R"("a > b <c d> e >> f")", "a b e f"},
        {R"("<p>h\u00e9llo w\u00f6rld</p>\u3000 x\u00a0y")", "h\xC3\xA9llo w\xC3\xB6rld x y"},
        {R"("text <unclosed attr='1'")", "text"},
        {R"(["<table>\n  <tr>", "<td>1</td>\t<td>2</td>", "</tr>\n</table>"])", "1 2"},
        {"\"<p>" + x3998 + " yy zz</p>\"", x3998 + " y" + note},
        {"\"" + x4000 + "y\"", x4000 + note},
        {"\"" + x3999 + " yyyyy\"", x3999 + " " + note},
        {"\"" + x4000 + " yyyy zz\"", x4000 + note},
        {"\"<i>" + e_json + "</i>abcdefghijklmnop\"", e_utf8 + "abcdefghij" + note},
        {R"("a\u007fb <x>c</x>\u2028d")", "a\x7f" "b c d"},
        {R"(["", "<", "", ">", "z"])", "z"},
        {R"("   <br/>   ")", "```\nplain\n```"},
    };
    for (const auto& c : cases) {
        const std::string json = R"({"cells":[{"cell_type":"code","source":"s","outputs":[{"output_type":"display_data",
            "data":{"text/html":)" + c.html + R"(,"text/plain":"plain"}}]}]})";
        auto r = ex::extract(json);
        ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r)) << json;
        EXPECT_EQ(std::get<ex::IpynbDoc>(r).markdown, "```\ns\n```\n\n" + c.text) << c.html;
    }
}

TEST(IpynbExtract, AnsiSequencesAcrossLines) {
    // The sequence opened at the end of the first line runs over the joining line feed.
    auto r = ex::extract(R"({"cells":[{"cell_type":"code","outputs":[{"output_type":"error",
        "traceback":["a\u001b[1","2mb","\u001b\u001b[0mc\u001b"]}]}]})");
    ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r));
    EXPECT_EQ(std::get<ex::IpynbDoc>(r).markdown, "```\nab\n\x1b" "c\x1b\n```");
}

// A code cell's fence names the notebook's language unless that would break the fence: a backtick
// would lengthen the opening fence past its closing line, a line break would end its first line.
TEST(IpynbExtract, FenceLanguageThatWouldBreakTheFenceIsLeftOut) {
    const std::pair<std::string, std::string> table[] = {
        {"python", "```python\nx\n```\n\nt"},
        {"c++ 17", "```c++ 17\nx\n```\n\nt"},
        {"`", "```\nx\n```\n\nt"},
        {"```", "```\nx\n```\n\nt"},
        {"py`thon", "```\nx\n```\n\nt"},
        {"py\\nthon", "```\nx\n```\n\nt"},
        {"py\\rthon", "```\nx\n```\n\nt"},
    };
    for (const auto& [language, markdown] : table) {
        const std::string nb = R"({"metadata":{"kernelspec":{"language":")" + language +
                               R"("}},"cells":[{"cell_type":"code","source":"x"},{"cell_type":"markdown","source":"t"}]})";
        auto r = ex::extract(nb);
        ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r)) << nb;
        const auto& doc = std::get<ex::IpynbDoc>(r);
        EXPECT_EQ(doc.markdown, markdown) << nb;
        EXPECT_TRUE(doc.language.has_value()) << nb;  // the metadata keeps it as written
    }
}

// The reader's Markdown is valid UTF-8 whatever it cuts, joins or drops, so the pipeline takes
// it unchecked: outputs cut at the cap after multi-byte characters, control sequences that swallow
// them, lone surrogates, a long attachment name shortened, Unicode white space trimmed, and
// notebooks stored as UTF-16 or in a single-byte encoding.
TEST(IpynbExtract, MarkdownIsValidUtf8) {
    std::string euros, wide_name;
    for (int i = 0; i < 4001; ++i) euros += "\\u20ac";
    for (int i = 0; i < 200; ++i) wide_name += "\\u00e9";
    const std::string cells[] = {
        R"({"cell_type":"code","source":"s","outputs":[{"output_type":"stream","text":[")" + euros + R"("]}]})",
        R"({"cell_type":"code","source":"s","outputs":[{"output_type":"display_data","data":{"text/html":"<b>)" + euros +
            R"(</b>"}}]})",
        R"({"cell_type":"code","source":"s","outputs":[{"output_type":"display_data","data":{"text/markdown":
            "\u3000)" + euros + R"("}}]})",
        R"({"cell_type":"code","outputs":[{"output_type":"error","traceback":["a\u001b[\u00e9\u20acmb",
            "\u001b\u00e9c\u001b[\u4e2d"]}]})",
        R"({"cell_type":"markdown","source":["\ud800 \udc00x \ud83d\ude00 \udbff"]})",
        R"j({"cell_type":"markdown","source":"![p](attachment:)j" + wide_name + R"j(.png)","attachments":{")j" +
            wide_name + R"(.png":{"image/png":"QUJD"}}})",
        R"({"cell_type":"heading","level":2,"source":"\u3000\u00e9 h\u2003"})",
        R"({"cell_type":"raw","source":"\u00e9\u2028"})",
    };
    std::string all;
    for (const auto& c : cells) all += (all.empty() ? "" : ",") + c;
    const std::string json = R"({"metadata":{"kernelspec":{"language":"\u00e9\u4e2d"}},"cells":[)" + all + "]}";
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string(R"({"cells":[{"cell_type":"markdown","source":"utf16"}]})")) utf16 += std::string(1, ch) + '\0';
    const std::string notebooks[] = {
        json,
        utf16,
        "{\"cells\":[{\"cell_type\":\"markdown\",\"source\":\"caf\xE9 \xE0 la carte\"}]}",
    };
    for (const auto& nb : notebooks) {
        auto r = ex::extract(nb);
        ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r)) << nb;
        const std::string& markdown = std::get<ex::IpynbDoc>(r).markdown;
        EXPECT_FALSE(markdown.empty()) << nb;
        EXPECT_TRUE(brevora::encoding::is_valid_utf8(markdown)) << markdown;
    }
}

}  // namespace
