// Whole documents made by the test writer (and re-written by the object library for object
// streams and encryption): page reading, the interpreter's worked examples, entry points, errors.
#include <bit>
#include <charconv>

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "dispatch.h"
#include "formats/pdf/page/document.h"
#include "formats/pdf/syntax/link_scan.h"
#include "formats/pdf/pdf.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

using testing::PdfBuilder;
using testing::text_pdf;

std::vector<Glyph> glyphs_of(const std::string& pdf) {
    auto opened = pdf::document::open(pdf);
    EXPECT_TRUE(opened.document) << opened.error;
    if (!opened.document) return {};
    auto pages = pdf::document::pages(*opened.document);
    Extractor ex;
    return pdf::document::read_page(ex, pages.at(0)).glyphs;
}

// Re-written by the object library: object streams, or encryption with the given passwords.
std::string rewrite(const std::string& pdf, const char* user = nullptr, const char* owner = nullptr) {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("in", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    if (user) w.setR6EncryptionParameters(user, owner, true, true, true, true, true, true, qpdf_r3p_full, true);
    else w.setObjectStreamMode(qpdf_o_generate);
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

TEST(PdfInterpreter, WorkedExamples) {
    struct Case {
        std::string content;
        float bx, by, advance;
    } cases[] = {
        // Helvetica "A" and "B" are 667 wide; at size 12 the advance is 8.004.
        {"BT /F1 12 Tf 72 700 Td (AB) Tj ET", 72 + 8.004f, 700, 8.004f},
        {"BT /F1 12 Tf 200 Tz 72 700 Td (AB) Tj ET", 72 + 16.008f, 700, 16.008f},
        {"BT /F1 12 Tf 3 Ts 72 700 Td (AB) Tj ET", 72 + 8.004f, 703, 8.004f},
        {"BT /F1 10 Tf 72 700 Td [(A) -1000 (B)] TJ ET", 72 + 6.67f + 10, 700, 6.67f},
        {"q BT /F2 20 Tf Q BT /F1 12 Tf 72 700 Td (AB) Tj ET", 72 + 8.004f, 700, 8.004f},
    };
    for (const Case& c : cases) {
        auto gs = glyphs_of(text_pdf({c.content}));
        ASSERT_EQ(gs.size(), 2u) << c.content;
        EXPECT_EQ(gs[0].text, "A");
        EXPECT_NEAR(gs[1].x, c.bx, 0.01) << c.content;
        EXPECT_NEAR(gs[1].y, c.by, 0.01) << c.content;
        EXPECT_NEAR(gs[0].advance, c.advance, 0.01) << c.content;
    }
    EXPECT_TRUE(glyphs_of(text_pdf({"BT (AB) Tj ET"})).empty());  // no font
    auto rotated = glyphs_of(text_pdf({"0 1 -1 0 300 100 cm BT /F1 12 Tf (A) Tj ET"}));
    ASSERT_EQ(rotated.size(), 1u);
    EXPECT_EQ(rotated[0].direction, 1);
    auto upside = glyphs_of(text_pdf({"-1 0 0 -1 600 800 cm BT /F1 12 Tf (A) Tj ET"}));
    EXPECT_EQ(upside.at(0).direction, 2);
    // q, another font, Q: the earlier font and size are back; a Td inside stays in effect.
    auto restored = glyphs_of(text_pdf({"BT /F1 10 Tf q /F2 30 Tf 5 5 Td Q (A) Tj ET"}));
    EXPECT_FALSE(restored.at(0).bold);
    EXPECT_FLOAT_EQ(restored.at(0).size, 10);
    EXPECT_FLOAT_EQ(restored.at(0).x, 5);
    // Malformed content contributes nothing; content cut short inside a token keeps what came
    // before the cut.
    EXPECT_TRUE(glyphs_of(text_pdf({"BT /F1 12 Tf (A) Tj ] ET"})).empty());
    EXPECT_EQ(glyphs_of(text_pdf({"BT /F1 12 Tf (A) Tj (BC"})).size(), 1u);
}

// A negative size turns the glyphs round and sends them against the text matrix's x axis; a Type3
// font's own glyph space is mapped by its FontMatrix. Either way the glyphs read upright, left to
// right, at their drawn size.
TEST(PdfInterpreter, NegativeSizesAndOwnGlyphSpaces) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R >> >> /Contents 4 0 R "
          ">>");
    b.add(PdfBuilder::stream("BT /T3 1 Tf 0.12 0 0 -0.12 72 700 Tm (AB) Tj ET"));
    b.add("<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 -20 45 80] /FirstChar 65 "
          "/Widths [40 50 60] /Encoding << /Differences [65 /A /B /C] >> /CharProcs << >> /Resources << >> >>");
    struct Case {
        std::string pdf;
        float x0, x1, y, advance, size;
    } cases[] = {
        // Helvetica "A" is 667 wide: 8.004 at size 12.
        {text_pdf({"1 0 0 -1 0 792 cm BT /F1 -12 Tf -1 0 0 1 72 100 Tm (AB) Tj ET"}), 72, 80.004f, 692, 8.004f, 12},
        {text_pdf({"BT /F1 -12 Tf -1 0 0 -1 72 700 Tm (AB) Tj ET"}), 72, 80.004f, 700, 8.004f, 12},
        // The array's numbers move against the turned axis too: -1000 is a space of one size.
        {text_pdf({"BT /F1 -10 Tf -1 0 0 -1 72 700 Tm [(A) -1000 (B)] TJ ET"}), 72, 72 + 6.67f + 10, 700, 6.67f, 10},
        // Glyphs 40 units wide in a glyph space of its own, shown at size 1 under a 0.12 matrix:
        // 4.8 wide, the em (the box's 100 units) 12 high.
        {b.build(1), 72, 76.8f, 700, 4.8f, 12},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        auto gs = glyphs_of(c.pdf);
        ASSERT_EQ(gs.size(), 2u) << k;
        for (const Glyph& p : gs) EXPECT_EQ(p.direction, 0) << k;
        EXPECT_NEAR(gs[0].x, c.x0, 0.01) << k;
        EXPECT_NEAR(gs[1].x, c.x1, 0.01) << k;
        EXPECT_NEAR(gs[1].y, c.y, 0.01) << k;
        EXPECT_NEAR(gs[0].advance, c.advance, 0.01) << k;
        EXPECT_NEAR(gs[0].size, c.size, 0.01) << k;
    }
    // A negative size under an ordinary matrix is text turned upside down.
    EXPECT_EQ(glyphs_of(text_pdf({"BT /F1 -12 Tf 72 700 Td (A) Tj ET"})).at(0).direction, 2);
    auto md = to_markdown_from_bytes(text_pdf(
        {"1 0 0 -1 0 792 cm BT /F1 -12 Tf -1 0 0 1 72 100 Tm (Tax forms) Tj -1 0 0 1 72 114 Tm [(filed) -250 (late.)] "
         "TJ ET"}));
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "Tax forms filed late.");
}

// A chain of forms, each drawing the next; the last shows text.
std::string form_chain(int n, bool self_loop) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X 5 0 R >> >> /Contents 4 0 R >>");
    b.add(PdfBuilder::stream("/X Do"));
    std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    for (int i = 0; i < n; ++i) {
        int self = 5 + i, next = self_loop ? self : 6 + i;
        std::string body = "BT /F1 10 Tf (A) Tj ET /X Do";
        b.add(PdfBuilder::stream(body, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << " + font +
                                           " /XObject << /X " + std::to_string(next) + " 0 R >> >>"));
    }
    return b.build(1);
}

