// The JSON reader: error descriptions and their positions, value kinds, repeated keys, number text,
// compact writing and lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codecs/json_reader/json_reader.h"
#include "codecs/json_reader/key_index.h"

namespace jr = brevora::json_reader;

namespace {

using namespace std::literals;

std::string error_of(std::string_view text) {
    auto r = jr::parse(text);
    return r.ok() ? "accepted" : r.error.description();
}

TEST(JsonReader, ErrorDescriptions) {
    struct Case {
        std::string_view text;
        std::string expected;
    };
    // Nested as deep as Python's json reads (about a thousand levels), and one level more.
    const std::string deep_ok = std::string(1000, '[') + std::string(1000, ']');
    const std::string deep_bad = std::string(1001, '[') + std::string(1001, ']');
    const std::string deep_value = "{\"a\":" + std::string(1200, '[');
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"  \n ", "EOF while parsing a value at line 2 column 2"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1 , }", "trailing comma at line 1 column 10"},
        {"[1 2]", "expected ',' or ']' at line 1 column 4"},
        {"{\"a\" 1}", "expected ':' at line 1 column 6"},
        {"{\"a\":1 \"b\"}", "expected ',' or '}' at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"[", "EOF while parsing a list at line 1 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 3"},
        {"{", "EOF while parsing an object at line 1 column 2"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 5"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 6"},
        {"[1,", "EOF while parsing a value at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 5"},
        {"\"ab\\", "EOF while parsing a string at line 1 column 5"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 6"},
        {"tru", "EOF while parsing a value at line 1 column 4"},
        {"trux", "invalid literal at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 4"},
        {"NaN", "expected value at line 1 column 1"},
        {"Infinity", "expected value at line 1 column 1"},
        {"'a'", "expected value at line 1 column 1"},
        {"// c\n1", "expected value at line 1 column 1"},
        {"[1,/*c*/2]", "expected value at line 1 column 4"},
        {"+1", "expected value at line 1 column 1"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 3"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e+", "EOF while parsing a value at line 1 column 4"},
        {"1ex", "invalid number at line 1 column 3"},
        {".5", "expected value at line 1 column 1"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"ab\\x\"", "invalid escape at line 1 column 5"},  // the last escape before the quote
        {"\"ab\\u\"", "invalid escape at line 1 column 6"},
        {"\"ab\\n", "EOF while parsing a string at line 1 column 6"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"a\tb\"", "control character in string at line 1 column 3"},
        {"\"a\nb\"", "control character in string at line 1 column 3"},
        {"\"\xFF\"", "invalid UTF-8 at line 1 column 2"},
        {"\"\xC0\xAF\"", "invalid UTF-8 at line 1 column 2"},        // overlong
        {"\"\xED\xA0\x80\"", "invalid UTF-8 at line 1 column 2"},    // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 at line 1 column 2"},  // beyond U+10FFFF
        {"\"\xE2\x82\"", "invalid UTF-8 at line 1 column 2"},        // truncated
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},     // the caller strips a mark
        {"1e400", "number out of range at line 1 column 1"},
        {"[0, -1e400]", "number out of range at line 1 column 5"},
        {"[\n  1,\n  x]", "expected value at line 3 column 3"},
        // The position after each way a value is read (a view, a string decoded in one step or
        // in several, numbers short and long, literals, keys with escapes) is where the next
        // token is looked for.
        {R"(["a\"b", x])", "expected value at line 1 column 10"},
        {R"(["ab\n", x])", "expected value at line 1 column 10"},
        {R"(["\u00e9\t", x])", "expected value at line 1 column 14"},
        {R"(["\u00e9", x])", "expected value at line 1 column 12"},
        {R"([12.5e1, x])", "expected value at line 1 column 10"},
        {R"([-7, x])", "expected value at line 1 column 6"},
        {R"([12345678901234567890, x])", "expected value at line 1 column 24"},
        {R"([null, true, false, x])", "expected value at line 1 column 21"},
        {R"({"a\"b": 1 x})", "expected ',' or '}' at line 1 column 12"},
        {"{\"k\\n\":\n 2,\n \"\\u0041\": [], x}", "key must be a string at line 3 column 16"},
        {"[\"\xC3\xA9\", x]", "expected value at line 1 column 7"},  // columns count characters
        {deep_ok, "accepted"},
        {deep_bad, "recursion limit exceeded at line 1 column 1001"},
        {deep_value, "recursion limit exceeded at line 1 column 1005"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.expected) << c.text;

    std::string hostile(100000, '[');
    EXPECT_EQ(error_of(hostile), "recursion limit exceeded at line 1 column 1001");
    std::string huge_integer(10000, '7');
    EXPECT_EQ(error_of(huge_integer), "number out of range at line 1 column 1");
}

