// Font dictionaries read into Fonts: encodings, Differences, widths, styles, composite fonts.
#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/pdf/page/document.h"
#include "formats/pdf/fonts/font.h"
#include "formats/pdf/pdf.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

Font font(const std::string& dict) { return Font::from_dict(parse_object(dict)); }

std::string text_of(const Font& f, std::string_view bytes) {
    std::string out;
    for (const Decoded& d : f.decode(bytes)) out += d.text.empty() ? "_" : d.text;
    return out;
}

TEST(PdfFonts, SimpleEncodings) {
    struct Case {
        std::string dict, bytes, text;
    } cases[] = {
        {"<< /Subtype /Type1 /BaseFont /Helvetica >>", "A'`\xAE", "A\u2019\u2018fi"},  // StandardEncoding
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "\x80\x81", "\u20ac\u2022"},
        {"<< /Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A66 /g70] >> >>", "ABC",
         "__C"},
        {"<< /Subtype /Type1 /Encoding << /Differences [65 /a65] >> >>", "A", "A"},
        // Symbolic TrueType without its program: the system's font would read the Windows code
        // page, unless it draws pictures; a symbolic Type 1 font without its program reads nothing.
        {"<< /Subtype /TrueType /FontDescriptor << /Flags 4 >> >>", "A\xE4\x80", "Aä€"},
        {"<< /Subtype /TrueType /BaseFont /Wingdings-Regular /FontDescriptor << /Flags 4 >> >>", "AB", "__"},
        {"<< /Subtype /Type1 /FontDescriptor << /Flags 4 >> >>", "AB", "__"},
        {"<< /Subtype /Type1 /BaseFont /ABCDEF+Symbol >>", "a", "\u03b1"},
        {"<< /Subtype /Type1 /BaseFont /ABCDEF+symbol >>", "a", "a"},
        {"<< /Subtype /Type1 /Encoding << /Differences [1.9 /B -5 /C] >> >>", std::string("\x01\x00", 2), "BC"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(font(c.dict), c.bytes), c.text) << c.dict;
}

TEST(PdfFonts, SimpleWidths) {
    Font helv = font("<< /Subtype /Type1 /BaseFont /Helvetica >>");
    EXPECT_FLOAT_EQ(helv.decode("A")[0].width, 0.667f);
    EXPECT_FLOAT_EQ(helv.decode(" ")[0].width, 0.278f);
    EXPECT_TRUE(helv.decode(" ")[0].is_space);
    EXPECT_FLOAT_EQ(helv.decode("\x01")[0].width, 0.5f);  // no character there: the default
    std::string many = "<< /Subtype /TrueType /FirstChar 0 /Widths [";
    for (int i = 0; i < 300; ++i) many += "500 ";
    many += "] /FontDescriptor << /MissingWidth 250 >> >>";
    Font w = font(many);
    EXPECT_EQ(w.widths.size(), 256u);
    EXPECT_FLOAT_EQ(w.default_width, 0.25f);
    Font courier = font("<< /Subtype /Type1 /BaseFont /Courier-Oblique >>");
    EXPECT_FLOAT_EQ(courier.decode("i")[0].width, 0.6f);
}

