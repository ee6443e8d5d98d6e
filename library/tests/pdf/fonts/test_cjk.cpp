// CJK code maps (predefined CMaps and the collections' CID-to-Unicode tables) and the text of an
// embedded TrueType program's glyphs.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "formats/pdf/fonts/cjk.h"
#include "formats/pdf/fonts/cjk_tables.h"
#include "formats/pdf/fonts/truetype.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

std::vector<std::pair<uint32_t, int>> codes_of(const cjk::CMap& m, std::string_view bytes) {
    std::vector<std::pair<uint32_t, int>> out;
    for (size_t i = 0; i < bytes.size();) {
        cjk::Code c = m.next(bytes, i);
        out.emplace_back(c.value, c.length);
        i += c.length;
    }
    return out;
}

TEST(PdfCjkCodeMaps, SplitsStringsByTheCodespace) {
    struct Case {
        const char* cmap;
        std::string bytes;
        std::vector<std::pair<uint32_t, int>> codes;
    } cases[] = {
        // Shift-JIS: one-byte ASCII and a space beside two-byte kanji; a lead byte cut off at the
        // end and a byte outside every range are codes of one byte.
        {"90ms-RKSJ-H", "A\x88\x9f \x88", {{0x41, 1}, {0x889F, 2}, {0x20, 1}, {0x88, 1}}},
        {"90ms-RKSJ-H", "\xfd", {{0xFD, 1}}},
        {"GBK2K-H", "\x81\x30\x81\x30\xb0\xa1", {{0x81308130, 4}, {0xB0A1, 2}}},
        {"Identity-H", std::string("\x00\x41\x42", 3), {{0x0041, 2}, {0x42, 1}}},
        // UTF-16: a surrogate pair is one four-byte code; a lone high surrogate stays two bytes.
        {"UniJIS-UTF16-H", std::string("\xd8\x3d\xde\x00\x00\x41\xd8\x3d\x00\x41", 10),
         {{0xD83DDE00, 4}, {0x41, 2}, {0xD83D, 2}, {0x41, 2}}},
        {"UniGB-UCS2-H", std::string("\xd8\x3d\xde\x00", 4), {{0xD83D, 2}, {0xDE00, 2}}},
    };
    for (const Case& c : cases) {
        auto m = cjk::predefined(c.cmap);
        ASSERT_TRUE(m) << c.cmap;
        EXPECT_EQ(codes_of(*m, c.bytes), c.codes) << c.cmap;
    }
}

TEST(PdfCjkCodeMaps, ByteEncodingsReadThroughTheCollections) {
    struct Case {
        const char* cmap;
        std::string bytes, text;
    } cases[] = {
        // The half-width space reads as the en space U+2002 in the collection.
        {"90ms-RKSJ-H", "\x8a\xbf\x8e\x9a\x20\x41\x42\x43", "漢字\u2002ABC"},
        {"90ms-RKSJ-V", "\x8a\xbf\x8e\x9a\x20\x41\x42\x43", "漢字\u2002ABC"},  // vertical: the same text
        {"EUC-H", "\xb4\xc1\xbb\xfa\xa4\xab\xa4\xca", "漢字かな"},
        {"H", "\x34\x41\x3b\x7a", "漢字"},
        {"GBK-EUC-H", "\xbc\xf2\xcc\xe5\xd6\xd0\xce\xc4", "简体中文"},
        {"GB-EUC-H", "\xd6\xd0\xce\xc4", "中文"},
        {"ETen-B5-H", "\xc1\x63\xc5\xe9\xa4\xa4\xa4\xe5", "繁體中文"},
        {"KSC-EUC-H", "\xc7\xd1\xb1\xb9\xbe\xee", "한국어"},
        {"KSCms-UHC-H", "\x8c\x63\xb9\xe6\xb0\xa2\xc7\xcf", "똠방각하"},  // beyond EUC-KR
    };
    for (const Case& c : cases) {
        auto m = cjk::predefined(c.cmap);
        ASSERT_TRUE(m) << c.cmap;
        std::string text;
        for (size_t i = 0; i < c.bytes.size();) {
            cjk::Code code = m->next(c.bytes, i);
            i += code.length;
            text += cjk::cid_text(m->collection, m->cid(code));
        }
        EXPECT_EQ(text, c.text) << c.cmap;
    }
}