TEST(JsonReader, ScalarKinds) {
    struct Case {
        std::string_view text;
        jr::Kind kind;
        std::string number_text;  // number_text of the value, or its string
    };
    const std::vector<Case> cases = {
        {"0", jr::Kind::Unsigned, "0"},
        {"-0", jr::Kind::Unsigned, "0"},
        {"18446744073709551615", jr::Kind::Unsigned, "18446744073709551615"},
        {"18446744073709551616", jr::Kind::Double, "1.8446744073709552e+19"},
        {"-9223372036854775808", jr::Kind::Signed, "-9223372036854775808"},
        {"-9223372036854775809", jr::Kind::Double, "-9.223372036854776e+18"},
        {"123456789012345678901234567890", jr::Kind::Double, "1.2345678901234568e+29"},
        {"-3", jr::Kind::Signed, "-3"},
        {"1.0", jr::Kind::Double, "1.0"},
        {"-0.0", jr::Kind::Double, "-0.0"},
        {"1e-400", jr::Kind::Double, "0.0"},
        {"-1e-400", jr::Kind::Double, "-0.0"},
        {"0e999999999999", jr::Kind::Double, "0.0"},
        {"0.000000000000000000000000000000000000000000000000001e-400", jr::Kind::Double, "0.0"},
        {"1E2", jr::Kind::Double, "100.0"},
        {"4.9e-324", jr::Kind::Double, "5e-324"},
        {"1.7976931348623157e308", jr::Kind::Double, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        auto r = jr::parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error.description();
        EXPECT_EQ(r.document->root().kind(), c.kind) << c.text;
        EXPECT_EQ(jr::number_text(r.document->root()), c.number_text) << c.text;
    }
}

// Integers of every width around what 64 bits hold, alone (ending the text) and in an array: the
// kind and value std::from_chars gives; with a fraction or an exponent, the double strtod gives.
TEST(JsonReader, IntegersOfEveryWidth) {
    const std::string past_unsigned = "184467440737095516159999", past_signed = "922337203685477580899999";
    for (size_t width = 1; width <= 22; ++width) {
        for (const std::string& digits : {std::string(width, '9'), "1" + std::string(width - 1, '0'),
                                          past_unsigned.substr(0, width), past_signed.substr(0, width)}) {
            for (bool negative : {false, true}) {
                for (const char* tail : {"", ".5", "e2", "E-1"}) {
                    const std::string text = (negative ? "-" : "") + digits + tail;
                    uint64_t magnitude = 0;
                    const bool fits =
                        !*tail && std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec == std::errc();
                    for (const std::string& doc : {text, "[" + text + ",1]"}) {
                        auto r = jr::parse(doc);
                        ASSERT_TRUE(r.ok()) << doc;
                        const jr::Value v = doc[0] == '[' ? r.document->root().element(0) : r.document->root();
                        if (fits && (!negative || magnitude == 0)) {
                            EXPECT_EQ(v.kind(), jr::Kind::Unsigned) << doc;
                            EXPECT_EQ(v.as_unsigned(), magnitude) << doc;
                        } else if (fits && magnitude <= uint64_t{1} << 63) {
                            EXPECT_EQ(v.kind(), jr::Kind::Signed) << doc;
                            EXPECT_EQ(static_cast<uint64_t>(v.as_signed()), uint64_t{0} - magnitude) << doc;
                        } else {
                            EXPECT_EQ(v.kind(), jr::Kind::Double) << doc;
                            EXPECT_EQ(v.as_double(), std::strtod(text.c_str(), nullptr)) << doc;
                        }
                    }
                }
            }
        }
    }
}

TEST(JsonReader, Strings) {
    struct Case {
        std::string_view text;
        std::string_view value;
    };
    const std::vector<Case> cases = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud800")", "\xEF\xBF\xBD"},
        {R"("\udc00\ud800x")", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},
        {R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\u0000")", "\0"sv},
        {"\"\xC3\xA9\x7F\"", "\xC3\xA9\x7F"},
    };
    for (const auto& c : cases) {
        auto r = jr::parse(c.text);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error.description();
        EXPECT_EQ(r.document->root().as_string(), c.value) << c.text;
    }
}

// A string whose one escape comes last, as each line of a notebook's cell ends in "\n", keeps
// every byte, as a key too, and strings read one after another do not share their bytes.
TEST(JsonReader, StringsEndingInTheirOnlyEscape) {
    auto r = jr::parse(R"({"k\n": ["\n", "line\n", "a\"", "b\\", "c\/", "d\b", "e\f", "f\r", "g\t", "h\n\n", "\u0041\n"]})");
    ASSERT_TRUE(r.ok()) << r.error.description();
    const jr::Value root = r.document->root();
    EXPECT_EQ(root.key(0), "k\n");
    std::vector<std::string> got;
    for (size_t i = 0; i < root.value(0).size(); ++i) got.emplace_back(root.value(0).element(i).as_string());
    EXPECT_EQ(got, (std::vector<std::string>{"\n", "line\n", "a\"", "b\\", "c/", "d\b", "e\f", "f\r", "g\t", "h\n\n",
                                             "A\n"}));
}

// Generated strings: plain runs of every length between escapes of each kind and raw UTF-8, so
// that escapes fall at every offset of the 16-byte blocks plain runs are copied in; each decoded
// near the input's end and far from it (a string over a megabyte from the end finds its closing
// quote first).
TEST(JsonReader, GeneratedEscapedStringsDecode) {
    std::mt19937 rng(151226);
    const std::pair<std::string, std::string> pieces[] = {
        {"\\\"", "\""}, {"\\\\", "\\"}, {"\\n", "\n"}, {"\\/", "/"}, {"\\u00e9", "\xC3\xA9"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"}, {"\xC3\xA9", "\xC3\xA9"}, {"\\\\\\\"", "\\\""}};
    const std::string filler = "\"" + std::string((1u << 20) + 64, 'f') + "\"";
    for (int round = 0; round < 300; ++round) {
        std::string text = "\"", value;
        const size_t parts = 1 + rng() % 12;
        for (size_t k = 0; k < parts; ++k) {
            const std::string plain(rng() % 40, static_cast<char>('a' + k % 26));
            const auto& [written, decoded] = pieces[rng() % std::size(pieces)];
            text += plain + written;
            value += plain + decoded;
        }
        text += "\"";
        for (const std::string& doc : {"[" + text + "]", "[" + text + "," + filler + "]"}) {
            auto r = jr::parse(doc);
            ASSERT_TRUE(r.ok()) << text << ": " << r.error.description();
            ASSERT_EQ(r.document->root().element(0).as_string(), value) << text;
        }
    }
}