TEST(PdfInterpreter, FormsNestTwelveDeepAndNeverRecurse) {
    EXPECT_EQ(glyphs_of(form_chain(1, true)).size(), 1u);
    EXPECT_EQ(glyphs_of(form_chain(13, false)).size(), 12u);
}

TEST(PdfPages, BoxesRotationAndCrop) {
    // A crop box: user (100,100) lands at (50,50); (20,20) is dropped, (49,49) kept at (-1,-1).
    auto cropped = glyphs_of(text_pdf({"BT /F1 10 Tf 100 100 Td (A) Tj ET BT /F1 10 Tf 20 20 Td (B) Tj ET "
                                       "BT /F1 10 Tf 49 49 Td (C) Tj ET"},
                                      "", "/CropBox [50 50 562 742]"));
    ASSERT_EQ(cropped.size(), 2u);
    EXPECT_FLOAT_EQ(cropped[0].x, 50);
    EXPECT_FLOAT_EQ(cropped[1].x, -1);
    // Rotated text inside a cropped page is kept (tested at its page position).
    auto turned = glyphs_of(text_pdf({"0 1 -1 0 300 300 cm BT /F1 10 Tf (A) Tj ET"}, "", "/CropBox [50 50 562 742]"));
    EXPECT_EQ(turned.size(), 1u);
    auto r90 = glyphs_of(text_pdf({"BT /F1 10 Tf 100 200 Td (A) Tj ET"}, "", "/Rotate 90"));
    ASSERT_EQ(r90.size(), 1u);  // user (x, y) lands at (y, 612 - x), turned text
    auto r = glyphs_of(text_pdf({"BT /F1 10 Tf 100 200 Td (A) Tj ET"}, "", "/Rotate 90.0"));
    EXPECT_EQ(r.at(0).direction, 0);
    EXPECT_FLOAT_EQ(r.at(0).x, 100);
}

TEST(PdfPages, Links) {
    std::string annots =
        "/Annots [<< /Subtype /Link /Rect [70 690 200 720] /A << /URI ( http://a.example/ ) >> >> "
        "<< /Subtype /Link /Rect [0 0 612 792] /A << /URI (http://b.example/) >> >> "
        "<< /Subtype /Link /Rect [0 0 612] /A << /URI (http://c.example/) >> >>]";
    auto gs = glyphs_of(text_pdf({"BT /F1 10 Tf 72 700 Td (A) Tj 300 0 Td (B) Tj ET"}, "", annots));
    ASSERT_EQ(gs.size(), 2u);
    ASSERT_TRUE(gs[0].link);
    EXPECT_EQ(*gs[0].link, "http://a.example/");
    ASSERT_TRUE(gs[1].link);
    EXPECT_EQ(*gs[1].link, "http://b.example/");
    auto md = to_markdown_from_bytes(text_pdf({"BT /F1 10 Tf 72 700 Td (Linked words) Tj ET"}, "", annots));
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "[Linked words](http://a.example/)");
}

// Words set apart by position only, as TeX's output does: no space glyph, the next word moved to
// by a TJ adjustment or a new text position a little under a fifth of an em away.
TEST(PdfInterpreter, WordSpacesSetByPosition) {
    auto pdf = [](const std::string& content) {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /F3 6 0 R "
              "/F4 9 0 R >> >> /Contents 4 0 R >>");
        b.add(PdfBuilder::stream(content));
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        // A subset of a TeX font: letters only, no space among its glyphs.
        b.add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+TeXGyreTermes-Regular /Encoding /Identity-H "
              "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>");
        b.add("<< /Type /Font /Subtype /CIDFontType0 /W [1 26 500] >>");
        b.add(PdfBuilder::stream("/CIDInit begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                 "1 beginbfrange <0001> <001A> <0061> endbfrange endcmap"));
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 /FirstChar 97 /LastChar 122 /Widths [" +
              [] {
                  std::string w;
                  for (int i = 0; i < 26; ++i) w += "500 ";
                  return w;
              }() +
              "] /Encoding /WinAnsiEncoding >>");
        return b.build(1);
    };
    // Letters as the composite font's two-byte codes.
    auto cid = [](std::string_view word) {
        std::string hex = "<";
        char buf[5];
        for (char c : word) {
            std::snprintf(buf, sizeof buf, "%04X", c - 'a' + 1);
            hex += buf;
        }
        return hex + ">";
    };
    struct Case {
        std::string content, text;
    } cases[] = {
        {"BT /F3 9.9626 Tf 72 700 Td [" + cid("required") + " -174 " + cid("by") + " -175 " + cid("the") + " -175 " +
             cid("system") + "] TJ ET",
         "required by the system"},
        // Kerns inside a word are much narrower than a word space.
        {"BT /F3 9.9626 Tf 72 700 Td [" + cid("ker") + " -51 " + cid("ned") + " 28 " + cid("word") + "] TJ ET",
         "kernedword"},
        // Runs placed apart: "word" ends at 92, "next" starts at 93.7 (0.17 em at size 10).
        {"BT /F4 10 Tf 72 700 Td (word) Tj 21.7 0 Td (next) Tj ET", "word next"},
        {"BT /F4 10 Tf 72 700 Td (word) Tj 21 0 Td (next) Tj ET", "wordnext"},
        // A font with a space: half its width (0.139 em for Helvetica) parts two words.
        {"BT /F1 10 Tf 72 700 Td [(word) -150 (next)] TJ ET", "word next"},
        {"BT /F1 10 Tf 72 700 Td [(kern) -120 (ed)] TJ ET", "kerned"},
        // Scaled text scales the word gap with it.
        {"BT /F4 10 Tf 50 Tz 72 700 Td (word) Tj 10.85 0 Td (next) Tj ET", "word next"},
        // Character spacing is judged as the gap it leaves after a glyph's own width: Ghostscript
        // justifies with it, spacing out the last letter of a word and pulling the next word's
        // letters back together; a slight tracking or tightening leaves words whole.
        {"BT /F1 10 Tf 72 700 Td (the vie) Tj 3.346 Tc [(wo) 334.6 (ft) 334.6] TJ 0 Tc (he end) Tj ET",
         "the view of the end"},
        {"BT /F1 10 Tf 72 700 Td (two-vie) Tj 3.642 Tc [(wg) 364.2] TJ 0 Tc (raphics) Tj ET", "two-view graphics"},
        // The word after such a pair, placed where the pair's last glyph ends, continues it.
        {"BT /F1 10 Tf 72 700 Td (end) Tj 6.721 Tc (.F) Tj 0 Tc 32.291 0 Td (inally) Tj ET", "end. Finally"},
        {"BT /F1 10 Tf 72 700 Td 0.5 Tc (tracked) Tj -0.15 Tc ( eve) Tj 0 Tc (ry) Tj ET", "tracked every"},
    };
    for (const Case& c : cases) {
        auto md = to_markdown_from_bytes(pdf(c.content));
        ASSERT_TRUE(md) << md.error().message;
        EXPECT_EQ(*md, c.text) << c.content;
    }
}