TEST(PdfCjkCodeMaps, NamesAndUnicodeCodes) {
    for (const char* name : {"Identity-H", "Identity-V"})
        EXPECT_EQ(cjk::predefined(name)->kind, cjk::CMap::Kind::Identity) << name;
    for (const char* name : {"UniJIS-UCS2-H", "UniJIS-UCS2-HW-V", "UniKS-UCS2-V"})
        EXPECT_EQ(cjk::predefined(name)->kind, cjk::CMap::Kind::Ucs2) << name;
    EXPECT_EQ(cjk::predefined("UniCNS-UTF16-V")->collection, cjk::collection_of("CNS1"));
    for (const char* name : {"", "H-", "-H", "Foo-H", "UniJIS-UTF8-H", "Uni-UCS2-H", "Identity", "RKSJ"})
        EXPECT_FALSE(cjk::predefined(name)) << name;
    auto utf16 = *cjk::predefined("UniJIS-UTF16-H");
    EXPECT_EQ(utf16.unicode({0xD83DDE00, 4}), "\U0001F600");
    EXPECT_EQ(utf16.unicode({0x65E5, 2}), "日");
    EXPECT_EQ(utf16.unicode({0xD83D, 2}), "");  // a lone surrogate shows nothing
    EXPECT_EQ(utf16.unicode({0x41, 1}), "");    // the odd byte at a string's end
    // Their CIDs, for the widths: the least of the collection for the character.
    EXPECT_EQ(utf16.cid({0x41, 2}), 34u);
    EXPECT_EQ(utf16.cid({0x20, 2}), 1u);
    EXPECT_EQ(utf16.cid({0xD83D, 2}), 0u);
    EXPECT_EQ(utf16.cid({0xE000, 2}), 0u);  // a private-use character the collection lacks
    // Collections: CID 1 is the space in each; a CID beyond a table or a collection not known
    // gives nothing.
    for (const char* ordering : {"Japan1", "GB1", "CNS1", "Korea1"})
        EXPECT_EQ(cjk::cid_text(cjk::collection_of(ordering), 1), " ") << ordering;
    EXPECT_EQ(cjk::collection_of("Identity"), -1);
    for (uint32_t cid : {0u, 65535u, 65536u, 0xFFFFFFFFu}) EXPECT_EQ(cjk::cid_text(0, cid), "") << cid;
    EXPECT_EQ(cjk::cid_text(-1, 34), "");
    EXPECT_EQ(cjk::cid_text(4, 34), "");
}