// Strings with escapes anywhere, short and long (past the arena's first blocks), are decoded into
// the document one after another: each keeps its own bytes, as an element and as a key; one that
// fails is reported where it fails.
TEST(JsonReader, StringsWithEscapesOneAfterAnother) {
    struct Case {
        std::string text;
        std::string value;
    };
    std::vector<Case> cases = {
        {R"("\tx")", "\tx"},
        {R"("x\ty\n")", "x\ty\n"},
        {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00\ud83d\ude00")", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {"\"\xC3\xA9\\n\xC3\xA9\\\"\"", "\xC3\xA9\n\xC3\xA9\""},
        {R"("a\"b\"c\\")", "a\"b\"c\\"},
        {R"("\\\\")", "\\\\"},
        {R"("\/")", "/"},
    };
    for (size_t n : {300, 5000, 70000}) {
        std::string text = "\"", value;
        for (size_t i = 0; value.size() < n; ++i) {
            text += i % 3 ? "word \\\"q\\\" " : "\\u00e9\\n";
            value += i % 3 ? "word \"q\" " : "\xC3\xA9\n";
        }
        cases.push_back({text + "\"", value});
    }
    std::string array = "[", object = "{";
    for (size_t i = 0; i < cases.size(); ++i) {
        array += (i ? "," : "") + cases[i].text;
        object += (i ? "," : "") + cases[i].text + ":" + std::to_string(i);
    }
    auto elements = jr::parse(array + "]");
    auto keys = jr::parse(object + "}");
    ASSERT_TRUE(elements.ok()) << elements.error.description();
    ASSERT_TRUE(keys.ok()) << keys.error.description();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(elements.document->root().element(i).as_string(), cases[i].value) << i;
        EXPECT_EQ(keys.document->root().key(i), cases[i].value) << i;
    }

    const std::vector<std::pair<std::string_view, std::string_view>> errors = {
        {"[\"ab\\n", "EOF while parsing a string at line 1 column 7"},
        {"[\"a\\n\x01\"]", "control character in string at line 1 column 6"},
        {"[\"a\\n\\q\"]", "invalid escape at line 1 column 7"},
        {"[\"\\n\xC3\"]", "invalid UTF-8 at line 1 column 5"},
        {"[\"a\\n\\u12\"]", "invalid escape at line 1 column 10"},
        {"[\"\\ud800\\", "EOF while parsing a string at line 1 column 10"},
    };
    for (const auto& [text, expected] : errors) EXPECT_EQ(error_of(text), expected) << text;

    // Strings over a megabyte from the end of the input read the same, and fail the same, as near it.
    const std::string far = std::string((1 << 20) + 16, 'x');
    auto before_far = jr::parse(array + ",\"" + far + "\"]");
    ASSERT_TRUE(before_far.ok()) << before_far.error.description();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(before_far.document->root().element(i).as_string(), cases[i].value) << i;
    for (const auto& [text, expected] : errors) {
        if (!text.ends_with("]")) continue;
        const std::string padded = std::string(text.substr(0, text.size() - 1)) + ",\"" + far + "\"]";
        EXPECT_EQ(error_of(padded), expected) << text;
    }
    const std::string open = "[\"ab\\n" + far;
    EXPECT_EQ(error_of(open), "EOF while parsing a string at line 1 column " + std::to_string(open.size() + 1));
}

// Strings with escapes over a megabyte from the end of the input, of every size from a few bytes to
// more than the arena's blocks have left, one after another: each decodes to its own bytes whether it
// fits what its block has left or not, and an error after them reads as it does alone.
TEST(JsonReader, EscapedStringsFarFromTheEndAcrossBlocks) {
    std::mt19937 rng(20261216);
    const std::string pieces[] = {"\\n", "\\\"", "\\u00e9", "\xC3\xA9", "\\ud83d\\ude00", "\\\\"};
    const std::string decoded_pieces[] = {"\n", "\"", "\xC3\xA9", "\xC3\xA9", "\xF0\x9F\x98\x80", "\\"};
    std::string text = "[", prefix = "[";
    std::vector<std::string> values;
    for (int i = 0; i < 400; ++i) {
        // Mostly short strings, now and then one of tens or hundreds of kilobytes.
        const size_t target = i % 37 == 36 ? 20000 + rng() % 400000 : rng() % 3000;
        std::string written = "\"", value;
        while (value.size() < target) {
            const size_t plain = rng() % 60;
            written += std::string(plain, static_cast<char>('a' + i % 26));
            value += std::string(plain, static_cast<char>('a' + i % 26));
            const size_t k = rng() % std::size(pieces);
            written += pieces[k];
            value += decoded_pieces[k];
        }
        written += "\"";
        text += (i ? "," : "") + written;
        if (i < 40) prefix += (i ? "," : "") + written;
        values.push_back(value);
    }
    const std::string far = "\"" + std::string((1 << 20) + 16, 'x') + "\"";
    const std::string doc = text + "," + far + "]";  // unescaped strings stay views of it
    auto r = jr::parse(doc);
    ASSERT_TRUE(r.ok()) << r.error.description();
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(r.document->root().element(i).as_string(), values[i]) << i;

    const std::vector<std::pair<std::string, std::string>> errors = {
        {"\"a\\n\x01\"", "control character in string at line 2 column 5"},
        {"\"a\\n\\q\"", "invalid escape at line 2 column 6"},
        {"\"\\n\xC3\"", "invalid UTF-8 at line 2 column 4"},
        {"\"a\\n\\u12\"", "invalid escape at line 2 column 9"},
    };
    for (const auto& [bad, expected] : errors) EXPECT_EQ(error_of(prefix + ",\n" + bad + "," + far + "]"), expected) << bad;
}

// Entries of an object as "key=value" texts in order.
std::vector<std::string> entries(jr::Value v) {
    std::vector<std::string> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(std::string(v.key(i)) + "=" + jr::compact(v.value(i)));
    return out;
}