TEST(PdfFonts, BoldAndItalic) {
    struct Case {
        std::string dict;
        bool bold, italic;
    } cases[] = {
        {"<< /BaseFont /Times-BoldItalic >>", true, true},
        // What the font says of its weight decides, its stem width never: Ghostscript writes 129
        // for a regular Times, LuaTeX 175 for a regular Latin Modern Mono.
        {"<< /BaseFont /X /FontDescriptor << /StemV 119 /Flags 262144 >> >>", true, false},
        {"<< /BaseFont /X /FontDescriptor << /Flags 262144 >> >>", true, false},
        {"<< /BaseFont /X /FontDescriptor << /StemV 140 >> >>", false, false},
        {"<< /BaseFont /ABCDEF+Times-Roman /FontDescriptor << /StemV 129 /Flags 4 >> >>", false, false},
        {"<< /BaseFont /X /FontDescriptor << /FontWeight 700 /StemV 60 >> >>", true, false},
        {"<< /BaseFont /X /FontDescriptor << /FontWeight 500 /StemV 175 >> >>", false, false},
        {"<< /BaseFont /SourceSansPro-Black >>", true, false},
        {"<< /BaseFont /Futura-Heavy >>", true, false},
        {"<< /BaseFont /ITCAvantGarde-Demi >>", true, false},
        {"<< /BaseFont /OpenSans-Semibold >>", true, false},
        {"<< /BaseFont /NimbusRomNo9L-Medi >>", true, false},
        {"<< /BaseFont /Roboto-Medium >>", false, false},
        {"<< /BaseFont /DEMIAB+Georgia >>", false, false},  // the subset tag is no weight
        {"<< /BaseFont /X /FontDescriptor << /ItalicAngle -12 >> >>", false, true},
        {"<< /BaseFont /X /FontDescriptor << /ItalicAngle 0 /Flags 64 >> >>", false, true},
        {"<< /BaseFont /Arial-ObliqueMT >>", false, true},
        // The name alone tells the style when the descriptor says nothing of it.
        {"<< /BaseFont /HGTKKD+NimbusRomNo9L-ReguItal /FontDescriptor << /ItalicAngle 0 /Flags 32 >> >>", false, true},
        {"<< /BaseFont /NimbusRomNo9L-MediItal >>", true, true},
        {"<< /BaseFont /CAAAAA+DejaVuSerif-Italic /FontDescriptor << /ItalicAngle 0 >> >>", false, true},
        {"<< /BaseFont /MinionPro-It >>", false, true},
        {"<< /BaseFont /MyriadPro-SemiboldIt >>", true, true},
        {"<< /BaseFont /Garamond,BoldItalic >>", true, true},
        {"<< /BaseFont /Kit-Regular >>", false, false},
        {"<< /BaseFont /ITCAvantGarde-Book >>", false, false},
    };
    for (const Case& c : cases) {
        Font f = font(c.dict);
        EXPECT_EQ(f.bold, c.bold) << c.dict;
        EXPECT_EQ(f.italic, c.italic) << c.dict;
    }
}

TEST(PdfFonts, CompositeWidths) {
    auto cid = [](const std::string& w) {
        return font("<< /Subtype /Type0 /DescendantFonts [<< /W " + w + " /DW 800 >>] >>");
    };
    Font range = cid("[0 100000 500]");
    EXPECT_FLOAT_EQ(range.decode_code(65535, false).width, 0.5f);
    EXPECT_EQ(range.widths.size(), 65536u);
    Font list = cid("[5 [250 /x 300]]");
    EXPECT_FLOAT_EQ(list.decode_code(5, false).width, 0.25f);
    EXPECT_FLOAT_EQ(list.decode_code(6, false).width, 0.8f);
    EXPECT_FLOAT_EQ(list.decode_code(7, false).width, 0.3f);
    EXPECT_TRUE(cid("[/x 1 2 500]").widths.empty());
    Font stop = cid("[1 [500] /x 2 600]");
    EXPECT_EQ(stop.widths.size(), 1u);
    // Two-byte codes; an odd last byte is a code of its own; byte 32 is never a word space.
    auto d = range.decode(std::string("\x00\x20\x41", 3));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FALSE(d[0].is_space);
    EXPECT_TRUE(d[0].text.empty());  // no ToUnicode: nothing shown, but the code advances
    EXPECT_FLOAT_EQ(font("<< /Subtype /Type0 >>").default_width, 1.0f);
}

