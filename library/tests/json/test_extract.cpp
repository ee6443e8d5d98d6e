// Records to Markdown: the record texts, their block starts, the envelope and the preamble.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "formats/json/extract.h"
#include "formats/json/json.h"
#include "modes/markdown/structural.h"
#include "codecs/encoding/encoding.h"
#include "codecs/json_reader/json_reader.h"
#include "text/blocks/markdown/block_parser.h"
#include "text/markdown_escape.h"

namespace ex = brevora::json::extract;

namespace {

TEST(JsonExtract, Documents) {
    struct Case {
        std::string_view json;
        std::string text;
        std::vector<uint64_t> starts;
        std::string top_level;
        std::string envelope;  // "" for none
    };
    const std::vector<Case> cases = {
        {R"([{"a": 1, "b": {"c": [1, 2]}}])", "- **a:** 1\n- **b:**\n  - **c:** 1, 2", {0}, "array", ""},
        {R"({"total": 2, "items": [{"x": true}, {"x": null}]})", "total: 2\n\n- **x:** true\n\n- **x:** null",
         {0, 1, 2}, "object", "items"},
        {R"({"data": [], "rows": [1]})", "data: (empty array)\n\n1", {0, 1}, "object", "rows"},
        {R"({"rows": [1], "data": {"x": 1}})", "data: - **x:** 1\n\n1", {0, 1}, "object", "rows"},
        {R"({"features": 3, "data": [1, 2]})", "features: 3\n\n1\n\n2", {0, 1, 2}, "object", "data"},
        {R"({"items": [{}]})", "(empty object)", {0}, "object", "items"},
        {R"({"name": "n"})", "- **name:** n", {0}, "object", ""},
        {"42", "42", {0}, "object", ""},
        {R"("  two\nlines  ")", "two\nlines", {0}, "object", ""},
        {"[]", "", {}, "array", ""},
        {"{}", "(empty object)", {0}, "object", ""},
        {"[[]]", "(empty array)", {0}, "array", ""},
        {"[{}]", "(empty object)", {0}, "array", ""},
        {R"({"k": [], "j": 1})", "- **k:** \n- **j:** 1", {0}, "object", ""},
        {R"({"k": {}})", "- **k:**", {0}, "object", ""},
        {R"([[1, [2]]])", "- **[0]:** 1\n- **[1]:** 2", {0}, "array", ""},
        {R"({"a": 1, "b": 2, "a": 3})", "- **a:** 3\n- **b:** 2", {0}, "object", ""},
        {R"({"s": "x\ny", "items": [1], "o": {"p": "q\nr"}})", "s: x\ny\no: - **p:** q r\n\n1", {0, 1}, "object",
         "items"},
        {R"([1.0, 1e2, 10, -3, 1e-7, 2.5e20, -0, true, null])",
         "1.0\n\n100.0\n\n10\n\n-3\n\n1e-7\n\n2.5e+20\n\n0\n\ntrue\n\nnull", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "array",
         ""},
        // A record with no block (an empty string) shares its start with the next one.
        {R"(["a", "", "b"])", "a\n\n\n\nb", {0, 1, 1}, "array", ""},
        // Strings are literal text: backticks open no fence that would swallow the next record, a
        // "#" starts no heading, and a key's or value's markup characters are escaped.
        {R"(["```", "x"])", "\\`\\`\\`\n\nx", {0, 1}, "array", ""},
        {R"j(["# h", {"*k*": "[l](u)", "n": ["__a__", "b_c"]}])j", "\\# h\n\n- **\\*k\\*:** \\[l](u)\n- **n:** \\_\\_a\\_\\_, b_c",
         {0, 1}, "array", ""},
        {R"({"*p*": "- q", "items": [1]})", "\\*p\\*: - q\n\n1", {0, 1}, "object", "items"},
    };
    for (const auto& c : cases) {
        auto r = ex::parse_document(c.json);
        ASSERT_TRUE(r.extract) << c.json << ": " << r.error;
        EXPECT_EQ(r.extract->text, c.text) << c.json;
        EXPECT_EQ(r.extract->record_starts, c.starts) << c.json;
        EXPECT_EQ(r.extract->record_count, c.starts.size()) << c.json;
        EXPECT_EQ(r.extract->top_level, c.top_level) << c.json;
        EXPECT_EQ(r.extract->envelope_key.value_or(""), c.envelope) << c.json;
    }
}

TEST(JsonExtract, DeepValuesAreCompactFromTheSeventhLevel) {
    auto r = ex::parse_document(R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":1}}}}}}}})");
    ASSERT_TRUE(r.extract);
    EXPECT_EQ(r.extract->text,
              "- **a:**\n  - **b:**\n    - **c:**\n      - **d:**\n        - **e:**\n          - **f:**\n"
              "            - **g:** {\"h\":1}");
    // Compact text is cut within 4000 bytes on a character boundary, then "…".
    std::string big = R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":[[")";
    for (int i = 0; i < 3000; ++i) big += "\xC3\xA9";
    big += R"("]]}}}}}}})";
    auto b = ex::parse_document(big);
    ASSERT_TRUE(b.extract);
    const std::string& t = b.extract->text;
    size_t at = t.find("- **g:** ");
    ASSERT_NE(at, std::string::npos);
    std::string line = t.substr(at + 9);
    EXPECT_EQ(line.substr(line.size() - 3), "\xE2\x80\xA6");
    // 3 bytes of [[" then 1998 whole characters, the brackets escaped as literal text
    EXPECT_EQ(line.substr(0, 5), "\\[\\[\"");
    EXPECT_EQ(line.size() - 3, 4001u);
    // A key's lines may be started at any level, past the seventh too, first in the text or not.
    auto one = brevora::json_reader::parse("1");
    ASSERT_TRUE(one.ok());
    for (const auto& [level, before, text] : {std::tuple<size_t, std::string, std::string>{6, "", "            - **k:** 1"},
                                              {6, "x", "x\n            - **k:** 1"},
                                              {8, "", "                - **k:** 1"},
                                              {8, "x", "x\n                - **k:** 1"}}) {
        std::string out = before;
        ex::render_kv("k", one.document->root(), level, 0, out);
        EXPECT_EQ(out, text) << level;
    }
}