TEST(JsonReader, RepeatedKeysKeepFirstPlaceAndLastValue) {
    auto small = jr::parse(R"({"a": 1, "b": 2, "a": {"x": 3}})");
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(entries(small.document->root()), (std::vector<std::string>{"a={\"x\":3}", "b=2"}));

    // Scanned and indexed sizes give the same result.
    for (int n : {12, 25, 40, 300}) {
        std::string text = "{";
        std::vector<std::string> expected;
        for (int i = 0; i < n; ++i) {
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
            expected.push_back("k" + std::to_string(i) + "=" + std::to_string(i % 5 == 0 ? 1000 + i : i));
        }
        for (int i = 0; i < n; i += 5) text += "\"k" + std::to_string(i) + "\":" + std::to_string(1000 + i) + ",";
        text += "\"\":0}";
        expected.push_back("=0");
        auto big = jr::parse(text);
        ASSERT_TRUE(big.ok()) << n;
        EXPECT_EQ(entries(big.document->root()), expected) << n;
    }

    // Keys alike in length and in their last eight bytes are still told apart.
    auto alike = jr::parse(R"({"x_suffix01": 1, "y_suffix01": 2, "ab": 3, "ba": 4, "x_suffix01": 5, "ba": 6})");
    ASSERT_TRUE(alike.ok());
    EXPECT_EQ(entries(alike.document->root()), (std::vector<std::string>{"x_suffix01=5", "y_suffix01=2", "ab=3", "ba=6"}));

    // One key repeated many times: one entry with the last value.
    std::string repeats = "{";
    for (int i = 0; i < 100000; ++i) repeats += "\"k\":" + std::to_string(i) + ",";
    repeats += "\"k\":\"last\"}";
    auto rep = jr::parse(repeats);
    ASSERT_TRUE(rep.ok());
    EXPECT_EQ(entries(rep.document->root()), (std::vector<std::string>{"k=\"last\""}));

    // Escaped and plain spellings of one key are the same key.
    auto esc = jr::parse(R"({"ab": 1, "a\u0062": 2})");
    ASSERT_TRUE(esc.ok());
    EXPECT_EQ(entries(esc.document->root()), (std::vector<std::string>{"ab=2"}));
}

// Objects of every size up to past the indexed threshold, with keys of one length that differ in
// any byte and repeats anywhere, fold as a plain search in order would.
TEST(JsonReader, RepeatedKeysFoldAlikeInObjectsOfEverySize) {
    auto key_of = [](int i) {
        std::string k = "key_00";
        k[(i / 7) % 3 + 3] = static_cast<char>('a' + i % 7);  // repeats every 21, differing in one byte
        return k;
    };
    for (int n = 2; n <= 70; ++n) {
        for (int shift : {0, 1, 5}) {
            std::string text = "{";
            std::vector<std::pair<std::string, std::string>> model;
            for (int i = 0; i < n; ++i) {
                const std::string k = i == n - 1 ? key_of(shift) : key_of(i + shift);
                const std::string v = std::to_string(i);
                text += (i ? ",\"" : "\"") + k + "\":" + v;
                auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == k; });
                if (at == model.end()) model.emplace_back(k, v);
                else at->second = v;
            }
            text += "}";
            std::vector<std::string> expected;
            for (const auto& [k, v] : model) expected.push_back(k + "=" + v);
            auto r = jr::parse(text);
            ASSERT_TRUE(r.ok()) << text;
            EXPECT_EQ(entries(r.document->root()), expected) << text;
        }
    }
    // Empty keys, and keys that are prefixes of each other.
    auto r = jr::parse(R"({"": 1, "a": 2, "ab": 3, "": 4, "a": 5, "abc": 6, "ab": 7})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(entries(r.document->root()), (std::vector<std::string>{"=4", "a=5", "ab=7", "abc=6"}));
}

// Records of one table mostly have the keys of the record before, in its order: such a record is
// taken as it stands, and one whose keys differ from those, by one key or by a repeat, is folded.
TEST(JsonReader, RecordsWithTheKeysOfTheRecordBeforeFoldAlike) {
    auto object = [](const std::vector<std::string>& keys, int base) {
        std::string text = "{";
        for (size_t i = 0; i < keys.size(); ++i) text += (i ? ",\"" : "\"") + keys[i] + "\":" + std::to_string(base + static_cast<int>(i));
        return text + "}";
    };
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("k" + std::to_string(i));
    std::vector<std::string> repeat = ten, other = ten, repeat_other = ten;
    repeat.back() = "k0";
    other.back() = "k9x";
    repeat_other.back() = "k8";
    const std::string input = "[" + object(ten, 0) + "," + object(ten, 10) + "," + object(repeat, 20) + "," +
                              object(ten, 30) + "," + object(other, 40) + "," + object(repeat_other, 50) + "," +
                              object(repeat_other, 60) + "]";
    auto r = jr::parse(input);
    ASSERT_TRUE(r.ok());
    auto expect = [](const std::vector<std::string>& keys, int base) {
        std::vector<std::pair<std::string, int>> model;
        for (size_t i = 0; i < keys.size(); ++i) {
            auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == keys[i]; });
            if (at == model.end()) model.emplace_back(keys[i], base + static_cast<int>(i));
            else at->second = base + static_cast<int>(i);
        }
        std::vector<std::string> out;
        for (const auto& [k, v] : model) out.push_back(k + "=" + std::to_string(v));
        return out;
    };
    const std::vector<std::pair<std::vector<std::string>, int>> records = {
        {ten, 0}, {ten, 10}, {repeat, 20}, {ten, 30}, {other, 40}, {repeat_other, 50}, {repeat_other, 60}};
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(entries(r.document->root().element(i)), expect(records[i].first, records[i].second)) << i;

    // A record whose keys differ from the one before's in one byte of one key, at any place of a
    // key of any length, that byte making it a repeat.
    for (size_t length = 1; length <= 20; ++length)
        for (size_t at = 0; at < length; ++at) {
            std::vector<std::string> keys;
            for (int i = 0; i < 8; ++i) keys.push_back("f" + std::to_string(i));
            const std::string first(length, 'a');
            std::string second = first;
            second[at] = 'b';
            keys.push_back(first);
            keys.push_back(second);
            std::vector<std::string> repeated = keys;
            repeated.back() = first;
            const std::string text = "[" + object(keys, 0) + "," + object(repeated, 10) + "]";
            auto two = jr::parse(text);
            ASSERT_TRUE(two.ok());
            EXPECT_EQ(entries(two.document->root().element(1)), expect(repeated, 10)) << length << " " << at;
        }
}