TEST(PdfCjkCodeMaps, EveryCodeOfEveryTableIsReadWithinIt) {
    // Every one- and two-byte code through every predefined table and its collection; each CID
    // of each collection. What they give is not checked here: only that every read stays inside.
    size_t shown = 0;
    for (size_t t = 0; t < cjk_tables::CMAPS.size(); ++t) {
        auto m = cjk::predefined(cjk_tables::CMAPS[t].name);
        ASSERT_TRUE(m) << cjk_tables::CMAPS[t].name;
        for (uint32_t v = 0; v <= 0xFFFF; ++v) {
            std::string two{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
            cjk::Code c = m->next(two, 0);
            shown += !cjk::cid_text(m->collection, m->cid(c)).empty();
            shown += !cjk::cid_text(m->collection, m->cid({v & 0xFF, 1})).empty();
        }
    }
    EXPECT_GT(shown, 100000u);
    for (int8_t coll = 0; coll < 4; ++coll)
        for (uint32_t cid = 0; cid <= 0x10000; ++cid) cjk::cid_text(coll, cid);
}

// A TrueType program of the given tables (tag, bytes), with its table directory.
std::string sfnt(const std::vector<std::pair<std::string, std::string>>& tables) {
    auto be = [](uint32_t v, int n) {
        std::string s;
        for (int k = n - 1; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
        return s;
    };
    std::string head = be(0x00010000, 4) + be(static_cast<uint32_t>(tables.size()), 2) + std::string(6, '\0');
    std::string body;
    size_t at = 12 + 16 * tables.size();
    for (const auto& [tag, data] : tables) {
        head += tag + be(0, 4) + be(static_cast<uint32_t>(at + body.size()), 4) + be(static_cast<uint32_t>(data.size()), 4);
        body += data;
    }
    return head + body;
}

std::string u16(std::initializer_list<uint32_t> values) {
    std::string s;
    for (uint32_t v : values) s += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    return s;
}

TEST(PdfTrueType, GlyphTextsFromTheCharacterMapAndTheGlyphNames) {
    // cmap: a format 4 (3,1) subtable: A..C on glyphs 1..3 by delta, U+00A0 on glyph 4 (also the
    // space's) through the glyph array, and the closing segment.
    std::string format4 = u16({4, 0, 0, 6, 0, 0, 0}) + u16({0x43, 0xA0, 0xFFFF}) + u16({0}) +
                          u16({0x41, 0x20, 0xFFFF}) + u16({0xFFC0, 0, 1}) + u16({0, 4, 0}) + u16({4}) +
                          std::string(2 * 127, '\0') + u16({4});
    std::string cmap = u16({0, 1, 3, 1, 0, 12}) + format4;
    // post, version 2: glyph 5 "Aring" (a standard Macintosh name), glyph 6 "uni65E5" (its own),
    // glyph 1 "B" (the cmap says A and wins).
    std::string post = u16({2, 0}) + std::string(28, '\0') + u16({7, 0, 37, 0, 0, 0, 99, 258}) + "\x07uni65E5";
    std::string program = sfnt({{"cmap", cmap}, {"post", post}});
    auto texts = truetype::glyph_texts(program);
    std::map<uint16_t, std::string> got(texts.begin(), texts.end());
    std::map<uint16_t, std::string> want{{1, "A"}, {2, "B"}, {3, "C"}, {4, " "}, {5, "\u00C5"}, {6, "日"}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(truetype::glyph_texts("OTTO").empty());
    // Cut short or with any byte changed, the program is read within its bytes.
    testing::read_damaged(program, [](const std::string& d) { truetype::glyph_texts(d); });
}

// A format 4 subtable of segments (first code, last code, glyph of the first), glyphs by delta.
std::string format4(std::vector<std::array<uint32_t, 3>> segs) {
    segs.push_back({0xFFFF, 0xFFFF, 1});
    const auto n = static_cast<uint32_t>(segs.size());
    std::string ends, starts, deltas, offsets;
    for (const auto& [lo, hi, glyph] : segs) {
        ends += u16({hi});
        starts += u16({lo});
        deltas += u16({(glyph - lo) & 0xFFFF});
        offsets += u16({0});
    }
    return u16({4, 0, 0, 2 * n, 0, 0, 0}) + ends + u16({0}) + starts + deltas + offsets;
}

// A cmap table of the given subtables (platform, encoding, bytes).
std::string cmap_of(const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& subtables) {
    std::string head = u16({0, static_cast<uint32_t>(subtables.size())}), body;
    for (const auto& [platform, encoding, data] : subtables) {
        const auto at = static_cast<uint32_t>(4 + 8 * subtables.size() + body.size());
        head += u16({platform, encoding, at >> 16, at & 0xFFFF});
        body += data;
    }
    return head + body;
}

TEST(PdfTrueType, SymbolicCodesReadThroughTheProgramsOwnSubtables) {
    // post, version 2: glyph 1 "Aring", the others without a name.
    std::string post = u16({2, 0}) + std::string(28, '\0') + u16({4, 0, 99, 0, 0});
    // (3,0): F041 on glyph 1 (named), F042 on glyph 2 and 80 (no area) on glyph 3, both unnamed:
    // the Windows code page says what they are.
    std::string symbol = sfnt({{"cmap", cmap_of({{3, 0, format4({{0xF041, 0xF042, 1}, {0x80, 0x80, 3}})}})},
                               {"post", post}});
    // (1,0) format 0: Mac Roman code 8A (a-umlaut) on glyph 2; (3,1) alone: the code is the character.
    std::string format0 = u16({0, 262, 0}) + std::string(256, '\0');
    format0[6 + 0x8A] = 2;
    std::string mac = sfnt({{"cmap", cmap_of({{1, 0, format0}})}});
    std::string unicode = sfnt({{"cmap", cmap_of({{3, 1, format4({{0xE4, 0xE4, 2}})}})}});
    // A symbol subtable beside a Mac one of the same codes (as Ghostscript writes them), no names:
    // the Mac subtable does not name the glyph.
    std::string format0_fc = u16({0, 262, 0}) + std::string(256, '\0');
    format0_fc[6 + 0xFC] = 2;
    std::string both = sfnt({{"cmap", cmap_of({{1, 0, format0_fc}, {3, 0, format4({{0xF0FC, 0xF0FC, 2}})}})}});
    struct Case {
        const std::string* program;
        std::vector<std::pair<uint8_t, char32_t>> chars;
    } cases[] = {
        {&symbol, {{0x41, U'\u00C5'}, {0x42, U'B'}, {0x80, U'\u20AC'}, {0x43, 0}}},
        {&mac, {{0x8A, U'\u00E4'}, {0xE4, 0}}},
        {&unicode, {{0xE4, U'\u00E4'}, {0x8A, 0}}},
        {&both, {{0xFC, U'\u00FC'}}},
    };
    for (const Case& c : cases) {
        auto enc = truetype::symbolic_encoding(*c.program);
        ASSERT_TRUE(enc);
        for (auto [code, ch] : c.chars) EXPECT_EQ((*enc)[code], ch) << int{code};
    }
    // Only the subtables a symbolic font is read through count.
    EXPECT_FALSE(truetype::symbolic_encoding(sfnt({{"cmap", cmap_of({{0, 3, format4({{0x41, 0x41, 1}})}})}})));
    EXPECT_FALSE(truetype::symbolic_encoding("OTTO"));
    testing::read_damaged(symbol, [](const std::string& d) { truetype::symbolic_encoding(d); });
}

TEST(PdfCjkCodeMaps, EmbeddedEncodingCMaps) {
    auto embedded = [](std::string_view data) {
        cjk::CMap m;
        m.kind = cjk::CMap::Kind::Embedded;
        m.embedded = std::make_shared<const cmap::CidMap>(cmap::parse_cid_map(data));
        return m;
    };
    // A codespace of one-byte and two-byte codes; later entries override earlier ones.
    cjk::CMap mixed = embedded(
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X-1 def /WMode 1 def\n"
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
        "2 begincidrange <20> <7E> 1 <8140> <817E> 633 endcidrange\n"
        "1 begincidchar <41> 500 endcidchar endcmap");
    EXPECT_TRUE(mixed.embedded->vertical);
    EXPECT_FALSE(mixed.embedded->one_byte());
    EXPECT_EQ(codes_of(mixed, "A\x81\x41\xA0\x81"),
              (std::vector<std::pair<uint32_t, int>>{{0x41, 1}, {0x8141, 2}, {0xA0, 1}, {0x81, 1}}));
    struct Lookup {
        uint32_t code;
        uint8_t length;
        uint32_t cid;
    } lookups[] = {{0x20, 1, 1}, {0x42, 1, 35}, {0x41, 1, 500}, {0x8141, 2, 634}, {0x8180, 2, 0}, {0xA0, 1, 0}};
    for (const Lookup& l : lookups) EXPECT_EQ(mixed.cid({l.code, l.length}), l.cid) << std::hex << l.code;
    // Malformed entries: a range running backwards, codes of unequal or three bytes, a CID past
    // 65535 (which ends its section), a name standing for a number.
    cjk::CMap odd = embedded(
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "4 begincidrange <30> <20> 5 <40> <0041> 7 <000041> <000042> 9 <50> <51> 70000 <60> <60> 3 endcidrange\n"
        "2 begincidchar <61> /x <62> 4 endcidchar /Identity-H usecmap");
    EXPECT_TRUE(odd.embedded->one_byte());
    EXPECT_EQ(odd.embedded->base, "Identity-H");
    for (uint32_t code : {0x20, 0x30, 0x40, 0x41, 0x50, 0x60, 0x61, 0x62}) EXPECT_EQ(odd.cid({code, 1}), 0u) << code;
    // A range over every two-byte code is bounded by the table.
    cjk::CMap wide = embedded("1 begincidrange <0000> <FFFF> 0 endcidrange");
    EXPECT_EQ(wide.cid({0xFFFF, 2}), 0xFFFFu);
    testing::read_damaged("1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <20> <7E> 1 endcidrange",
                          [](const std::string& d) { cmap::parse_cid_map(d); });
}

}  // namespace
}  // namespace brevora::pdf