// A table cell whose text runs under the next cell's, as TeX's tables print an overlong entry:
// each cell's text is drawn by its own operation and stays whole.
TEST(PdfInterpreter, OverprintedCellsStayWhole) {
    struct Case {
        std::string content, text;
    } cases[] = {
        {"BT /F1 10 Tf 72 700 Td (git-buildpackage) Tj ET BT /F1 10 Tf 120 700 Td (automate the build) Tj ET",
         "git-buildpackage automate the build"},
        // The man page section is drawn apart but continues the name.
        {"BT /F1 10 Tf 72 700 Td (git-send-email) Tj ((1)) Tj ET BT /F1 10 Tf 120 700 Td [(send a) -250 (patch)] TJ "
         "ET",
         "git-send-email(1) send a patch"},
        // Bold faked by drawing the text twice a little aside is read once, as bold.
        {"BT /F1 10 Tf 72 700 Td (Bold) Tj ET BT /F1 10 Tf 72.4 700 Td (Bold) Tj ET", "**Bold**"},
    };
    for (const Case& c : cases) {
        auto md = to_markdown_from_bytes(text_pdf({c.content}));
        ASSERT_TRUE(md) << md.error().message;
        EXPECT_EQ(*md, c.text) << c.content;
    }
}

TEST(PdfEntryPoints, ErrorsAndDiagnosis) {
    struct Case {
        std::string bytes;
        std::string prefix;
    } cases[] = {
        {"", "Failed to parse PDF: "},
        {"not a pdf at all", "Failed to parse PDF: "},
        {text_pdf({}), "PDF contains no extractable text (0 page(s) scanned or image-only)."},
        {text_pdf({"0 0 m 10 10 l S"}), "PDF contains no extractable text (1 page(s) scanned or image-only)."},
        {rewrite(text_pdf({"BT /F1 10 Tf 72 700 Td (Secret) Tj ET"}), "pw", "owner"),
         "PDF is encrypted (1 page(s)); its text and images cannot be read without the password. This is not "
         "a scanned document \u2014 passing list_images will not help."},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"default", "structural", "sentence"}) {
            auto r = chunk_from_bytes(c.bytes, modes::parse(mode, 3, 1, 0, 15));  // sentence 0: no mode error first
            ASSERT_FALSE(r) << c.prefix;
            EXPECT_EQ(r.error().kind, ChunkError::Kind::Parse);
            EXPECT_EQ(r.error().message.rfind(c.prefix, 0), 0u) << r.error().message;
        }
        auto md = to_markdown_from_bytes(c.bytes);
        ASSERT_FALSE(md);
        EXPECT_EQ(md.error().message.rfind(c.prefix, 0), 0u) << md.error().message;
    }
    // The qpdf text never names a path.
    EXPECT_EQ(to_markdown_from_bytes("garbage").error().message.find("/tmp"), std::string::npos);
}

TEST(PdfEntryPoints, PathsAndModes) {
    struct Case {
        const char* path;
        ChunkError::Kind kind;
        std::string message;
    } cases[] = {
        {"a.pdfx", ChunkError::Kind::InvalidArgument, "Expected .pdf file path, got: a.pdfx"},
        {"pdf", ChunkError::Kind::InvalidArgument, "Expected .pdf file path, got: pdf"},
        {"noext", ChunkError::Kind::InvalidArgument, "Expected .pdf file path, got: noext"},
        {"/nonexistent/x.PDF", ChunkError::Kind::Io,
         "Failed to read PDF: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        auto r = to_markdown(c.path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_EQ(r.error().message, c.message);
    }
    std::string pdf = text_pdf({"BT /F1 10 Tf 72 700 Td (Hello there. Second sentence.) Tj ET"});
    auto chunks = chunk_from_bytes(pdf, modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(chunks);
    ASSERT_FALSE(chunks->empty());
    const Json dm = brevora::resolved_metadata(chunks->front())["document_metadata"];
    EXPECT_EQ(dm.dump(), R"({"source_type":"pdf","total_pages":1})");
    auto bad_mode = chunk_from_bytes(pdf, modes::parse("Default", 3, 1, 3, 15));
    ASSERT_FALSE(bad_mode);
    EXPECT_EQ(bad_mode.error().message, "Unknown MD mode: Default");
    auto zero = chunk_from_bytes(pdf, modes::parse("sentence", 3, 1, 0, 15));
    EXPECT_EQ(zero.error().message, "sentences_per_chunk must be greater than 0");
    // The bytes routes.
    auto via = dispatch::get_markdown_from_bytes(pdf, "doc.PDF");
    ASSERT_TRUE(via);
    EXPECT_EQ(*via, "Hello there. Second sentence.");
    EXPECT_TRUE(dispatch::get_chunks_from_bytes(pdf, "x.pdf", modes::parse("structural", 3, 1, 3, 15)));
}

TEST(PdfEntryPoints, PasswordlessEncryptionAndObjectStreamsReadNormally) {
    std::string pdf = text_pdf({"BT /F1 10 Tf 72 700 Td (Readable words) Tj ET"});
    for (const std::string& variant : {rewrite(pdf), rewrite(pdf, "", "owner")}) {
        auto md = to_markdown_from_bytes(variant);
        ASSERT_TRUE(md) << md.error().message;
        EXPECT_EQ(*md, "Readable words");
    }
    // A damaged cross-reference table is repaired.
    std::string broken = pdf;
    broken.replace(broken.find("xref"), 4, "xrex");
    auto md = to_markdown_from_bytes(broken);
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "Readable words");
}

// Once a page is read, the object streams holding its resources and annotations drop what is
// never read (outline entries, name-tree nodes, destinations, links inside the document): what a
// later page reads from the same streams (the shared resources, a link with a target) stays.
TEST(PdfEntryPoints, StreamsSweptAfterAPageKeepWhatLaterPagesRead) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /Names << /Dests 11 0 R >> >>");
    b.add("<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 >>");
    b.add("<< /Font << /F1 4 0 R >> >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents 6 0 R "
          "/Annots [13 0 R 14 0 R] >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (First page) Tj ET"));
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents 8 0 R "
          "/Annots [13 0 R] >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Second page) Tj ET"));
    b.add("<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>");
    b.add("<< /Title (Start) /Parent 9 0 R /Dest 12 0 R >>");
    b.add("<< /Limits [(a) (a)] /Names [(a) 12 0 R] >>");
    b.add("[7 0 R /XYZ 0 792 0]");
    b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 612 792] /A << /S /URI /URI (http://a.example/) >> >>");
    b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D 12 0 R >> >>");
    // A link annotation is dropped from the cache once its page is read, in object streams or not:
    // the second page, which shares it, still has its link.
    for (const std::string& pdf : {rewrite(b.build(1)), b.build(1)}) {
        auto md = to_markdown_from_bytes(pdf);
        ASSERT_TRUE(md) << md.error().message;
        EXPECT_EQ(*md, "[First page](http://a.example/)\n\n---\n\n[Second page](http://a.example/)");
    }
}

// Two pages sharing their annotations, in other orders: a link inside the document over "Left",
// a link to a URI over "Right", and a note over the whole page.
std::string two_pages_sharing_links() {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 7 0 R "
          "/Annots [8 0 R 9 0 R 10 0 R] >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 7 0 R "
          "/Annots [9 0 R 8 0 R 10 0 R] >>");
    b.add("<< /Font << /F1 6 0 R >> >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Left) Tj 300 0 Td (Right) Tj ET"));
    b.add("<< /Type /Annot /Subtype /Link /Rect [60 690 150 720] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    b.add("<< /Type /Annot /Subtype /Link /Rect [360 690 450 720] /A << /S /URI /URI (http://a.example/) >> >>");
    b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 612 792] /Contents (A note) >>");
    return b.build(1);
}

// Objects 1 to 5 of a page showing "A" in Helvetica (its font 4, its content 5), whose one
// annotation is object 10.
PdfBuilder page_annotated_by_10() {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
          "/Contents 5 0 R /Annots [10 0 R] >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (A) Tj ET"));
    return b;
}