// The hash of a large object's keys reads every byte of the key and nothing around it: the same key
// at any address and between any bytes hashes alike, and a change of any one of its bytes changes
// the hash, for every length across the eight-byte words and the tail read after them.
TEST(JsonReader, KeyHashReadsExactlyTheKeysBytes) {
    for (size_t len = 0; len <= 40; ++len) {
        std::string key;
        for (size_t i = 0; i < len; ++i) key += static_cast<char>('a' + (i * 7) % 26);
        const uint64_t h = jr::keyed_hash(key.data(), len);
        for (size_t offset = 0; offset < 8; ++offset) {
            for (char around : {'\0', '"', '\xFF'}) {
                std::string buffer(offset, around);
                buffer += key + std::string(16, around);
                EXPECT_EQ(jr::keyed_hash(buffer.data() + offset, len), h) << len << " " << offset;
            }
        }
        for (size_t i = 0; i < len; ++i) {
            std::string other = key;
            other[i] = static_cast<char>(other[i] ^ 0x20);
            EXPECT_NE(jr::keyed_hash(other.data(), len), h) << len << " " << i;
        }
    }
}

// White space of any run and mix between the tokens reads as none; the text's end bounds it even
// where more spaces follow in memory, and error positions count its lines and columns.
TEST(JsonReader, WhiteSpaceRunsOfAnyLengthAndMix) {
    const std::vector<std::string_view> tokens = {"[", "1", ",", "{", "\"a\"", ":", "\"b\\n\"", ",", "\"c\"", ":", "[", "]", "}", "]"};
    // Line breaks with indents shorter than, as long as and longer than eight and sixteen spaces among
    // them.
    for (const char* unit : {" ", "\n", "\n ", "\t", "\r\n  ", " \t", "\n       ", "\n        ", "\n         ",
                             "\n               ", "\n                ", "\n                 "}) {
        for (size_t len = 0; len <= 37; ++len) {
            std::string ws;
            while (ws.size() < len) ws += unit;
            ws.resize(len);
            std::string text = ws;
            for (auto t : tokens) text += std::string(t) + ws;
            auto r = jr::parse(text);
            ASSERT_TRUE(r.ok()) << len << " " << r.error.description();
            EXPECT_EQ(jr::compact(r.document->root()), R"([1,{"a":"b\n","c":[]}])") << len;

            // An error after the run, and the end of a text cut inside a run: their places as
            // counted here.
            auto place_after = [](std::string_view t) {
                size_t line = 1, column = 1;
                for (char ch : t) {
                    if (ch == '\n') ++line, column = 1;
                    else ++column;
                }
                return " at line " + std::to_string(line) + " column " + std::to_string(column);
            };
            EXPECT_EQ(error_of(text + "x"), "trailing characters" + place_after(text)) << len;
            // Spaces past the end of the text are not the text's.
            const std::string more = "[1," + ws + std::string(16, ' ') + "2]";
            const std::string_view cut = std::string_view(more).substr(0, 3 + ws.size());
            EXPECT_EQ(error_of(cut), "EOF while parsing a value" + place_after(cut)) << len;
        }
    }

    // After a colon: one space and what may follow it.
    const std::vector<std::pair<std::string_view, std::string_view>> colons = {
        {R"({"a": 1})", "accepted"},
        {R"({"a": })", "expected value at line 1 column 7"},
        {R"({"a":  x})", "expected value at line 1 column 8"},
        {"{\"a\": \t\n 1}", "accepted"},
        {"{\"a\": ", "EOF while parsing a value at line 1 column 7"},
        {"{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
        {"{\"a\": \"", "EOF while parsing a string at line 1 column 8"},
    };
    for (const auto& [text, expected] : colons) EXPECT_EQ(error_of(text), expected) << text;
}

TEST(JsonReader, DoubleText) {
    struct Case {
        double value;
        std::string_view text;
    };
    const std::vector<Case> cases = {
        {1.0, "1.0"},          {100.0, "100.0"},       {1e-7, "1e-7"},      {2.5e20, "2.5e+20"},
        {0.00012, "0.00012"},  {1e-5, "0.00001"},      {1e-6, "1e-6"},      {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},       {1.5e-7, "1.5e-7"},     {0.1, "0.1"},        {0.0, "0.0"},
        {-0.0, "-0.0"},        {123456.789, "123456.789"}, {-2.5, "-2.5"},  {1.25e15, "1250000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"}, {5e-324, "5e-324"}, {-1e100, "-1e+100"},
    };
    for (const auto& c : cases) EXPECT_EQ(jr::double_text(c.value), c.text) << c.value;
}

namespace {

// The significant digits of a number's text: before any exponent, without sign, point, or leading
// and trailing zeros.
std::string significant_digits(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, text.find('e')))
        if (c >= '0' && c <= '9' && !(out.empty() && c == '0')) out.push_back(c);
    while (!out.empty() && out.back() == '0') out.pop_back();
    return out;
}

}  // namespace

TEST(JsonReader, DoubleTextIsShortestRoundTrip) {
    // Every double's text reads back as it and holds the digits of the shortest round trip, for
    // decimals of 1 to 17 digits at every scale a table holds and beyond, for doubles of any bits,
    // and for the neighbours of the bounds where short decimals give way to the general search.
    std::mt19937_64 rng(20240611);
    std::vector<double> values = {1e-5, 1e15, 0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 123456789012345.0,
                                  999999999999999.0, 99999999999999.9, 0.000123456789012345, 4.35, 0.07, 1.005};
    for (double edge : {1e-5, 1e15, 1e14, 1.0, 1e-4, 0.1, 1e7}) {
        double down = edge, up = edge;
        for (int k = 0; k < 40; ++k) {
            down = std::nextafter(down, 0.0);
            up = std::nextafter(up, 1e300);
            values.push_back(down);
            values.push_back(up);
        }
    }
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 17);
        uint64_t mantissa = rng() % 100000000000000000ULL;
        uint64_t cap = 1;
        for (int k = 0; k < digits; ++k) cap *= 10;
        mantissa %= cap;
        const int exponent = static_cast<int>(rng() % 50) - 30;
        values.push_back(std::strtod((std::to_string(mantissa) + "e" + std::to_string(exponent)).c_str(), nullptr));
        uint64_t bits = rng();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (double v : values) {
        for (double d : {v, -v}) {
            const std::string text = jr::double_text(d);
            ASSERT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
            char sci[64];
            const char* end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
            ASSERT_EQ(significant_digits(text), significant_digits(std::string_view(sci, end - sci))) << text;
        }
    }
}