// A deep value's compact JSON is literal text: kept as it stands when nothing in it could read as
// markup ("&amp;" too), else escaped whole as any literal text is, and a cut one the same way up to
// its cut, wherever the cut falls among the escapes.
TEST(JsonExtract, DeepValuesAreWrittenAsLiteralText) {
    auto line_of = [](const std::string& value) {
        auto r = ex::parse_document(R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":)" + value + "}}}}}}}");
        if (!r.extract) return std::string("error");
        const std::string& t = r.extract->text;
        const size_t at = t.find("- **g:** ");
        return at == std::string::npos ? std::string("missing") : t.substr(at + 9);
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"h":1})", R"({"h":1})"},
        {R"({"h":"&amp; stays"})", R"({"h":"&amp; stays"})"},
        {R"({"h":"&amp;","i":[1]})", R"({"h":"\&amp;","i":\[1]})"},
        {R"({"snake_case":"a*b","_lead":"x_"})", R"({"snake_case":"a\*b","\_lead":"x\_"})"},
        {R"({"tag":"<b>bold</b>","q":"say \"hi\"","path":"C:\\dir\\n"})",
         R"({"tag":"\<b>bold\</b>","q":"say \\"hi\\"","path":"C:\\\dir\\\n"})"},
        {R"([{"t":"x ~~y~~ `code`"}])", R"(\[{"t":"x \~~y\~~ \`code\`"}])"},
        {R"({"h":"line\none","u":"\u0001"})", R"({"h":"line\none","u":"\u0001"})"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(line_of(value), expected) << value;

    // Long values cut at 4000 bytes: the cut falls after each byte of an escape in turn.
    for (size_t shift = 0; shift < 8; ++shift) {
        std::string value = "{\"s\":\"" + std::string(shift, 'x');
        while (value.size() < 4200) value += R"(<i>\"_*\\\u0001 )";
        value += "\"}";
        auto parsed = brevora::json_reader::parse(value);
        ASSERT_TRUE(parsed.ok());
        std::string json = brevora::json_reader::compact(parsed.document->root());
        json.resize(4000);
        json += "\xE2\x80\xA6";
        std::string expected;
        brevora::text::md_escape::append_literal(expected, json, {0, true, false});
        EXPECT_EQ(line_of(value), expected) << shift;
    }
}

// Arrays whose records pass the re-split size: many key lines, one line longer than the size on
// its own (cut at sentences), and non-ASCII text longer in bytes than in characters.
std::vector<std::string> oversized_records() {
    std::string many_keys = "{";
    for (int i = 0; i < 400; ++i) {
        if (i) many_keys += ", ";
        many_keys += "\"key_" + std::to_string(i) + "\": \"value " + std::to_string(i) + "\"";
    }
    many_keys += "}";
    std::string sentences;
    for (int i = 0; i < 300; ++i) sentences += "Words run on here. ";
    std::string wide;
    for (int i = 0; i < 500; ++i) wide += "\u00e9";
    // Lines beyond ASCII among plain ones, some only in the white space trimmed from their end:
    // the lists are cut where their characters, not their bytes, pass the size.
    std::string mixed = "{";
    for (int i = 0; i < 300; ++i) {
        if (i) mixed += ", ";
        const std::string value = i % 5 == 0 ? wide.substr(0, 80) + " v" : i % 7 == 0 ? "x\u00a0" : "value";
        mixed += "\"k" + std::string(i % 11 == 0 ? "\u00e9" : "") + std::to_string(i) + "\": \"" + value + "\"";
    }
    mixed += "}";
    return {"[" + many_keys + ", {\"b\": 1}, " + many_keys + "]", "[" + many_keys + "]",
            R"([{"a": ")" + sentences + R"(", "b": "c"}, {"d": 1}])",
            R"([{"a": ")" + wide + R"(", "b": ")" + wide + R"("}, 2])", "[" + mixed + "]"};
}

// Records whose values break lines, the later lines indented or not, opening each kind of block
// there (escaped, or unescaped past a deep indent), under key lines of every level.
std::string broken_line_records() {
    const std::string deep(30, ' ');
    // JSON string texts: "\\n" is a line feed once read.
    const std::vector<std::string> rests = {
        "      b", "b", "  - b", "  1. b", "  12 b", "   |x|y|", "  a | b", "    ---", "   ***", "   ===", "  # h",
        "  ```", "   <!-- c -->", "  > q", "  [x] b", "  + b", "  _b_", R"(  \\b)", "  (b)", " \u00a0b", R"(\tb)",
        R"(   b\n===)", R"(  b\n  ---)", R"(   b\n\n  c)", "   ", deep + "- b", deep + "---", deep + "# h", deep + "1. b",
        deep + "|a|b|", deep + "- **k:** v", "  b  ", R"(  b\n  c\n  d)"};
    std::string doc = "[";
    for (size_t i = 0; i < rests.size(); ++i) {
        if (i) doc += ", ";
        doc += R"({"a": 1, "v": "x\n)" + rests[i] + R"(", "o": {"p": {"q": "y\n)" + rests[(i + 5) % rests.size()] +
               R"("}, "r": [1, "z"]}, "s": "t"})";
    }
    return doc + "]";
}