// A link annotation read from its place in the file gives what the parser's objects give, in a
// file with object streams or without; whatever the scan cannot be sure of is left to the parser.
TEST(PdfPages, LinksReadInPlaceAsTheParserReadsThem) {
    struct Case {
        std::string annot;
        const char* link;  // the glyph's link; null for none
        bool in_place;     // read without the parser's objects
    };
    const std::string a = "/Type /Annot /Subtype /Link /Rect [60 690 150 720] ";
    const std::vector<Case> cases = {
        {a + "/A << /S /URI /URI (http://a.example/) >>", "http://a.example/", true},
        {a + "/A<</S/URI/URI( http://a.example/b(c) )>>", "http://a.example/b(c)", true},
        {a + "/A << /URI <687474703A2F2F612E6578 616D706C652F> >>", "http://a.example/", true},
        {a + "/A << /URI <6> >>", "`", true},
        {"/Subtype /Link /Rect [+.5 -0 150. 720 9] % a comment )\n /A << /URI (http://a.example/) "
         "/Next [<< /S /JavaScript /JS (x\\)) >>] >> /Contents (a (nested) \\( string) /C [1 0 0]",
         "http://a.example/", true},
        // A vertical tab separates tokens as any white space does.
        {"/Subtype\v/Link /Rect [60\v690 150 720]\v/A\v<</S/URI/URI\v(http://a.example/)>>", "http://a.example/", true},
        {a + "/A << /S /GoTo /D [3 0 R /Fit] >>", nullptr, true},
        {a + "/A << /URI () >>", nullptr, true},
        {a + "/A << /URI 12 >>", nullptr, true},
        {a + "/A null", nullptr, true},
        {"/Subtype /Text /Rect [60 690 150 720] /A << /URI (http://a.example/) >>", nullptr, true},
        {"/Subtype /Link /Rect [60 690 150] /A << /URI (http://a.example/) >>", nullptr, true},
        {"/Subtype /Link /Rect [60 690 150 /x] /A << /URI (http://a.example/) >>", nullptr, true},
        // An action of its own is read in place in its turn; one that is no dictionary links nowhere.
        {a + "/A 6 0 R", "http://b.example/", true},
        {a + "/A 7 0 R", nullptr, true},
        // Left to the parser: escapes, references, names spelt with #, keys written twice.
        {a + "/A << /URI (http://a.example/\\061) >>", "http://a.example/1", false},
        {a + "/A << /URI (http://a.example/\r) >>", "http://a.example/", false},
        {a + "/A << /URI 7 0 R >>", "http://c.example/", false},
        {"/Subtype /Link /Rect [60 690 150 8 0 R] /A << /URI (http://a.example/) >>", "http://a.example/", false},
        {"/Subtype /Link /Rect 9 0 R /A << /URI (http://a.example/) >>", "http://a.example/", false},
        {"/Subtype /Li#6Ek /Rect [60 690 150 720] /A << /URI (http://a.example/) >>", "http://a.example/", false},
        {a + "/A << /URI (http://a.example/) >> /Rect [0 0 1 1]", nullptr, false},
        {a + "/A << /URI (http://a.example/) /URI (http://b.example/) >>", "http://b.example/", false},
        {a + "/A << /URI (http://a.example/) >> /X {", "http://a.example/", false},
    };
    for (const Case& c : cases) {
        PdfBuilder b = page_annotated_by_10();
        b.add("<< /URI (http://b.example/) >>");
        b.add("(http://c.example/)");
        b.add("720");
        b.add("[60 690 150 720]");
        b.add("<< " + c.annot + " >>");
        const std::vector<std::string> variants = {b.build(1), rewrite(b.build(1))};
        for (const std::string& pdf : variants) {
            auto opened = pdf::document::open(pdf);
            ASSERT_TRUE(opened.document) << opened.error;
            auto pages = pdf::document::pages(*opened.document);
            ASSERT_EQ(pages.size(), 1u);
            const Parser& q = opened.document->qpdf;
            auto annots = get(pages[0], "Annots");
            auto id = annots ? array_item_ref(*annots, 0) : std::nullopt;  // renumbered when rewritten
            ASSERT_TRUE(id);
            auto text = object_text(q, *id);
            ASSERT_TRUE(text) << c.annot;
            auto body = text->in_stream ? std::optional<std::string_view>(text->text) : object_body(text->text, id->num, id->gen);
            ASSERT_TRUE(body) << c.annot;
            // Rewritten into object streams, the annotation is written as the parser writes it.
            if (&pdf == &variants[0]) {
                EXPECT_EQ(scan_link(*body).has_value(), c.in_place) << c.annot;
            }
            // Read in place where it can be, then through the parser's objects alone.
            std::vector<std::string> got;
            for (bool in_place : {true, false}) {
                auto reread = pdf::document::open(pdf);
                auto reread_pages = pdf::document::pages(*reread.document);
                Extractor ex;
                pdf::document::SeenLinks seen;
                if (in_place) seen.parser = reread.document->qpdf;
                auto gs = pdf::document::read_page(ex, reread_pages.at(0), &seen).glyphs;
                ASSERT_EQ(gs.size(), 1u);
                got.push_back(gs[0].link ? *gs[0].link : "(none)");
            }
            EXPECT_EQ(got[0], c.link ? c.link : "(none)") << c.annot;
            EXPECT_EQ(got[0], got[1]) << c.annot;
        }
    }
}

// A link's rectangle read in place holds the numbers the parser reads: a decimal of fifteen digits
// or fewer is read by a shortcut, longer ones as any number; both round as from_chars.
TEST(PdfLinks, RectangleNumbersReadInPlaceRoundAsTheParser) {
    const char* numbers[] = {"72.5",  "-0.0", "0.1", "+3.25", ".5", "5.", "-.75", "612.000", "0.000000000000001",
                             "123456789012.345", "99999999999999.9", "1234567890123.456", "9007199254.740993",
                             "0.30000000000000004", "-842.1234567890123", "1.7976931348623157", "0.3", "-4.35", "8.1"};
    for (const char* n : numbers) {
        std::string text = std::string("<< /Subtype /Link /Rect [") + n + " 1 " + n + " 2] >>";
        auto scanned = scan_link(text);
        ASSERT_TRUE(scanned && scanned->rect) << n;
        std::string_view t(n);
        if (t[0] == '+') t.remove_prefix(1);
        double want = 0;
        std::from_chars(t.data(), t.data() + t.size(), want);
        EXPECT_EQ(std::bit_cast<uint64_t>((*scanned->rect)[0]), std::bit_cast<uint64_t>(want)) << n;
        EXPECT_EQ(std::bit_cast<uint64_t>((*scanned->rect)[2]), std::bit_cast<uint64_t>(want)) << n;
    }
}

