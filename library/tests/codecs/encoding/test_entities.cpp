// resolve_entity, append_named_entity and decode_attr_value, with the full HTML named table.
#include "codecs/encoding/entities.h"

#include <gtest/gtest.h>

#include <string>

namespace brevora::encoding {
namespace {

using namespace std::string_literals;

struct EntityCase {
    std::string name;
    std::string out;
};

const EntityCase RESOLVE[] = {
    {"amp", "&"},
    {"AMP", "&"},  // the HTML table has both spellings
    {"lt", "<"},
    {"LT", "<"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\xC2\xA0"},
    {"shy", "\xC2\xAD"},
    {"minus", "\xE2\x88\x92"},
    {"Dagger", "\xE2\x80\xA1"},
    {"dagger", "\xE2\x80\xA0"},
    {"Eacute", "\xC3\x89"},
    {"eacute", "\xC3\xA9"},
    {"EAcute", "&EAcute;"},
    {"NewLine", "\n"},
    {"Tab", "\t"},
    {"fjlig", "fj"},
    {"acE", "\xE2\x88\xBE\xCC\xB3"},          // two code points: U+223E U+0333
    {"NotEqualTilde", "\xE2\x89\x82\xCC\xB8"},  // U+2242 U+0338
    {"bne", "=\xE2\x83\xA5"},                  // U+003D U+20E5
    {"AElig", "\xC3\x86"},                     // first in the table
    {"zwnj", "\xE2\x80\x8C"},                  // last in the table
    {"foo", "&foo;"},
    {"amp;", "&amp;;"},
    {"am", "&am;"},
    {"ampx", "&ampx;"},
    {"", "&;"},
    // Numeric references.
    {"#x41", "A"},
    {"#X41", "A"},
    {"#65", "A"},
    {"#+65", "A"},
    {"#x+41", "A"},
    {"#0065", "A"},
    {"#0", "\0"s},
    {"#x10FFFF", "\xF4\x8F\xBF\xBF"},
    {"#xe9", "\xC3\xA9"},
    {"#128512", "\xF0\x9F\x98\x80"},
    {"#-65", "&#-65;"},
    {"#xD800", "&#xD800;"},
    {"#xDFFF", "&#xDFFF;"},
    {"#1114112", "&#1114112;"},
    {"#x110000", "&#x110000;"},
    {"#4294967295", "&#4294967295;"},
    {"#4294967296", "&#4294967296;"},  // above u32: fails to parse
    {"#xFFFFFFFF", "&#xFFFFFFFF;"},
    {"#x100000041", "&#x100000041;"},
    {"#x", "&#x;"},
    {"#X", "&#X;"},
    {"#", "&#;"},
    {"#+", "&#+;"},
    {"#++65", "&#++65;"},
    {"#-", "&#-;"},
    {"#65a", "&#65a;"},
    {"#x4G", "&#x4G;"},
    {"# 65", "&# 65;"},
    {"#amp", "&#amp;"},
    {"#xx41", "&#xx41;"},
};

TEST(ResolveEntity, Cases) {
    for (const auto& c : RESOLVE) EXPECT_EQ(resolve_entity(c.name), c.out) << c.name;
}

TEST(AppendNamedEntity, AppendsOrReportsUnknown) {
    std::string out = "x";
    EXPECT_TRUE(append_named_entity("eacute", out));
    EXPECT_EQ(out, "x\xC3\xA9");
    EXPECT_FALSE(append_named_entity("nosuchname", out));
    EXPECT_FALSE(append_named_entity("", out));
    EXPECT_FALSE(append_named_entity("#65", out));  // numeric references are not names
    EXPECT_EQ(out, "x\xC3\xA9");
}

struct AttrCase {
    std::string raw;
    std::string out;
};

const AttrCase ATTR[] = {
    {"", ""},
    {"plain", "plain"},
    {"fish &amp; chips", "fish & chips"},
    {"AT&T rocks", "AT&T rocks"},      // letters without ";"
    {"a &amp b", "a &amp b"},
    {"&;", "&;"},
    {"&#x41;&lt;", "A<"},
    {"&foo;", "&foo;"},                // not in the table: as written
    {"&AMP;&Eacute;", "&\xC3\x89"},
    {"&acE;", "\xE2\x88\xBE\xCC\xB3"},
    {"&#xD800;", "&#xD800;"},
    {"&&amp;", "&&"},
    {"&&&", "&&&"},
    {"&", "&"},
    {"x&", "x&"},
    {"&amp", "&amp"},
    {"&am-p;", "&am-p;"},              // "-" ends the run, no ";" after "am"
    {"&#;", "&#;"},                    // resolve_entity("#") writes it back
    {"&#65;&#66;", "AB"},
    {"&amp;amp;", "&amp;"},            // resolved once, not again
    {"&\xC3\xA9;", "&\xC3\xA9;"},      // the run is ASCII only
    {"caf\xE9", "caf\xEF\xBF\xBD"},    // an invalid byte becomes U+FFFD
    {"\xFF&amp;", "\xEF\xBF\xBD&"},
    {"a\0b&lt;"s, "a\0b<"s},
};

TEST(DecodeAttrValue, Cases) {
    for (const auto& c : ATTR) EXPECT_EQ(decode_attr_value(c.raw), c.out) << testing::PrintToString(c.raw);
}

}  // namespace
}  // namespace brevora::encoding