TEST(PdfFonts, CompositeFontsWithoutToUnicodeReadTheirCMapAndCollection) {
    struct Case {
        std::string encoding, ordering, bytes, text;
    } cases[] = {
        // Shift-JIS: the one-byte space and letters, a two-byte kanji.
        {"/90ms-RKSJ-H", "Japan1", "A \x8a\xbf", "A\u2002漢"},
        // The codes are UTF-16 whatever the collection says.
        {"/UniJIS-UCS2-H", "GB1", std::string("\x65\xe5\x00\x41", 4), "日A"},
        // Identity: the codes are CIDs of the descendant's collection (CID 1 is the space).
        {"/Identity-H", "Korea1", std::string("\x00\x01\x00\x22", 4), " A"},
        {"/Identity-H", "Identity", std::string("\x00\x01", 2), "_"},
        // A CMap that is not predefined (or not a name) reads two-byte codes as Identity.
        {"/Custom-H", "Japan1", std::string("\x00\x01", 2), " "},
        {"<< /CMapName /X >>", "Japan1", std::string("\x00\x22", 2), "A"},
    };
    for (const Case& c : cases) {
        Font f = font("<< /Subtype /Type0 /Encoding " + c.encoding +
                      " /DescendantFonts [<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
                      c.ordering + ") /Supplement 2 >> >>] >>");
        EXPECT_EQ(text_of(f, c.bytes), c.text) << c.encoding << " " << c.ordering;
    }
    // Widths are the CIDs'; a one-byte code 32 takes word spacing.
    Font rksj = font("<< /Subtype /Type0 /Encoding /90ms-RKSJ-H /DescendantFonts [<< /DW 1000 /W [231 325 500] "
                     "/CIDSystemInfo << /Ordering (Japan1) >> >>] >>");
    auto d = rksj.decode("A \x8a\xbf");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_FLOAT_EQ(d[0].width, 0.5f);
    EXPECT_TRUE(d[1].is_space);
    EXPECT_FLOAT_EQ(d[2].width, 1.0f);
    EXPECT_FALSE(d[2].is_space);
    // A Unicode CMap's codes take the widths of the collection's CIDs for them ("A" is CID 34).
    Font uni = font("<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [<< /DW 1000 /W [34 [500]] "
                    "/CIDSystemInfo << /Ordering (Japan1) >> >>] >>");
    auto u = uni.decode(std::string("\x00\x41\x65\xe5", 4));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_FLOAT_EQ(u[0].width, 0.5f);
    EXPECT_FLOAT_EQ(u[1].width, 1.0f);
    // The odd byte that ends a string is a code of its own, and the two-byte code of the same
    // value still reads as itself afterwards.
    EXPECT_EQ(text_of(uni, std::string("\x65\xe5\x41", 3)), "日_");
    EXPECT_EQ(text_of(uni, std::string("\x00\x41", 2)), "A");
}

TEST(PdfFonts, ToUnicodeComesBeforeTheCollection) {
    using testing::PdfBuilder;
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
    b.add(PdfBuilder::stream("BT /F1 12 Tf 72 700 Td <8abf8e9a> Tj ET"));
    b.add("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H /DescendantFonts [6 0 R] "
          "/ToUnicode 7 0 R >>");
    b.add("<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>");
    // The map names the first code only: the second is read through the collection.
    b.add(PdfBuilder::stream("1 beginbfchar <8abf> <0058> endbfchar"));
    auto md = to_markdown_from_bytes(b.build(1));
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "X字");
}

// An embedded Type 1 program's own encoding is read from its clear text, whatever follows it:
// an encrypted part far longer than the text, data damaged past it, another filter before Flate.
TEST(PdfFonts, EmbeddedType1EncodingFromTheClearText) {
    using testing::PdfBuilder;
    auto zlib = [](const std::string& s) {
        uLongf n = compressBound(static_cast<uLong>(s.size()));
        std::string out(n, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
                  static_cast<uLong>(s.size()), 9);
        out.resize(n);
        return out;
    };
    auto hex = [](const std::string& s) {
        std::string out;
        for (unsigned char c : s) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
        return out + ">";
    };
    std::string clear = "%!PS-AdobeFont-1.0: Test\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                        "dup 65 /B put\ndup 66 /A put\n";
    for (char c = 'C'; c <= 'Z'; ++c) clear += "dup " + std::to_string(c) + " /" + c + " put\n";
    clear += "readonly def\ncurrentfile eexec\n";
    std::string encrypted;
    uint32_t x = 1;
    for (int i = 0; i < 300000; ++i) encrypted += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    const std::string program = zlib(clear + encrypted);
    std::string damaged = program.substr(0, program.size() / 2);
    for (size_t k = damaged.size() - 64; k < damaged.size(); ++k) damaged[k] = '\xff';
    struct Case {
        const char* what;
        std::string data, filter;
    } cases[] = {
        {"Flate", program, "/Filter /FlateDecode"},
        {"Flate, damaged past the clear text", damaged, "/Filter /FlateDecode"},
        {"hex before Flate", hex(program), "/Filter [/ASCIIHexDecode /FlateDecode]"},
        {"no filter", clear + encrypted, ""},
        {"clear text alone, no eexec", zlib(clear.substr(0, clear.find("currentfile"))), "/Filter /Fl"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
        b.add(PdfBuilder::stream("BT /F1 12 Tf 72 700 Td (ABBA) Tj ET"));
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FirstChar 65 /LastChar 66 /Widths [500 500] "
              "/FontDescriptor 6 0 R >>");
        b.add("<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 4 /FontFile 7 0 R >>");
        b.add(PdfBuilder::stream(c.data, c.filter));
        auto md = to_markdown_from_bytes(b.build(1));
        ASSERT_TRUE(md) << c.what << ": " << md.error().message;
        EXPECT_EQ(*md, "BAAB") << c.what;
    }
}