// Every link annotation a page reads leaves the parser's cache, whatever it points to: in a file
// without object streams nothing else would ever drop the links inside the document (most of a
// hyperlinked manual's), and an object stream the parser opens for a page holding its links (as
// xdvipdfmx and pdfTeX write them) is parsed whole. A page sharing them reads the same: its link to
// a URI, none for the other. A note stays.
TEST(PdfPages, ReadLinksLeaveTheParsersCache) {
    struct Case {
        bool in_streams;
        bool in_place;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        std::string pdf = c.in_streams ? rewrite(two_pages_sharing_links()) : two_pages_sharing_links();
        auto opened = pdf::document::open(pdf);
        ASSERT_TRUE(opened.document) << opened.error;
        const Parser& q = opened.document->qpdf;
        auto pages = pdf::document::pages(*opened.document);
        ASSERT_EQ(pages.size(), 2u);
        auto annots = get(pages[0], "Annots");
        ASSERT_TRUE(annots);
        std::vector<ObjId> ids;  // renumbered when rewritten
        for (int i = 0; i < 3; ++i) ids.push_back(array_item_ref(*annots, i).value());
        Extractor ex;
        pdf::document::SeenLinks seen;
        if (c.in_place) seen.parser = q;
        for (const Obj& page : pages) {
            auto read = pdf::document::read_page(ex, page, &seen);
            forget_unread_near(q, read.read, read.links_in_place);
            const auto& gs = read.glyphs;
            ASSERT_GE(gs.size(), 2u);
            EXPECT_FALSE(gs.front().link);
            ASSERT_TRUE(gs.back().link);
            EXPECT_EQ(*gs.back().link, "http://a.example/");
        }
        // Read from its place, a link was never built (nor its stream opened): reading it now would.
        if (c.in_place) continue;
        EXPECT_FALSE(object_at(q, ids[0])) << c.in_streams << c.in_place;
        EXPECT_FALSE(object_at(q, ids[1])) << c.in_streams << c.in_place;
        EXPECT_TRUE(object_at(q, ids[2]));  // not a link: left as it is
    }
}

// Each glyph's link on the two pages of `pdf`, read through the parser's objects and then alone
// (into `got`, in that order). Read alone, a mark put on each page stays, the stream holding them
// never opened, and object 10 (a destination beside them) is still there, the stream never swept;
// with `set_aside`, whether the first page's list of annotations was set aside.
void links_read_both_ways(const std::string& pdf, const std::string& what, std::optional<bool> set_aside,
                          std::vector<std::vector<std::string>>& got) {
    for (bool alone : {false, true}) {
        auto opened = pdf::document::open(pdf);
        ASSERT_TRUE(opened.document) << opened.error;
        const Parser& q = opened.document->qpdf;
        auto pages = pdf::document::pages(*opened.document, alone);
        ASSERT_EQ(pages.size(), 2u);
        if (alone) {
            if (set_aside) {
                EXPECT_EQ(annots_set_aside(q, pages[0]).has_value(), *set_aside) << what;
            }
            for (Obj& page : pages) set_entry(page, "Mark", parse_object("1"));
        }
        Extractor ex;
        pdf::document::SeenLinks seen;
        if (alone) seen.parser = q;
        std::vector<std::string> links;
        for (const Obj& page : pages) {
            auto read = pdf::document::read_page(ex, page, &seen);
            forget_unread_near(q, read.read, read.links_in_place);
            for (const Glyph& g : read.glyphs) links.push_back(g.link ? *g.link : "-");
        }
        got.push_back(links);
        if (alone) {
            for (const Obj& page : pages) EXPECT_TRUE(get(page, "Mark")) << what;
            EXPECT_TRUE(object_at(q, ObjId{10, 0})) << what;
        }
    }
}

// A page held in an object stream with its links, their destinations and its resources (as pdfTeX
// writes them) is read without the parser opening that stream, which would build every object in
// it: the page and what it reads are taken alone, a list of annotations written in the page is
// set aside, and the links are read from their place. A mark put on the page stays where the
// stream is never opened, and the pages read as the parser alone reads them.
TEST(PdfPages, PagesAndTheirResourcesAreReadAloneFromTheirObjectStream) {
    struct Case {
        const char* what;
        std::string annots;    // the page's Annots entry
        std::string own_list;  // object 12, where the entry may point
        bool set_aside;        // the page holds no Annots entry once read
        const char* left;      // the link over "Left"
    };
    const std::vector<Case> cases = {
        {"in the page", "[8 0 R 9 0 R 10 0 R]", "null", true, "-"},
        {"apart", "12 0 R", "[8 0 R 9 0 R 10 0 R]", false, "-"},
        {"with a link written in place",
         "[8 0 R << /Subtype /Link /Rect [60 690 150 720] /A << /URI (http://b.example/) >> >> 9 0 R]", "null",
         false, "http://b.example/"},
        {"written twice", "[8 0 R] /Annots [9 0 R 8 0 R]", "null", false, "-"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 7 0 R /Annots " +
              c.annots + " >>");
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 7 0 R >>");
        b.add("<< /Font 6 0 R >>");
        b.add("<< /F1 11 0 R >>");
        b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Left) Tj 300 0 Td (Right) Tj ET"));
        b.add("<< /Type /Annot /Subtype /Link /Rect [60 690 150 720] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
        b.add("<< /Type /Annot /Subtype /Link /Rect [360 690 450 720] /A << /S /URI /URI (http://a.example/) >> >>");
        b.add("<< /D [4 0 R /XYZ 0 792 null] >>");
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.add(c.own_list);
        std::string pdf = b.build_packed(1, {3, 4, 5, 6, 8, 9, 10, 11, 12});
        std::vector<std::vector<std::string>> got;
        ASSERT_NO_FATAL_FAILURE(links_read_both_ways(pdf, c.what, c.set_aside, got));
        EXPECT_EQ(got[0], got[1]) << c.what;
        ASSERT_EQ(got[1].size(), 18u) << c.what;
        EXPECT_EQ(got[1][0], c.left) << c.what;
        EXPECT_EQ(got[1][4], "http://a.example/") << c.what;
        EXPECT_EQ(got[1][13], "-") << c.what;  // the second page has no links
    }
}

// A link the scan leaves to the parser (an escape in its URI, a name spelt with #, a key written
// twice) is read alone from the object stream holding its page, as the links read in place are:
// the parser opening that stream for it would build every object there and keep the page's fonts
// and resources to the end. A second page sharing the link reads it the same; a mark put on the
// page stays, the stream never opened, and the pages read as the parser alone reads them.
TEST(PdfPages, LinksLeftToTheParserAreReadAloneFromTheirObjectStream) {
    const char* const links[] = {
        "/Type /Annot /Subtype /Link /Rect [360 690 450 720] /A << /S /URI /URI (http://a.example/\\061) >>",
        "/Type /Annot /Subtype /Li#6Ek /Rect [360 690 450 720] /A << /S /URI /URI (http://a.example/1) >>",
        "/Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /URI (http://a.example/1) >> /Rect [360 690 450 720]",
    };
    for (const char* link : links) {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 7 0 R "
              "/Annots [8 0 R 9 0 R] >>");
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents 7 0 R "
              "/Annots [9 0 R] >>");
        b.add("<< /Font 6 0 R >>");
        b.add("<< /F1 11 0 R >>");
        b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Left) Tj 300 0 Td (Right) Tj ET"));
        b.add("<< /Type /Annot /Subtype /Link /Rect [60 690 150 720] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
        b.add(std::string("<< ") + link + " >>");
        b.add("<< /D [4 0 R /XYZ 0 792 null] >>");
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        const std::string pdf = b.build_packed(1, {3, 4, 5, 6, 8, 9, 10, 11});
        std::vector<std::vector<std::string>> got;
        ASSERT_NO_FATAL_FAILURE(links_read_both_ways(pdf, link, std::nullopt, got));
        EXPECT_EQ(got[0], got[1]) << link;
        ASSERT_EQ(got[1].size(), 18u) << link;
        EXPECT_EQ(got[1][0], "-") << link;
        EXPECT_EQ(got[1][4], "http://a.example/1") << link;
        EXPECT_EQ(got[1][13], "http://a.example/1") << link;
    }
}