// Decimals of every shape a document holds (1 to 20 digits, any places, trailing zeros, an
// exponent or none): read as the double strtod gives, whether their digits fit the exact quick
// reading or not, and written back as the double's own text, whatever places they were read with.
TEST(JsonReader, DecimalsReadAsStrtodAndWrittenAsTheirDouble) {
    std::mt19937_64 rng(20251217);
    std::vector<std::string> texts = {"0.0", "-0.0", "0.000", "1.50", "9007199254740993.0", "9007199254740992.5",
                                      "999999999999999.9", "0.30000000000000004", "1e22", "1e23", "123e-22", "123e-23",
                                      "4503599627370497.5", "0.1e1", "100.000e-2", "1234567890123456789.0",
                                      // at the edges of the digits taken as written
                                      "0.00001", "0.000001", "-0.00005", "0.000012345678901234", "0.0000123456789012345",
                                      "12345678901234.5", "123456789012345.5", "0.123456789012345", "0.1234567890123456",
                                      "999999999999999.9", "99999999999999.9", "-4.89396411092985", "28.7", "100.5"};
    for (int i = 0; i < 100000; ++i) {
        std::string digits;
        const int count = 1 + static_cast<int>(rng() % 20);
        for (int k = 0; k < count; ++k) digits += static_cast<char>('0' + rng() % 10);
        if (rng() % 3 == 0) digits.append(rng() % 4, '0');
        const size_t point = 1 + rng() % digits.size();
        std::string text = digits.substr(0, point);
        text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));  // no leading zeros
        if (point < digits.size() || rng() % 2) text += "." + (point < digits.size() ? digits.substr(point) : "0");
        if (rng() % 4 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
        texts.push_back(rng() % 2 ? "-" + text : text);
    }
    for (const std::string& text : texts) {
        const std::string input = "[" + text + "]";  // outlives the document, as the reader asks
        auto r = jr::parse(input);
        ASSERT_TRUE(r.ok()) << text;
        const jr::Value v = r.document->root().element(0);
        if (v.kind() != jr::Kind::Double) continue;  // an integer
        const double d = std::strtod(text.c_str(), nullptr), read = v.as_double();
        ASSERT_EQ(std::memcmp(&d, &read, sizeof d), 0) << text;  // -0.0 too
        ASSERT_EQ(jr::number_text(v), jr::double_text(d)) << text;
    }
}

TEST(JsonReader, CompactWriting) {
    auto r = jr::parse("{ \"a\" : [ 1 , \"x\\\"\\n\\u0001\xC3\xA9\" , -0.0, 1e2 ] , \"b\" : { } , \"c\" : [ ] ,"
                       " \"d\" : [[[null, true, false]]] }");
    ASSERT_TRUE(r.ok());
    const std::string full = R"({"a":[1,"x\"\n\u0001)" "\xC3\xA9" R"(",-0.0,100.0],"b":{},"c":[],"d":[[[null,true,false]]]})";
    EXPECT_EQ(jr::compact(r.document->root()), full);
    // Writing stops soon after the limit; what was written is a prefix of the whole.
    std::string cut = jr::compact(r.document->root(), 10);
    EXPECT_GT(cut.size(), 10u);
    EXPECT_LT(cut.size(), full.size());
    EXPECT_EQ(full.substr(0, cut.size()), cut);
    // Deep trees are written without recursion, past the writer's fixed stack too.
    std::string deep = std::string(1000, '[') + std::string(1000, ']');
    auto d = jr::parse(deep);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(jr::compact(d.document->root()), deep);
}

// `s` as a JSON string, escaped byte by byte as the writer must.
std::string escaped(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') out += {'\\', ch};
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\b') out += "\\b";
        else if (c == '\f') out += "\\f";
        else if (c < 0x20) out += "\\u00" + std::string{"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 0xF]};
        else out += ch;
    }
    return out + "\"";
}

// A string is written with each byte that takes an escape escaped and every other copied, wherever
// it lies against the writer's sixteen-byte steps, after plain ASCII or after UTF-8 beyond it.
TEST(JsonReader, CompactStringEscapesAtEveryPlace) {
    for (std::string_view fill : {"a"sv, "\xC3\xA9"sv, "\xE2\x80\xA6z"sv}) {
        for (std::string_view special : {"\""sv, "\\"sv, "\n"sv, "\t"sv, "\x01"sv, "\x1F"sv, "\x7F"sv, "\xF0\x9F\x98\x80"sv}) {
            for (size_t at = 0; at <= 40; ++at) {
                std::string s;
                while (s.size() < at) s += fill;
                s += special;
                s += "bc";
                while (s.size() < 48) s += fill;
                const std::string json = escaped(s);
                auto r = jr::parse(json);
                ASSERT_TRUE(r.ok()) << json;
                EXPECT_EQ(jr::compact(r.document->root()), json) << json;
            }
        }
    }
}