// Records whose block count is known from their shape must agree with parsing each record text.
TEST(JsonExtract, BlockStartsAgreeWithParsingEachRecord) {
    const std::string long_value(1300, 'w');
    std::vector<std::string> docs = {
        R"([{"a": 1, "b": [1, 2], "c": {"d": [{"e": 1}, 2]}}, {"f": "g"}])",
        R"([{"a": "x\n- ***"}, {"b": 1}, {"c": "x\n---"}, {"d": "\n# h"}, {"e": "y"}])",
        R"([{"a": "x\n```"}, {"b": 1}, {"c": "<!--"}, {"d": "-->"}, {"e": "1\n\n2"}])",
        R"([{"k\n# h": 1}, {"\n": 2}, {"a": "x\r\ny"}, {"b": ["p\nq", 1]}, {"": ""}])",
        R"([{"a": ")" + long_value + R"("}, {"b": 1}, [")" + long_value + R"("], [[1], {"x": "|a|b|\n|-|-|"}]])",
        R"([{"a": "- ***"}, {"b": "***"}, {"c": "  "}, "text", "", 3, {}])",
    };
    for (std::string& json : oversized_records()) docs.push_back(std::move(json));
    docs.push_back(broken_line_records());
    for (const auto& json : docs) {
        auto r = ex::parse_document(json);
        ASSERT_TRUE(r.extract) << json << ": " << r.error;
        auto parsed = brevora::json_reader::parse(json);
        ASSERT_TRUE(parsed.ok()) << json;
        std::vector<std::string> texts;
        for (size_t i = 0; i < parsed.document->root().size(); ++i)
            texts.push_back(ex::render_record(parsed.document->root().element(i)));
        EXPECT_EQ(r.extract->record_starts, ex::block_starts(std::vector<std::string_view>(texts.begin(), texts.end())))
            << json;
    }
}

// The records handed over with Starts::Records are those the default mode makes of the blocks of
// the text, and come under the same condition as the blocks.
void expect_records_of_the_blocks(const std::optional<ex::JsonExtract>& extract, bool whole, std::string_view what) {
    ASSERT_TRUE(extract) << what;
    ASSERT_FALSE(extract->blocks) << what;
    ASSERT_EQ(extract->records.has_value(), whole) << what;
    if (!extract->records) return;
    std::vector<brevora::text::markdown::MdBlock> blocks = brevora::text::markdown::parse_blocks_from(extract->text, 0);
    brevora::text::markdown::SpannedRecordList want = brevora::modes::markdown::structural::build_chunks_from_blocks(blocks);
    const brevora::text::markdown::SpannedRecordList& got = *extract->records;
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].span, want[i].span) << what << " " << i;
        EXPECT_EQ(got[i].record.content, want[i].record.content) << what << " " << i;
        EXPECT_EQ(got[i].record.kind, want[i].record.kind) << what << " " << i;
        EXPECT_EQ(got[i].record.metadata, want[i].record.metadata) << what << " " << i;
        ASSERT_TRUE(got[i].record.document && want[i].record.document);
        EXPECT_EQ(*got[i].record.document, *want[i].record.document) << what << " " << i;
    }
}

// The blocks a reader hands over are those the pipeline would parse from the text; a record
// whose fence or comment reads on into the next records gives none.
TEST(JsonExtract, HandedOverBlocksAreThoseOfTheText) {
    const std::string long_value(1300, 'w');
    std::vector<std::pair<std::string, bool>> docs = {
        {R"([{"a": 1, "b": [1, 2], "c": {"d": [{"e": 1}, 2]}}, {"f": "g"}])", true},
        {R"([{"field_0": "x  ", "b": "y\u00a0"}, {"c": "\t"}, {"d": "z\u2003 "}])", true},
        {R"({"total": 2, "items": [{"x": true}, {"x": null}]})", true},
        {R"(["  - a", "   x", 3, "", "# h", "t\n===", "|a|b|\n|-|-|", {}])", true},
        {R"([{"a": "x\n- ***"}, {"b": 1}, {"c": "x\n---"}, {"d": "\n# h"}, {"e": "y"}])", true},
        {R"([{"k\n# h": 1}, {"\n": 2}, {"a": "x\r\ny"}, {"b": ["p\nq", 1]}, {"": ""}])", true},
        {R"([{"a": ")" + long_value + R"("}, {"b": 1}, [")" + long_value + R"("], [[1], {"x": "|a|b|\n|-|-|"}]])", true},
        // Strings are literal text: backticks open no fence.
        {R"([{"a": "x\n```"}, {"b": 1}])", true},
        {R"(["```", "x"])", true},
        // A key line opens no comment, however its value starts.
        {R"([{"c": "<!--"}, {"d": "-->"}, {"e": "1\n\n2"}])", true},
        // An escaped "<!--" opens no comment either, at a line's start or after white space.
        {R"(["<!-- a", "b -->", "c", {"d": "x\n  <!-- y\n\t```"}, "z -->"])", true},
    };
    for (std::string& json : oversized_records()) docs.emplace_back(std::move(json), true);
    docs.emplace_back(oversized_records()[1].substr(1, oversized_records()[1].size() - 2), true);  // one object
    docs.emplace_back(broken_line_records(), true);
    for (const auto& [json, whole] : docs) {
        auto r = ex::parse_document(json);
        ASSERT_TRUE(r.extract) << json << ": " << r.error;
        EXPECT_EQ(r.extract->blocks.has_value(), whole) << json;
        if (r.extract->blocks) {
            EXPECT_EQ(*r.extract->blocks, brevora::text::markdown::parse_blocks_from(r.extract->text, 0)) << json;
        }
        EXPECT_FALSE(ex::parse_document(json, ex::Starts::Skip).extract->blocks) << json;
        expect_records_of_the_blocks(ex::parse_document(json, ex::Starts::Records).extract, whole, json);
    }
    auto lines = ex::parse_lines("{\"a\": 1}\n  not json  \n[1,\n{\"b\": {\"c\": \"d_e\"}}\n");
    ASSERT_TRUE(lines.blocks);
    EXPECT_EQ(*lines.blocks, brevora::text::markdown::parse_blocks_from(lines.text, 0));
    // A line that is no JSON is literal text: a fence or comment opener there is escaped, so it
    // reads on into no later record.
    for (std::string_view raw : {"```\n{\"b\": 1}\n", "<!-- a\n{\"b\": 1}\n", "!-- x <!-\n<!-- a\n{\"b\": 1}\n",
                                 "a ```\n{\"b\": 1}\n", "x<!-- a\n{\"b\": 1}\n-->\n", "!-- a\n{\"b\": 1}\n"}) {
        auto whole = ex::parse_lines(raw);
        ASSERT_TRUE(whole.blocks) << raw;
        EXPECT_EQ(*whole.blocks, brevora::text::markdown::parse_blocks_from(whole.text, 0)) << raw;
        expect_records_of_the_blocks(ex::parse_lines(raw, ex::Starts::Records), true, raw);
    }
}