// A form field is read alone from the object stream holding its page, its links and their
// destinations, leaving the stream unopened; should the parser open it later for another of its
// objects (a resource's own entries), the next page's sweep drops what it holds unread, whether or
// not that page read anything from it.
TEST(PdfPages, StreamOpenedAfterReadingAloneIsSwept) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents 5 0 R "
          "/Annots [6 0 R 7 0 R] >>");
    b.add("<< /Font << /F1 8 0 R >> >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Left) Tj ET"));
    b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [60 690 150 720] >>");
    b.add("<< /Type /Annot /Subtype /Link /Rect [60 690 150 720] /A << /S /GoTo /D 9 0 R >> >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add("<< /D [3 0 R /Fit] >>");
    b.add("<< /Other true >>");
    const std::string pdf = b.build_packed(1, {3, 4, 6, 7, 8, 9, 10});
    // The page's id (read alone, in the stream) and its content's (outside the streams).
    for (ObjId next_read : {ObjId{3, 0}, ObjId{5, 0}}) {
        auto opened = pdf::document::open(pdf);
        ASSERT_TRUE(opened.document) << opened.error;
        const Parser& q = opened.document->qpdf;
        auto pages = pdf::document::pages(*opened.document, true);
        ASSERT_EQ(pages.size(), 1u);
        set_entry(pages[0], "Mark", parse_object("1"));
        Extractor ex;
        pdf::document::SeenLinks seen;
        seen.parser = q;
        auto read = pdf::document::read_page(ex, pages[0], &seen);
        forget_unread_near(q, read.read, read.links_in_place);
        EXPECT_TRUE(get(pages[0], "Mark")) << "opened for the field";
        ASSERT_TRUE(object_at(q, ObjId{10, 0}));  // opens the stream
        forget_unread_near(q, {next_read});
        EXPECT_FALSE(object_at(q, ObjId{9, 0})) << next_read.num;
        auto field = object_at(q, ObjId{6, 0});
        ASSERT_TRUE(field);
        EXPECT_EQ(name_of(get(*field, "Subtype")), std::optional<std::string>("Widget"));
        EXPECT_TRUE(object_at(q, ObjId{10, 0}));
    }
}

// A text field read alone from the object stream holding its page is shown and then let go: the
// parser's cache never holds it (reading it through the parser opens the stream, which puts the
// page back as written), and a second page listing the same field reads it alone again. Both
// pages read as the same file without object streams.
TEST(PdfPages, FieldsReadAloneAreNotKept) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    for (int page = 0; page < 2; ++page)
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> "
              "/Contents 7 0 R /Annots [5 0 R] >>");
    b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect [60 600 300 620] /V (Typed value) "
          "/AP << /N 8 0 R >> >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Body) Tj ET"));
    b.add(PdfBuilder::stream("BT /F1 10 Tf 2 5 Td (Typed value) Tj ET",
                             "/Type /XObject /Subtype /Form /BBox [0 0 240 20] /Resources << /Font << /F1 6 0 R >> >>"));
    const std::string packed = b.build_packed(1, {3, 4, 5, 6});
    auto flat = to_markdown_from_bytes(b.build(1));
    auto alone = to_markdown_from_bytes(packed);
    ASSERT_TRUE(flat && alone);
    EXPECT_EQ(*alone, *flat);
    EXPECT_EQ(*alone, "Body\n\nTyped value\n\n---\n\nBody\n\nTyped value");

    auto opened = pdf::document::open(packed);
    ASSERT_TRUE(opened.document) << opened.error;
    const Parser& q = opened.document->qpdf;
    auto pages = pdf::document::pages(*opened.document, true);
    ASSERT_EQ(pages.size(), 2u);
    set_entry(pages[0], "Mark", parse_object("1"));
    Extractor ex;
    pdf::document::SeenLinks seen;
    seen.parser = q;
    for (const Obj& page : pages) {
        auto read = pdf::document::read_page(ex, page, &seen);
        forget_unread_near(q, read.read, read.links_in_place);
        EXPECT_EQ(read.glyphs.size(), 15u);
    }
    EXPECT_TRUE(get(pages[0], "Mark")) << "the stream stays unopened";
    ASSERT_TRUE(object_at(q, ObjId{5, 0}));
    EXPECT_FALSE(get(pages[0], "Mark")) << "the field was not in the cache";
}

// The one page of a document read as the document's pass reads it (its objects read alone from
// their object streams), and the streams swept after it.
pdf::document::Page read_only_page_alone(const pdf::document::Document& doc) {
    auto pages = pdf::document::pages(doc, true);
    EXPECT_EQ(pages.size(), 1u);
    if (pages.size() != 1) return {};
    Extractor ex;
    pdf::document::SeenLinks seen;
    seen.parser = doc.qpdf;
    auto read = pdf::document::read_page(ex, pages[0], &seen);
    forget_unread_near(doc.qpdf, read.read, read.links_in_place);
    return read;
}

// An object stream the parser opens to follow a reference (a font's differences, below what is
// read alone), is swept once the page is read: a link inside the document beside them goes.
TEST(PdfPages, StreamOpenedToFollowAReferenceIsSwept) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm 5 0 R >> >> "
          "/Contents 4 0 R >>");
    b.add(PdfBuilder::stream("q 1 0 0 1 72 700 cm /Fm Do Q"));
    b.add(PdfBuilder::stream("BT /F1 10 Tf (Drawn) Tj ET",
                             "/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources 6 0 R"));
    b.add("<< /Font << /F1 7 0 R >> >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 9 0 R >>");
    b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    b.add("<< /Type /Encoding /Differences 10 0 R >>");
    b.add("[1 /bullet]");
    const std::string pdf = b.build_packed(1, {6, 7, 8, 9, 10});
    auto opened = pdf::document::open(pdf);
    ASSERT_TRUE(opened.document) << opened.error;
    const Parser& q = opened.document->qpdf;
    auto read = read_only_page_alone(*opened.document);
    EXPECT_EQ(read.glyphs.size(), 5u);
    EXPECT_FALSE(object_at(q, ObjId{8, 0}));
    EXPECT_TRUE(object_at(q, ObjId{7, 0}));
}