TEST(PdfFonts, SpaceWidthAndWordGap) {
    struct Case {
        const char* dict;
        float space, word_gap;
    } cases[] = {
        {"<< /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0.278f, 0.139f},
        {"<< /BaseFont /Courier /Encoding /WinAnsiEncoding >>", 0.6f, 0.3f},
        // No width for the space code: the font's space is unknown.
        {"<< /BaseFont /CMR10 /FirstChar 97 /Widths [500] /Encoding /WinAnsiEncoding >>", 0, 0.125f},
        {"<< /FirstChar 32 /Widths [150] /Encoding /WinAnsiEncoding >>", 0.15f, 0.1f},
        // Code 32 named otherwise: no space.
        {"<< /FirstChar 32 /Widths [400] /Encoding << /Differences [32 /suppress] >> >>", 0, 0.125f},
        {"<< /Subtype /Type0 /DescendantFonts [<< /W [3 [250]] >>] >>", 0, 0.125f},
    };
    for (const Case& c : cases) {
        Font f = font(c.dict);
        EXPECT_FLOAT_EQ(f.space_width, c.space) << c.dict;
        EXPECT_FLOAT_EQ(f.word_gap(), c.word_gap) << c.dict;
    }
}

// A Type3 font's widths are in its own glyph space, which the FontMatrix maps to text space. Its em
// is a unit of text space while its letters fit that; otherwise its box's height, or twice its
// middle width when the box is missing or far from that. Other fonts' matrices (and the usual
// thousandth) change nothing.
TEST(PdfFonts, Type3GlyphSpace) {
    struct Case {
        const char* dict;
        float width, em;
        bool mirrored;
    } cases[] = {
        {"<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 /Widths [500 600 700] >>", 0.5f, 1, false},
        {"<< /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FirstChar 65 /Widths [40 50 60] >>", 40, 100, false},
        {"<< /Subtype /Type3 /FontMatrix [0.5 0 0 0.5 0 0] /FirstChar 65 /Widths [100 100 100] >>", 50, 100, false},
        {"<< /Subtype /Type3 /FontMatrix [-1 0 0 1 0 0] /FirstChar 65 /Widths [40 50 60] >>", -40, 100, true},
        {"<< /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 -20 45 80] /FirstChar 65 /Widths [45] >>", 45, 100,
         false},
        {"<< /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 -20 60 60] /FirstChar 65 /Widths [40 50 60] >>", 40,
         80, false},
        // A box of 1000 units over letters 50 wide says nothing of the em: the widths do.
        {"<< /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 0 1000 1000] /FirstChar 65 /Widths [40 50 60] >>",
         40, 100, false},
        // Letters an em wide under a hundredth-matrix (a report writer's): they fit the unit em.
        {"<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -32 144 116] /FirstChar 65 "
         "/Widths [100 120 100] >>",
         1, 1, false},
        {"<< /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FirstChar 65 /Widths [45] >>", 45, 1, false},
        {"<< /Subtype /Type1 /FontMatrix [1 0 0 1 0 0] /FirstChar 65 /Widths [500] >>", 0.5f, 1, false},
    };
    for (const Case& c : cases) {
        Font f = font(c.dict);
        EXPECT_FLOAT_EQ(f.decode("A").at(0).width, c.width) << c.dict;
        EXPECT_FLOAT_EQ(f.em, c.em) << c.dict;
        EXPECT_EQ(f.mirrored, c.mirrored) << c.dict;
    }
    // The word gap is the usual share of an em.
    EXPECT_FLOAT_EQ(font("<< /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FirstChar 65 /Widths [40 50 60] >>").word_gap(),
                    12.5f);
}

TEST(PdfFonts, CompositeFontWithToUnicodeInADocument) {
    using testing::PdfBuilder;
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
    b.add(PdfBuilder::stream("BT /F1 12 Tf 72 700 Td <000100020003> Tj ET"));
    b.add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Cambria /Encoding /Identity-H "
          "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>");
    b.add("<< /Type /Font /Subtype /CIDFontType2 /W [1 [600 600 600]] >>");
    b.add(PdfBuilder::stream("/CIDInit begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                             "2 beginbfchar <0001> <0048> <0002> <FB01> endbfchar\n"
                             "1 beginbfrange <0003> <0003> <0021> endbfrange endcmap"));
    auto md = to_markdown_from_bytes(b.build(1));
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "Hfi!");
}