// Plain key lines are copied rather than stripped only until a parsed record holds the bytes
// "<!--": copied ones before it leave the text to be parsed whole, later ones are stripped. Their keys lack an escape ("_" before a no-break space), so copying would show.
TEST(JsonExtract, KeyLinesAroundRecordsHoldingOpenerBytes) {
    const std::pair<std::string, bool> docs[] = {
        {R"([{"_\u00a0y_z": 1}, {"a": "<!--\nx"}])", false},
        {R"([{"a": "<!--\nx"}, {"_\u00a0y_z": 1}, {"b": "y_\u00a0z_"}])", true},
        {R"([{"_\u00a0y_z": 1}, {"a": "x\n    <!-- y"}])", false},
    };
    for (const auto& [json, whole] : docs) {
        expect_records_of_the_blocks(ex::parse_document(json, ex::Starts::Records).extract, whole, json);
        auto r = ex::parse_document(json);
        ASSERT_TRUE(r.extract && r.extract->blocks) << json;
        EXPECT_EQ(*r.extract->blocks, brevora::text::markdown::parse_blocks_from(r.extract->text, 0)) << json;
    }
}

// Key lines whose keys and values are plain text get their content without the Markdown being
// stripped; every byte that can open inline syntax, every kind of underscore run, white space at
// either end and every nesting level must still give what stripping gives.
TEST(JsonExtract, HandedOverRecordsOfKeyLinesAreThoseOfTheBlocks) {
    const std::vector<std::string> fillers = {"", "a", "ab c", "word_s", "x y z 0123", "sixteen bytes ok",
                                              "a longer value of more than thirty-two bytes"};
    const std::vector<std::string> inserts = {"!", "*", "_", "__", "`", "~", "[", "]", "\\\\", "<", ">", "\\n",
                                              "\\r", "\\t", " ", "\u00a0", "\u2003", "\u00e9", "_x", "x_",
                                              "x_y", "x__y", "_x_", "-", "#", "**", ":**", "|", "1.", "*em*", "**b**",
                                              "_u_", "`c`", "~~st~~", "[l](u)", "![i](s)", "[^1]", "\\\\*",
                                              "<b>", "</i>", "<a@b.c>", "<http://x.y>"};
    std::vector<std::string> texts;
    for (const std::string& f : fillers) {
        texts.push_back(f);
        for (const std::string& in : inserts)
            for (size_t at : {size_t{0}, f.size() / 2, f.size()}) texts.push_back(f.substr(0, at) + in + f.substr(at));
    }
    std::string doc = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        const std::string& u = texts[(i * 7 + 3) % texts.size()];
        if (i) doc += ", ";
        // Plain lines around the tested key or value, so one bad line shows in a whole record.
        doc += "{\"id\": " + std::to_string(i) + ", \"" + t + "\": \"" + u + "\", \"k\": [\"" + t + "\", 2.5], ";
        doc += "\"n\": {\"m\": {\"o\": {\"p\": {\"q\": {\"r\": {\"" + u + "\": [\"" + t + "\"]}}}}}}, \"t\": null}";
    }
    doc += "]";
    expect_records_of_the_blocks(ex::parse_document(doc, ex::Starts::Records).extract, true, "generated key lines");
    // Long records: cut into lists past the re-split size.
    for (std::string& json : oversized_records())
        expect_records_of_the_blocks(ex::parse_document(json, ex::Starts::Records).extract, true, json);
    // A key line cut at its sentences, each sentence opening with what may read as markup, under a
    // key, an index and a nested key; where a piece starts decides how it is stripped.
    for (const std::string& in : inserts) {
        std::string value;
        while (value.size() < 3000) value += in + "Words " + in + " run on here. ";
        const std::string v = "\"" + value + "\"";
        const std::string json = "[{\"a\": " + v + ", \"b\": [" + v + ", 1], \"c\": {\"" + in + "\": " + v + "}}]";
        expect_records_of_the_blocks(ex::parse_document(json, ex::Starts::Records).extract, true, json);
    }
    expect_records_of_the_blocks(ex::parse_lines("{\"a_b\": \"c d\"}\nnot json\n{\"e\": \"*f*\"}\n", ex::Starts::Records),
                                 true, "lines");
    // The other modes take the starts alone.
    auto only = ex::parse_document(doc, ex::Starts::Only);
    ASSERT_TRUE(only.extract);
    EXPECT_FALSE(only.extract->blocks || only.extract->records);
    EXPECT_EQ(only.extract->record_starts, ex::parse_document(doc).extract->record_starts);
}