// A form's resources and its fonts held in an object stream with a link (as pdfTeX writes a
// graphics manual's pictures) are read alone, down to a simple font's widths and a composite
// font's descendant and its widths: the parser never opens the stream, which would build every
// object in it, and the page reads as the same file without object streams.
TEST(PdfPages, FormFontsAreReadAloneFromTheirObjectStream) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm 5 0 R >> >> "
          "/Contents 4 0 R >>");
    b.add(PdfBuilder::stream("q 1 0 0 1 72 700 cm /Fm Do Q q 1 0 0 1 72 600 cm /Fm Do Q"));
    b.add(PdfBuilder::stream("BT /F1 10 Tf (Wide) Tj /F2 10 Tf 0 -20 Td <00480049> Tj ET",
                             "/Type /XObject /Subtype /Form /BBox [0 0 300 40] /Resources 6 0 R"));
    b.add("<< /Font 7 0 R >>");
    b.add("<< /F1 8 0 R /F2 9 0 R >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 87 /LastChar 87 /Widths 10 0 R "
          "/Encoding /WinAnsiEncoding >>");
    b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [11 0 R] "
          "/ToUnicode 14 0 R >>");
    b.add("[2000]");
    b.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /FontDescriptor 12 0 R /W 13 0 R "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>");
    b.add("<< /Type /FontDescriptor /FontName /Sans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
          "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
    b.add("[72 [1500 250]]");
    b.add(PdfBuilder::stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def "
                             "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0041> <005A> "
                             "<0041> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end"));
    b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    const std::string pdf = b.build_packed(1, {6, 7, 8, 9, 10, 11, 12, 13, 15});
    auto opened = pdf::document::open(pdf);
    ASSERT_TRUE(opened.document) << opened.error;
    const Parser& q = opened.document->qpdf;
    auto read = read_only_page_alone(*opened.document);
    // Never opened, the stream was never swept either: the link is still there.
    EXPECT_TRUE(object_at(q, ObjId{15, 0}));
    const std::vector<Glyph> whole = glyphs_of(b.build(1));
    ASSERT_EQ(read.glyphs.size(), 12u);
    ASSERT_EQ(whole.size(), read.glyphs.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(read.glyphs[i].text, whole[i].text) << i;
        EXPECT_EQ(read.glyphs[i].x, whole[i].x) << i;
        EXPECT_EQ(read.glyphs[i].advance, whole[i].advance) << i;
    }
    // The widths read alone are the font's: "W" is 2 em wide, "H" 1.5 em and "I" a quarter.
    EXPECT_FLOAT_EQ(read.glyphs[0].advance, 20.0f);
    EXPECT_FLOAT_EQ(read.glyphs[4].advance, 15.0f);
    EXPECT_FLOAT_EQ(read.glyphs[5].advance, 2.5f);
}

// A page listed twice is one page, and keeps its links when its list of annotations was set aside:
// it reads as the same file without object streams.
TEST(PdfPages, PageListedTwiceIsOnePageWithItsLinksWhenReadAlone) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
          "/Contents 5 0 R /Annots [6 0 R] >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Linked) Tj ET"));
    b.add("<< /Type /Annot /Subtype /Link /Rect [60 690 150 720] /A << /S /URI /URI (http://a.example/) >> >>");
    auto flat = to_markdown_from_bytes(b.build(1));
    auto packed = to_markdown_from_bytes(b.build_packed(1, {3, 4, 6}));
    ASSERT_TRUE(flat && packed);
    EXPECT_EQ(*packed, *flat);
    EXPECT_EQ(*packed, "[Linked](http://a.example/)");
}

// An annotation whose own flags and field type, read in place, say it shows nothing is never
// read through the parser; where they do not tell (written by reference or twice, a name spelt
// with #, a type inherited) the parser reads it. Either way the page reads as the parser alone
// reads it.
TEST(PdfPages, AnnotationsShowingNothingAreNotRead) {
    struct Case {
        std::string annot;
        const char* shown;  // the page's text after its own "A"
    };
    const std::string field = "/Subtype /Widget /Rect [60 600 300 620] /AP << /N 11 0 R >> ";
    const std::vector<Case> cases = {
        {field + "/FT /Tx", "Value"},
        {field + "/FT /Tx /F 2", ""},
        {field + "/FT /Tx /F 32", ""},
        {field + "/FT /Btn", ""},
        {field + "/FT /Tx /F 6 0 R", ""},
        {field + "/FT /Tx /F 2 /F 0", "Value"},  // the parser keeps the last
        {field + "/FT /T#78", "Value"},
        {field + "/Parent 12 0 R", "Value"},
        {"/Subtype /FreeText /Rect [60 600 300 620] /AP << /N 11 0 R >>", ""},
        {"/Subtype /FreeText /F 4 /Rect [60 600 300 620] /AP << /N 11 0 R >>", "Value"},
    };
    for (const Case& c : cases) {
        PdfBuilder b = page_annotated_by_10();
        b.add("2");
        for (int filler = 7; filler <= 9; ++filler) b.add("null");
        b.add("<< /Type /Annot " + c.annot + " >>");
        b.add(PdfBuilder::stream("BT /F1 10 Tf 2 5 Td (Value) Tj ET",
                                 "/Type /XObject /Subtype /Form /BBox [0 0 240 20] /Resources << /Font << /F1 4 0 R >> >>"));
        b.add("<< /FT /Tx >>");
        for (const std::string& pdf : {b.build(1), b.build_packed(1, {3, 4, 6, 10, 12})}) {
            std::vector<std::string> got;
            for (bool in_place : {true, false}) {
                auto opened = pdf::document::open(pdf);
                ASSERT_TRUE(opened.document) << opened.error;
                auto pages = pdf::document::pages(*opened.document, in_place);
                ASSERT_EQ(pages.size(), 1u);
                Extractor ex;
                pdf::document::SeenLinks seen;
                if (in_place) seen.parser = opened.document->qpdf;
                std::string text;
                for (const Glyph& g : pdf::document::read_page(ex, pages[0], &seen).glyphs) text += g.text;
                got.push_back(text);
            }
            EXPECT_EQ(got[0], got[1]) << c.annot;
            EXPECT_EQ(got[0], "A" + std::string(c.shown)) << c.annot;
        }
    }
}

// A page read alone is let go once read, unless it is read again: listed twice, or standing
// above another page, which inherits its resources. Each file reads as it does without object
// streams; a page let go reads as null.
TEST(PdfPages, PagesLetGoOnceReadUnlessReadAgain) {
    struct Case {
        const char* what;
        std::string kids;
        std::string second_parent;  // the second page's Parent
        const char* markdown;
    };
    const std::vector<Case> cases = {
        {"listed once", "[3 0 R 4 0 R]", "2 0 R", "First\n\n---\n\nSecond"},
        {"listed twice", "[3 0 R 4 0 R 3 0 R]", "2 0 R", "First\n\n---\n\nSecond"},
        {"above another page", "[3 0 R 4 0 R]", "3 0 R", "First\n\n---\n\nSecond"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids " + c.kids + " /Count 3 >>");
        b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> "
              "/Contents 5 0 R >>");
        b.add("<< /Type /Page /Parent " + c.second_parent + " /MediaBox [0 0 612 792] /Contents 6 0 R " +
              (c.second_parent == "2 0 R" ? "/Resources << /Font << /F1 7 0 R >> >> " : "") + ">>");
        b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (First) Tj ET"));
        b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Second) Tj ET"));
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        const std::string packed = b.build_packed(1, {3, 4, 7});
        auto flat = to_markdown_from_bytes(b.build(1));
        auto alone = to_markdown_from_bytes(packed);
        ASSERT_TRUE(flat && alone) << c.what;
        EXPECT_EQ(*alone, *flat) << c.what;
        EXPECT_EQ(*alone, c.markdown) << c.what;
    }
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    const std::string packed = b.build_packed(1, {3});
    auto opened = pdf::document::open(packed);
    ASSERT_TRUE(opened.document) << opened.error;
    auto pages = pdf::document::pages(*opened.document, true);
    ASSERT_EQ(pages.size(), 1u);
    forget_page(opened.document->qpdf, pages[0]);
    EXPECT_FALSE(object_at(opened.document->qpdf, ObjId{3, 0}));
}