// Strings shorter and longer than the writer's 32-byte copies and its 1024-byte room, their escapes
// (two bytes or six) at its edges: one array of them crosses the room at many offsets.
TEST(JsonReader, CompactStringsAcrossTheWritersRoom) {
    std::vector<std::string> strings;
    for (size_t len : {0, 1, 15, 16, 17, 31, 32, 33, 47, 1000, 1017, 1018, 1023, 1024, 1025, 2100}) {
        for (std::string_view fill : {"a"sv, "\xC3\xA9"sv}) {
            for (std::string_view special : {""sv, "\""sv, "\x01"sv, "\n"sv}) {
                // No escape, one at each end, one every few bytes.
                for (size_t every : {size_t{0}, len, size_t{5}, size_t{33}}) {
                    std::string s;
                    while (s.size() < len) {
                        if (!special.empty() && (s.empty() || (every && s.size() % every == 0))) s += special;
                        else s += fill;
                    }
                    if (!special.empty() && every == len) s += special;
                    strings.push_back(s);
                }
            }
        }
    }
    std::string array = "[";
    std::string expected = "[";
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i) array += ",", expected += ",";
        array += escaped(strings[i]);
        // Keys go through the same writing; a key and a number after some strings shift the rest.
        if (i % 3 == 0) {
            array += ",{" + escaped(strings[i]) + ":12345}";
            expected += escaped(strings[i]) + ",{" + escaped(strings[i]) + ":12345}";
        } else {
            expected += escaped(strings[i]);
        }
    }
    array += "]";
    expected += "]";
    auto r = jr::parse(array);
    ASSERT_TRUE(r.ok()) << r.error.description();
    EXPECT_EQ(jr::compact(r.document->root()), expected);
    // A lone string, written without a container around it.
    auto one = jr::parse(escaped(strings.back()));
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(jr::compact(one.document->root()), escaped(strings.back()));
}

// Writing with a limit gives a prefix of the whole text that passes the limit, whatever value the
// limit falls in; inside a long string it stops a byte past the limit, not at the string's end.
TEST(JsonReader, CompactWritingStopsInsideStrings) {
    const std::string plain(1500, 'p');
    std::string sparse;
    while (sparse.size() < 1500) sparse += sparse.size() % 50 == 0 ? "\"" : "\xC3\xA9";
    const std::string text = "[\"short\", \"" + plain + "\", {\"k\\\"\\u0001\": \"" + escaped(sparse).substr(1) +
                             ", \"" + plain + "\": [-1.5, 12345, null]}, true]";
    auto r = jr::parse(text);
    ASSERT_TRUE(r.ok()) << r.error.description();
    const jr::Value root = r.document->root();
    const std::string full = jr::compact(root);
    const size_t plain_at = full.find(plain);
    ASSERT_NE(plain_at, std::string::npos);
    for (size_t limit = 0; limit <= full.size(); ++limit) {
        const std::string cut = jr::compact(root, limit);
        ASSERT_EQ(full.substr(0, cut.size()), cut) << limit;
        if (limit == full.size()) {
            EXPECT_EQ(cut, full);
            break;
        }
        EXPECT_GT(cut.size(), limit);
        EXPECT_LE(cut.size(), limit + 64) << limit;
        if (limit >= plain_at && limit < plain_at + plain.size()) {
            EXPECT_EQ(cut.size(), limit + 1) << limit;
        }
    }
}

TEST(JsonReader, LookupByKeyAndPointer) {
    auto r = jr::parse(R"({"cells": [{"source": ["a", "b"]}, 2], "a/b": {"m~n": 7}, "": 1})");
    ASSERT_TRUE(r.ok());
    jr::Value root = r.document->root();
    struct Case {
        std::string_view pointer;
        std::string found;  // compact text, or "missing"
    };
    const std::vector<Case> cases = {
        {"", jr::compact(root)},
        {"/cells/0/source/1", "\"b\""},
        {"/cells/1", "2"},
        {"/cells/2", "missing"},
        {"/cells/01", "missing"},
        {"/cells/-", "missing"},
        {"/a~1b/m~0n", "7"},
        {"/", "1"},
        {"/cells/0/source/0/x", "missing"},
        {"cells", "missing"},
    };
    for (const auto& c : cases) {
        auto v = root.at_pointer(c.pointer);
        EXPECT_EQ(v ? jr::compact(*v) : "missing", c.found) << c.pointer;
    }
    EXPECT_TRUE(root.find("cells").has_value());
    EXPECT_FALSE(root.find("nope").has_value());
    EXPECT_FALSE(root.element(0).is_object());  // wrong kind: a neutral value
    EXPECT_EQ(root.find("cells")->element(1).as_unsigned(), 2u);
}

TEST(JsonReader, ElementsOfARootArrayOneAtATime) {
    // Elements big enough to need fresh arena blocks, with escaped strings, alternate with small
    // ones, so blocks are dropped and reused between elements.
    std::string text = "[";
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        std::string element;
        if (i % 3 == 0) {
            element = "[";
            for (int k = 0; k < 300 * (i + 1); ++k) element += (k ? ",\"e\\n" : "\"e\\n") + std::to_string(k) + "\"";
            element += "]";
        } else {
            element = "{\"i\":" + std::to_string(i) + ",\"s\":\"t\\u00e9\"}";
        }
        text += (i ? "," : "") + element;
        auto one = jr::parse(element);
        ASSERT_TRUE(one.ok()) << element;
        expected.push_back(jr::compact(one.document->root()));
    }
    text += "]";
    std::vector<std::string> got;
    auto r = jr::parse_elements(text, [&](jr::Value v) { got.push_back(jr::compact(v)); });
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.document->root().is_array());
    EXPECT_TRUE(r.document->root().empty());
    EXPECT_EQ(got, expected);

    // Other roots are read whole; an error after some elements is still the error.
    size_t calls = 0;
    auto obj = jr::parse_elements(R"({"a": [1, 2]})", [&](jr::Value) { ++calls; });
    ASSERT_TRUE(obj.ok());
    EXPECT_EQ(jr::compact(obj.document->root()), R"({"a":[1,2]})");
    EXPECT_EQ(calls, 0u);
    auto bad = jr::parse_elements("[1, [2], x]", [&](jr::Value) { ++calls; });
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error.description(), "expected value at line 1 column 10");
    EXPECT_EQ(calls, 2u);
}