// A JSON string literal holding `s` (UTF-8), control characters escaped.
std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[b >> 4];
            out += HEX[b & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Random texts of every character class and line shape: words, white space of each kind, every
// ASCII punctuation mark, inline markup, HTML, and later lines indented or not, opening each kind
// of block or not, some long enough to pass the re-split size.
class TextMaker {
public:
    explicit TextMaker(uint32_t seed) : rng_(seed) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    std::string text(size_t atoms) {
        static const std::vector<std::string> inline_atoms = {
            "word", "Words", "x", "snake_case", "a__b", "42", "3.5", " ", "  ", "\t", "\u00a0", "\u2003", "\u3000",
            "\u0085", "\u2028", "\u00e9t\u00e9", "\u6f22\u5b57", "\xF0\x9F\x98\x80", "\r", "\v", "\f", "**b**", "_u_",
            "`c`", "~~s~~", "[l](u)", "![i](s)", "[^1]", "<p>", "</p>", "<code>f()</code>", "<a href=\"x\">y</a>",
            "<a@b.c>", "<http://x.y>", "&amp;", "&#39;", "&quot;", "<!--", "-->", "```", "|", " | ", "{a|b}",
            "a | b | c", "\\", "\\*", "\\\\", "\\n", "*", "* ", "_", "_ ", "~", "~~", "<", "< ", "<3", "a<b", ">",
            ". ", "1.", "1)", "#", "- ", "+ ", "=", "[x] ", "(", ")", ":", "@", "!", "?", "\"", "'", "$", "%", "^",
            "{", "}", ";", ",", "/", "Sentence one. Sentence two! ", "\u00a0_", "_\u00a0", "*\u00a0", "x_\u2003"};
        static const std::vector<std::string> line_starts = {
            "", "", "", "", "- ", "* ", "+ ", "1. ", "12) ", "12345. ", "# ", "###### ", "####### ", "> ", ">> ",
            "---", "- - -", "===", "***", "___", "|a|b|", "|-|-|", "a|b", "[x] ", "[ ] ", "<!-- ", "```", "~~~",
            "-\t", "*\t", "1.\t", "=", "-", "_"};
        std::string out;
        for (size_t i = 0; i < atoms; ++i) {
            const size_t roll = below(10);
            if (roll < 7) {
                out += inline_atoms[below(inline_atoms.size())];
            } else if (roll < 9) {
                // A later line: blank lines before it, then indentation and a start.
                out += below(4) == 0 ? "\n\n" : below(8) == 0 ? "\r\n" : "\n";
                static const std::vector<std::string> indents = {"", "", "", " ", "  ", "    ", "\t", " \t",
                                                                  "\u00a0", std::string(26, ' ')};
                out += indents[below(indents.size())];
                out += line_starts[below(line_starts.size())];
            } else {
                // A long run, past the re-split size on one line or over many, markup among its words.
                const bool lines = below(2) == 0;
                for (size_t k = 0, n = 60 + below(200); k < n; ++k) {
                    if (lines && k % 9 == 8) out += "\n  and more. ";
                    else if (below(3) == 0) out += inline_atoms[below(inline_atoms.size())] + " ";
                    else out += "some words here. ";
                }
            }
        }
        return out;
    }

    // Keys are mostly plain, sometimes text of any kind, now and then holding a line feed.
    std::string key() {
        const size_t roll = below(10);
        if (roll < 6) return "k" + std::to_string(below(50));
        std::string k = text(1 + below(3));
        if (roll == 9) k += "\nk";
        return k;
    }

    std::string value(size_t depth) {
        const size_t roll = below(depth > 8 ? 6 : 10);
        if (roll < 4) return json_string(text(1 + below(12)));
        if (roll == 4) return std::to_string(below(1000));
        if (roll == 5) return below(2) ? "null" : "true";
        if (roll < 8) {
            std::string out = "{";
            for (size_t i = 0, n = below(5); i < n; ++i) {
                if (i) out += ", ";
                out += json_string(key()) + ": " + value(depth + 1);
            }
            return out + "}";
        }
        std::string out = "[";
        for (size_t i = 0, n = below(4); i < n; ++i) {
            if (i) out += ", ";
            out += value(depth + 1 + (roll == 8 ? 0 : 8));  // some arrays hold scalars only
        }
        return out + "]";
    }

    std::string record() {
        std::string out = "{";
        for (size_t i = 0, n = 1 + below(6); i < n; ++i) {
            if (i) out += ", ";
            out += json_string(key()) + ": " + value(0);
        }
        return out + "}";
    }

private:
    std::mt19937 rng_;
};

// The records handed over agree with parsing the text and stripping its blocks for random records
// whose values break lines in every shape, as a document, a single record and JSON Lines.
TEST(JsonExtract, HandedOverRecordsAgreeWithTheBlocksForRandomValues) {
    TextMaker maker(20261216);
    for (int doc = 0; doc < 300; ++doc) {
        std::string json = "[";
        std::string lines;
        for (size_t i = 0, n = 1 + maker.below(8); i < n; ++i) {
            const std::string r = maker.record();
            if (i) json += ", ";
            json += r;
            lines += r + "\n";
        }
        json += "]";
        const std::string single = maker.record();
        // Without records handed over the text is parsed whole, which gives what is compared with;
        // the record starts are those of the parsed records' blocks either way.
        for (const std::string* d : {static_cast<const std::string*>(&json), &single}) {
            const auto r = ex::parse_document(*d, ex::Starts::Records);
            ASSERT_TRUE(r.extract) << *d;
            expect_records_of_the_blocks(r.extract, r.extract->records.has_value(), *d);
            EXPECT_EQ(r.extract->record_starts, ex::parse_document(*d).extract->record_starts) << *d;
        }
        const auto r = ex::parse_lines(lines, ex::Starts::Records);
        expect_records_of_the_blocks(r, r.records.has_value(), lines);
        EXPECT_EQ(r.record_starts, ex::parse_lines(lines).record_starts) << lines;
        if (HasFailure()) return;
    }
}

// A later line of a value gives back its literal text whichever byte of it an escape falls on
// (markup, a backslash, a tag, at the line's end too), in a list or a paragraph, and a long block of such lines is cut where
// the parser cuts it whether or not its lines hold characters beyond ASCII.
TEST(JsonExtract, LaterLinesGiveTheirTextBackWhereverTheEscapesFall) {
    for (size_t k = 0; k < 36; ++k) {
        for (std::string_view tail : {"", "z", "\\\\", "0123456789abcdefg"}) {
            const std::string line = std::string(k, 'x') + "<b>*x* [y] \\\\ `c` a_ *" + std::string(tail);
            const std::string json = R"({"k": "first\n  )" + line + R"(", "n": 1})";
            auto r = ex::parse_document(json, ex::Starts::Records);
            expect_records_of_the_blocks(r.extract, true, json);
            if (HasFailure()) return;
            std::string literal = line;
            for (size_t at; (at = literal.find("\\\\")) != std::string::npos;) literal.replace(at, 2, "\\");
            EXPECT_NE(r.extract->records->front().record.content.find(literal), std::string::npos) << json;
            // The same lines, after a word (a tag may open a block), as a paragraph after a blank
            // line, following one another in the text or one of them indented.
            const std::string p = "p" + line;
            const std::string paragraph = R"({"k": "first\n\n)" + p + "\\n" + p + "\\n  " + p + "\\n" + p + R"("})";
            expect_records_of_the_blocks(ex::parse_document(paragraph, ex::Starts::Records).extract, true, paragraph);
            if (HasFailure()) return;
        }
    }
    for (std::string_view wide : {"a", "\u00e9", "\u6f22"}) {
        std::string value = "start";
        for (int i = 0; i < 40; ++i) {
            value += "\\n  ";
            for (int c = 0; c < 70; ++c) value += i % 3 == 1 && c % 2 ? std::string(wide) : std::string("b");
        }
        const std::string json = R"({"k": ")" + value + R"("})";
        expect_records_of_the_blocks(ex::parse_document(json, ex::Starts::Records).extract, true, json);
    }
}

// A list's later lines indented by tabs, which the stripper widens to four spaces each, are given
// whole however many of them a block holds, alone or among key lines and lines indented by spaces.
TEST(JsonExtract, LaterLinesIndentedByTabsAreGivenWhole) {
    for (std::string_view indent : {"\\t", "\\t\\t\\t", " \\t", "\\t\\t\\t\\t\\t\\t\\t"})
        for (int lines : {1, 4, 40}) {
            std::string value = "first";
            for (int i = 0; i < lines; ++i) value += "\\n" + std::string(indent) + (i % 2 ? "<b>x</b>" : "y");
            const std::string json = R"({"a": {"k": ")" + value + R"(", "m": 1, "n": "z\n  w"}})";
            expect_records_of_the_blocks(ex::parse_document(json, ex::Starts::Records).extract, true, json);
            if (HasFailure()) return;
        }
}

// A key line after one whose key starts with white space is indented with spaces, not with what
// that key's trimmed text left behind.
TEST(JsonExtract, KeyLinesAfterAKeyTrimmedOfWhiteSpaceKeepTheirIndent) {
    // Key lines alone, and key lines around a value that breaks lines.
    for (std::string_view json : {R"({"a": {"\u00a0\u00a0\u00a0b": 1, "c": 2, "d": {"e": "x y"}}})",
                                  R"({"a": {"\u00a0\u00a0\u00a0b": 1, "c": 2, "d": {"e": "x\ny"}}})"}) {
        auto r = ex::parse_document(json, ex::Starts::Records);
        ASSERT_TRUE(r.extract && r.extract->records) << json;
        ASSERT_FALSE(r.extract->records->empty()) << json;
        EXPECT_TRUE(r.extract->records->front().record.content.starts_with("a:\n  b: 1\n  c: 2\n  d:\n    e: x"))
            << json << ": " << r.extract->records->front().record.content;
        expect_records_of_the_blocks(r.extract, true, json);
    }
}

// The Markdown is valid UTF-8 whatever the input: lone surrogate escapes, a deep value's compact
// JSON cut among two-byte characters, input in another encoding, raw lines that are no JSON.
TEST(JsonExtract, TextIsValidUtf8) {
    std::string wide;
    for (int i = 0; i < 2500; ++i) wide += "\xC3\xA9";
    const std::string deep = R"([{"a": {"b": {"c": {"d": {"e": {"f": {"g": [{"x": ")" + wide + R"("}]}}}}}}}])";
    const std::vector<std::string> documents = {
        R"(["\u00e9", "\ud800", "\udc00x", {"\ud83d": "\ude00"}])",
        deep,
        "[\"caf\xE9\", {\"na\xEFve\": 1}]",
        std::string("\xFF\xFE[\0\"\0\xE9\0\"\0]\0", 12),
    };
    for (const std::string& json : documents) {
        auto r = ex::parse_document(json);
        ASSERT_TRUE(r.extract) << r.error;
        EXPECT_TRUE(brevora::encoding::is_valid_utf8(r.extract->text)) << json.substr(0, 40);
    }
    EXPECT_NE(ex::parse_document(deep).extract->text.find("\xE2\x80\xA6"), std::string::npos);  // cut
    auto lines = ex::parse_lines("not json \xE9\xE8\n{\"a\": \"\\ud800\"}\n\x1E\xC3\n");
    EXPECT_TRUE(brevora::encoding::is_valid_utf8(lines.text)) << lines.text;
}

TEST(JsonExtract, Lines) {
    auto r = ex::parse_lines("\n\x1E{\"a\":1}\r\n  not json  \n\x1E \x1E\n[1,\n{\"b\": [2]}\n");
    // Separators go only at the very start: the one after the blank stays, as a raw record.
    EXPECT_EQ(r.text, "- **a:** 1\n\nnot json\n\n\x1E\n\n\\[1,\n\n- **b:** 2");
    EXPECT_EQ(r.record_count, 5u);
    EXPECT_EQ(r.record_starts, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(r.top_level, "lines");
    EXPECT_FALSE(r.envelope_key);
    // A line too deep for the reader is kept as its raw text, written as literal text.
    std::string deep(100000, '[');
    auto d = ex::parse_lines(deep + "\n{\"x\":1}");
    EXPECT_EQ(d.record_count, 2u);
    std::string escaped;
    for (size_t i = 0; i < deep.size(); ++i) escaped += "\\[";
    EXPECT_EQ(d.text, escaped + "\n\n- **x:** 1");
}

TEST(JsonExtract, LoadBytesNamesAndMetadata) {
    struct Case {
        std::string_view name;
        std::string result;  // source_type and top_level, or the error
    };
    const std::vector<Case> cases = {
        {"data.JSON", "json object"},
        {"DATA.NDJSON", "ndjson lines"},
        {"x.jsonl", "jsonl lines"},
        {"a/b.Jsonl", "jsonl lines"},
        {"data.json5", "Expected .json, .jsonl or .ndjson file path, got: data.json5"},
        {"data", "Expected .json, .jsonl or .ndjson file path, got: data"},
        {"", "Expected .json, .jsonl or .ndjson file path, got: "},
    };
    for (const auto& c : cases) {
        auto r = brevora::json::load_bytes("{\"a\": 1}", c.name);
        std::string got = r ? r->document_metadata["source_type"].get<std::string>() + " " +
                                  r->document_metadata["top_level"].get<std::string>()
                            : r.error().message;
        EXPECT_EQ(got, c.result) << c.name;
    }
    auto r = brevora::json::load_bytes(R"({"rows": [1, 2]})", "x.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->document_metadata.dump(),
              R"({"source_type":"json","record_count":2,"top_level":"object","envelope_key":"rows"})");
    auto bad = brevora::json::load_bytes("[1,]", "x.json");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "Invalid JSON: trailing comma at line 1 column 4");
}

}  // namespace