// A page of composite fonts whose Encoding is a CMap stream of their own.
TEST(PdfFonts, EmbeddedEncodingCMapsSplitAndMapTheCodes) {
    using testing::PdfBuilder;
    const std::string begin = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n";
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 9 0 R >> >> /Contents 4 0 R >>");
    // F1: one-byte codes given out in order of use, the space at 32 widened by word spacing.
    // F2: ASCII in one byte, the rest in two; no ToUnicode, the collection reads its CIDs (Japan1:
    // 34 is "A", 1 the space, 1125 "亜").
    b.add(PdfBuilder::stream("BT /F1 10 Tf 5 Tw 72 700 Td <0102200304> Tj ET\n"
                             "BT /F2 10 Tf 72 680 Td <41 20 8001 41 8002> Tj ET"));
    b.add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Serif /Encoding 6 0 R /DescendantFonts [7 0 R] "
          "/ToUnicode 8 0 R >>");
    b.add(PdfBuilder::stream(begin + "/WMode 0 def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "1 begincidrange <01> <04> 11 endcidrange 1 begincidchar <20> 3 endcidchar endcmap"));
    b.add("<< /Type /Font /Subtype /CIDFontType2 /DW 1000 /W [3 [250] 11 [500 500 500 500]] >>");
    b.add(PdfBuilder::stream(begin + "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "5 beginbfchar <01> <0048> <02> <0069> <20> <0020> <03> <0059> <04> <006F> endbfchar "
                             "endcmap"));
    b.add("<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPro-Regular /Encoding 10 0 R /DescendantFonts [11 0 R] >>");
    b.add(PdfBuilder::stream(begin + "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
                             "1 begincidrange <41> <41> 34 endcidrange\n"
                             "2 begincidchar <8001> 1125 <20> 1 endcidchar endcmap"));
    b.add("<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> /DW 1000 >>");
    auto md = to_markdown_from_bytes(b.build(1));
    ASSERT_TRUE(md) << md.error().message;
    // The last code of F2 maps to no CID: nothing is shown for it.
    EXPECT_EQ(*md, "Hi Yo\n\nA 亜A");
}

// Vertical writing: glyphs advance down the page by the font's vertical metrics (TJ numbers move
// them along the column too), columns are read from right to left.
TEST(PdfFonts, VerticalWritingReadsColumnsRightToLeft) {
    using testing::PdfBuilder;
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
    // Column one at x 300: three glyphs, a TJ gap of two ems before the last (a positive number moves down); column two at x 260,
    // whose glyphs advance half an em as W2 sets them, drawn first.
    b.add(PdfBuilder::stream("BT /F1 20 Tf 1 0 0 1 260 700 Tm <000400040004> Tj ET\n"
                             "BT /F1 20 Tf 1 0 0 1 300 700 Tm [<00010002> 2000 <0003>] TJ ET"));
    b.add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Mincho /Encoding /Identity-V /DescendantFonts [6 0 R] "
          "/ToUnicode 7 0 R >>");
    b.add("<< /Type /Font /Subtype /CIDFontType2 /DW 1000 /W2 [4 [-500 500 880]] >>");
    b.add(PdfBuilder::stream("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                             "4 beginbfchar <0001> <96E8> <0002> <30CB> <0003> <30E2> <0004> <98A8> endbfchar"));
    auto md = to_markdown_from_bytes(b.build(1));
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "雨ニ モ\n\n風風風");
}

TEST(PdfFonts, ArabicPresentationFormsReadAsTheirLetters) {
    Font f = font("<< /Subtype /TrueType /FirstChar 1 /Widths [500] >>");
    struct Case {
        const char* mapped;
        const char* text;
    } cases[] = {
        {"\uFE8E", "\u0627"},                          // alef, final form
        {"\uFEFB", "\u0644\u0627"},                    // lam-alef ligature, in reading order
        {"\uFEF5", "\u0644\u0622"},                    // with madda: the composed alef
        {"\uFB90\u200C\uFBFD", "\u06A9\u200C\u06CC"},  // a mapped non-joiner stays
        {"\uFE70", "\u064B"},                          // a vowel mark's isolated form: the mark alone
        {"\uFDF2", "\u0627\u0644\u0644\u0647"},
        {"\uFB01\uFEFF\uFB4F", "fi\uFEFF\uFB4F"},       // outside the Arabic blocks: unchanged
    };
    for (const Case& c : cases) {
        f.to_unicode[1] = c.mapped;
        EXPECT_EQ(f.decode_code(1, false).text, c.text) << c.mapped;
    }
}

}  // namespace
}  // namespace brevora::pdf