// An object read without the parser is dropped from the cache where the parser builds it with
// its object stream: at once when the stream has been swept, at its sweep when it has not. Beside
// it, a link to a URI that was not read that way stays, and one outside the streams is never built.
TEST(PdfPages, ObjectsReadElsewhereLeaveWithTheirStream) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >>");
    for (int i = 0; i < 3; ++i)
        b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (http://a.example/) >> >>");
    for (bool in_streams : {true, false}) {
        std::string pdf = in_streams ? rewrite(b.build(1)) : b.build(1);
        Parser q = load(pdf).parser;
        ASSERT_TRUE(q);
        // The annotations in Annots order, and the page, which the rewrite may have renumbered.
        auto page = q->getRoot().getKey("/Pages").getKey("/Kids").getArrayItem(0);
        std::vector<ObjId> link;
        for (int i = 0; i < 3; ++i) {
            QPDFObjGen og = page.getKey("/Annots").getArrayItem(i).getObjGen();
            link.push_back(ObjId{static_cast<uint32_t>(og.getObj()), static_cast<uint16_t>(og.getGen())});
        }
        ObjId page_id{static_cast<uint32_t>(page.getObjectID()), static_cast<uint16_t>(page.getGeneration())};
        // The page was read above: its stream is parsed but not yet swept.
        forget_unread_near(q, {}, {link[0]});
        forget_unread_near(q, {page_id}, {});
        forget_unread_near(q, {}, {link[1]});
        EXPECT_EQ(!object_at(q, link[0]), in_streams);
        EXPECT_EQ(!object_at(q, link[1]), in_streams);
        EXPECT_TRUE(object_at(q, link[2]));
    }
}

// The scan stays within the bytes it is given, whatever they hold.
TEST(PdfPages, LinkScanOfDamagedBytes) {
    const std::string text = "12 0 obj\n<< /Subtype /Link /Rect [0 0 1 1 2 0 R] /A << /URI (a(b)\\)) /N <4142> /D [1 0 R "
                             "/XYZ null] >> /C [<< /K true >>] % x\n>>\nendobj";
    ASSERT_TRUE(object_body(text, 12, 0));
    testing::read_damaged(text, [](const std::string& t) {
        if (auto body = object_body(t, 12, 0)) scan_link(*body);
        scan_link(t);
    });
    const std::string page = "<< /Type /Page /Annots [12 0 R 13 0 R %c\n 14 0 R] /Contents (x) >>";
    ASSERT_TRUE(find_reference_list(page, "Annots"));
    testing::read_damaged(page, [](const std::string& t) {
        find_reference_list(t, "Annots");
        scan_references(t.substr(t.find('[') == std::string::npos ? 0 : t.find('[')));
    });
}

// A page's list of annotations is set aside only where it is written as the parser reads it: one
// entry, an array of references alone. Cut out, the rest of the page is left whole.
TEST(PdfPages, AnnotationListsFoundAsTheParserReadsThem) {
    struct Case {
        std::string dict;
        std::vector<uint32_t> refs;  // the objects listed; none expected when empty and `found` is false
        bool found;
    };
    const std::vector<Case> cases = {
        {"<< /Type /Page /Annots [1 0 R 2 0 R] /Rotate 90 >>", {1, 2}, true},
        {"<</Annots[1 0 R %c ]\n 2 0 R]>>", {1, 2}, true},
        {"<< /Annots [] >>", {}, true},
        {"<< /Contents (a /Annots [1 0 R]) /Annots [3 0 R] >>", {3}, true},
        {"<< /Annots [1 0 R] /Annots [2 0 R] >>", {}, false},
        {"<< /Annots [1 0 R 5] >>", {}, false},
        {"<< /Annots [1 0 R << /Subtype /Link >>] >>", {}, false},
        {"<< /Annots [0 0 R] >>", {}, false},
        {"<< /Annots [+1 0 R] >>", {}, false},
        {"<< /Annots [1 70000 R] >>", {}, false},
        {"<< /Annots 3 0 R >>", {}, false},
        {"<< /Ann#6Fts [1 0 R] >>", {}, false},
        {"<< /Annots [1 0 R] /X { >>", {}, false},
        {"<< /Annots [1 0 R >>", {}, false},
        {"<< /Type /Page >>", {}, false},
    };
    for (const Case& c : cases) {
        auto got = find_reference_list(c.dict, "Annots");
        ASSERT_EQ(got.has_value(), c.found) << c.dict;
        if (!got) continue;
        std::vector<uint32_t> nums;
        for (const ObjId& id : got->refs) nums.push_back(id.num);
        EXPECT_EQ(nums, c.refs) << c.dict;
        EXPECT_EQ(got->end, c.dict.size()) << c.dict;
        std::string rest = c.dict.substr(0, got->from) + c.dict.substr(got->to);
        EXPECT_FALSE(find_reference_list(rest, "Annots")) << rest;
        EXPECT_TRUE(is_dict(parse_object(rest))) << rest;
    }
}

// Resources written inline on a Pages node (as gropdf writes them) are inherited like referenced
// ones, through every level; the page's own entry for a name wins over an ancestor's.
TEST(PdfPages, ResourcesInheritedInlineOrByReference) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R /F3 5 0 R >> >> >>");
    b.add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Resources 8 0 R >>");
    b.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F3 7 0 R >> >> >>");
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (From the root) Tj /F2 10 Tf 0 -14 Td (from the middle) Tj "
                             "/F3 10 Tf 0 -14 Td (and the page) Tj ET"));
    b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    b.add("<< /Font << /F2 5 0 R >> >>");
    auto md = to_markdown_from_bytes(b.build(1));
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "From the root from the middle **and the page**");
}

// A page's running header and footer, set apart at its top and bottom in one size, or a page
// number alone at the foot, are no headings even when their size ranks as one; a title is.
TEST(PdfEntryPoints, RunningHeaderAndFooterAreNoHeadings) {
    std::string body = "BT /F1 8 Tf 72 700 Td (Apples from the orchard, picked last week) Tj 0 -10 Td "
                       "(Pears still firm, keep them in the cool store) Tj ET ";
    struct Case {
        std::string top, bottom;
        const char* md;
    } cases[] = {
        {"BT /F1 10 Tf 280 760 Td (Sheet1) Tj ET ", "BT /F1 10 Tf 280 40 Td (Page 1) Tj ET ",
         "Sheet1\n\nApples from the orchard, picked last week Pears still firm, keep them in the cool store\n\nPage 1"},
        {"BT /F1 20 Tf 72 760 Td (Harvest report) Tj ET ", "BT /F1 10 Tf 280 40 Td (- 2 -) Tj ET ",
         "# Harvest report\n\nApples from the orchard, picked last week Pears still firm, keep them in the cool store\n\n\\- 2 -"},
        {"BT /F1 10 Tf 72 760 Td (Harvest notes) Tj ET ", "BT /F1 8 Tf 280 40 Td (Draft) Tj ET ",
         "# Harvest notes\n\nApples from the orchard, picked last week Pears still firm, keep them in the cool store\n\nDraft"},
    };
    for (const Case& c : cases) {
        auto md = to_markdown_from_bytes(text_pdf({c.top + body + c.bottom}));
        ASSERT_TRUE(md) << md.error().message;
        EXPECT_EQ(*md, c.md);
    }
}

TEST(PdfEntryPoints, PagesJoinAndRanking) {
    std::string body = "BT /F1 10 Tf 72 600 Td (Some ordinary body words that fill a line.) Tj ET ";
    std::string p1 = "BT /F1 20 Tf 72 700 Td (Big page title) Tj ET " + body;
    std::string pdf = text_pdf({p1, "0 0 m S", body});
    auto md = to_markdown_from_bytes(pdf);
    ASSERT_TRUE(md);
    EXPECT_EQ(*md, "# Big page title\n\nSome ordinary body words that fill a line.\n\n---\n\n"
                   "Some ordinary body words that fill a line.");
}

}  // namespace
}  // namespace brevora::pdf
