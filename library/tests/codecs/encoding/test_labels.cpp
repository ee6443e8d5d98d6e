// The WHATWG label table and its lookup.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "codecs/encoding/encoding.h"
#include "codecs/encoding/encoding_internal.h"

namespace brevora::encoding {
namespace {

struct LabelCase {
    const char* label;
    const char* encoding;  // nullptr: no encoding
};

const LabelCase LABEL_CASES[] = {
    {"utf-8", "UTF-8"},
    {"UTF8", "UTF-8"},
    {"  \t\n\f\rUtF-8 \r\n", "UTF-8"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"latin1", "windows-1252"},
    {"ISO-8859-1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"ascii", "windows-1252"},
    {"iso-8859-9", "windows-1254"},
    {"tis-620", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"gb2312", "GBK"},
    {"GB18030", "gb18030"},
    {"big5-hkscs", "Big5"},
    {"x-sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"visual", "ISO-8859-8"},
    {"koi8-ru", "KOI8-U"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"utf-16", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"x-user-defined", "x-user-defined"},
    {"iso-8859-16", "ISO-8859-16"},
    // "replacement" and the labels that select it are no encoding for our callers.
    {"replacement", nullptr},
    {"iso-2022-kr", nullptr},
    {"hz-gb-2312", nullptr},
    {"iso-2022-cn-ext", nullptr},
    // Unknown labels and near misses.
    {"", nullptr},
    {"   ", nullptr},
    {"utf-7", nullptr},
    {"utf-32", nullptr},
    {"latin-1", nullptr},
    {"utf\v8", nullptr},          // vertical tab is not ASCII white space
    {"\xC2\xA0utf-8", nullptr},   // nor is U+00A0
    {"u t f-8", nullptr},
    {"cseucpkdfmtjapanesex", nullptr},
    {"averyveryveryveryverylonglabelthatisnotthere", nullptr},
};

TEST(Labels, Lookup) {
    for (const auto& c : LABEL_CASES) {
        auto got = for_label(c.label);
        if (c.encoding == nullptr) {
            EXPECT_FALSE(got.has_value()) << '"' << c.label << "\" gave " << (got ? got->name : "");
        } else {
            ASSERT_TRUE(got.has_value()) << c.label;
            EXPECT_EQ(got->name, c.encoding) << c.label;
        }
    }
}

TEST(Labels, EveryLabelFindsItselfAndEveryEncodingDecodes) {
    EXPECT_EQ(label_count(), 228u);  // the Encoding Standard's full list
    for (size_t i = 0; i < label_count(); ++i) {
        auto [label, name] = label_at(i);
        auto got = for_label(label);
        if (name == "replacement") {
            EXPECT_FALSE(got.has_value()) << label;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << label;
        EXPECT_EQ(got->name, name);
        std::string upper(label);
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(for_label(upper).has_value()) << upper;
        // Every target has a decoder: ASCII comes through unchanged (UTF-16 aside).
        if (name != "UTF-16LE" && name != "UTF-16BE") {
            EXPECT_EQ(decode("plain ascii 0123", *got), "plain ascii 0123") << name;
        }
    }
}

}  // namespace
}  // namespace brevora::encoding