// A document whose decoded strings and nodes each outgrow the arena's doubling blocks (several
// megabytes of a notebook's escaped lines) reads back whole, parsed at once and element by element,
// where each element reuses the blocks the one before it left, the large ones among them.
TEST(JsonReader, LargeDocumentPastTheDoublingBlocks) {
    constexpr size_t CELLS = 3, LINES = 120000;
    auto line = [](size_t c, size_t i) { return "cell " + std::to_string(c) + " line " + std::to_string(i); };
    std::string text = "[";
    for (size_t c = 0; c < CELLS; ++c) {
        text += c ? ",{\"source\":[" : "{\"source\":[";
        for (size_t i = 0; i < LINES; ++i) text += (i ? ",\"" : "\"") + line(c, i) + "\\n\"";
        text += "],\"n\":" + std::to_string(c) + "}";
    }
    text += "]";
    auto check = [&](jr::Value cell, size_t c) {
        ASSERT_EQ(cell.find("n").value_or(jr::Value()).as_unsigned(), c);
        const jr::Value source = cell.find("source").value_or(jr::Value());
        ASSERT_EQ(source.size(), LINES);
        for (size_t i = 0; i < LINES; ++i)
            ASSERT_EQ(source.element(i).as_string(), line(c, i) + "\n") << c << " " << i;
    };
    auto whole = jr::parse(text);
    ASSERT_TRUE(whole.ok()) << whole.error.description();
    for (size_t c = 0; c < CELLS; ++c) check(whole.document->root().element(c), c);
    size_t seen = 0;
    auto streamed = jr::parse_elements(text, [&](jr::Value cell) { check(cell, seen++); });
    ASSERT_TRUE(streamed.ok()) << streamed.error.description();
    EXPECT_EQ(seen, CELLS);
}

TEST(JsonReader, ReaderReusedAcrossTextsReadsEachLikeParse) {
    std::string big = "{";
    for (int i = 0; i < 2000; ++i) big += (i ? ",\"k" : "\"k") + std::to_string(i % 1500) + "\":\"v\\n" + std::to_string(i) + "\"";
    big += "}";
    const std::vector<std::string> texts = {
        big, R"({"a": 1})", "[1, 2", R"(["x\u00e9", {"b": [true, null]}])", "  42 ", big, "{\"a\" 1}", "[]", "\"s\"",
    };
    jr::Reader reader;
    for (const auto& text : texts) {
        auto expected = jr::parse(text);
        auto got = reader.read(text);
        ASSERT_EQ(got.has_value(), expected.ok()) << text.substr(0, 40);
        if (got) EXPECT_EQ(jr::compact(*got), jr::compact(expected.document->root())) << text.substr(0, 40);
        else EXPECT_EQ(reader.error().description(), expected.error.description()) << text;
    }
}

TEST(JsonReader, DroppedDocumentsLeaveLiveOnesAndLaterParsesIntact) {
    // A dropped document's storage is kept for the next parse on the thread: neither a document
    // still alive nor a later tree may see another's nodes or decoded strings.
    std::string big = "[";
    for (int i = 0; i < 3000; ++i) big += (i ? ",{\"k\":\"v\\n" : "{\"k\":\"v\\n") + std::to_string(i) + "\",\"n\":[" + std::to_string(i) + "]}";
    big += "]";
    const std::vector<std::string> texts = {big, R"({"a": [1, "x\ty"], "b": {}})", "[1, 2", "\"s\\u00e9\"", big, "[]"};
    std::vector<jr::ParseResult> kept;
    std::vector<std::string> expected;
    for (const auto& text : texts) {
        kept.push_back(jr::parse(text));
        expected.push_back(kept.back().ok() ? jr::compact(kept.back().document->root()) : "error");
    }
    std::optional<jr::Document> held;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            auto r = jr::parse(texts[i]);
            EXPECT_EQ(r.ok() ? jr::compact(r.document->root()) : "error", expected[i]) << round << " " << i;
            if (r.ok()) held = std::move(r.document);  // assigned over the one held before
        }
    }
    EXPECT_EQ(jr::compact(held->root()), "[]");
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string again = kept[i].ok() ? jr::compact(kept[i].document->root()) : "error";
        EXPECT_EQ(again, expected[i]) << i;
    }
}

// The values of a tree, keys counted, as value_count_bound must cover them.
size_t values_in(jr::Value v) {
    size_t n = 1;
    for (size_t i = 0; i < v.size(); ++i) n += v.is_object() ? 1 + values_in(v.value(i)) : values_in(v.element(i));
    return n;
}

TEST(JsonReader, ValueCountBoundCoversTheTreeAndNoMore) {
    // Trees of every shape, large ones among small ones so that a parse reuses the blocks of the
    // one before: the bound covers each tree and counts no block of an earlier one.
    std::string wide = "{";
    for (int i = 0; i < 5000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[" + std::to_string(i) + ",{\"a\":null}]";
    wide += "}";
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "[{\"x\":";
    deep += "1";
    for (int i = 0; i < 200; ++i) deep += "}]";
    const std::vector<std::string> texts = {"1", "[]", "{}", R"({"a": [1, {"b": "c"}], "d": {}})", wide, "[1, 2, 3]",
                                            deep, wide, R"(["x", ["y", ["z"]]])"};
    for (const std::string& text : texts) {
        auto r = jr::parse(text);
        ASSERT_TRUE(r.ok()) << text.substr(0, 40);
        const size_t count = values_in(r.document->root());
        EXPECT_GE(r.document->value_count_bound(), count) << text.substr(0, 40);
        EXPECT_LE(r.document->value_count_bound(), count + 4096) << text.substr(0, 40);
    }
}

TEST(JsonReader, OwnedTextOutlivesItsSource) {
    std::optional<jr::Document> doc;
    {
        std::string text = R"({"short": "s", "long": ")" + std::string(100, 'x') + R"("})";
        auto r = jr::parse_owned(std::move(text));
        ASSERT_TRUE(r.ok());
        doc = std::move(r.document);
    }
    std::vector<char> scribble(4096, '#');  // reuse freed memory, should anything still point there
    EXPECT_EQ(doc->root().find("short")->as_string(), "s");
    EXPECT_EQ(doc->root().find("long")->as_string(), std::string(100, 'x'));
}

}  // namespace
