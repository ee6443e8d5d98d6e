// The input-driven caps of the PDF reader, each met by a small hostile input.
#include <gtest/gtest.h>

#include "base/core_limits.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/page/content.h"
#include "formats/pdf/page/document.h"
#include "formats/pdf/pdf.h"
#include "formats/pdf/layout/ruled.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

using testing::PdfBuilder;

Obj helvetica_resources() {
    return parse_object("<< /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
}

TEST(PdfCaps, GlyphsPerPage) {
    std::string content = "BT /F1 1 Tf (" + std::string(limits::PDF_GLYPHS_PER_PAGE_MAX + 10, 'A') + ") Tj ET";
    Extractor ex;
    PageContent pc;
    ex.run_page(content, helvetica_resources(), Matrix{}, pc);
    EXPECT_EQ(pc.glyphs.size(), limits::PDF_GLYPHS_PER_PAGE_MAX);
}

// Every line a page paints along an axis is a rule up to the cap, and a path that is never painted
// holds a bounded number of pieces.
TEST(PdfCaps, RulesPerPage) {
    std::string content;
    for (size_t i = 0; i < limits::PDF_RULES_PER_PAGE_MAX + 10; ++i)
        content += "0 " + std::to_string(i) + " m 10 " + std::to_string(i) + " l S\n";
    Extractor ex;
    PageContent pc;
    ex.run_page(content, Obj{}, Matrix{}, pc);
    EXPECT_EQ(pc.rules.size(), limits::PDF_RULES_PER_PAGE_MAX);
    std::string long_path = "0 0 m";
    for (size_t i = 0; i < limits::PDF_PATH_PIECES_MAX + 10; ++i) long_path += " 10 " + std::to_string(i) + " l";
    PageContent one;
    ex.run_page(long_path + " S", Obj{}, Matrix{}, one);
    EXPECT_EQ(one.rules.size(), limits::PDF_PATH_PIECES_MAX);
}

// Framed grids past the cap are left to the page's text.
TEST(PdfCaps, RuledGridsPerPage) {
    std::vector<Rule> rules;
    std::vector<Glyph> glyphs;
    for (size_t k = 0; k < limits::PDF_RULED_GRIDS_PER_PAGE_MAX + 5; ++k) {
        float top = 10000 - 40.0f * static_cast<float>(k);
        for (float y : {top, top - 15, top - 30}) rules.push_back({0, y, 100, y});
        for (float x : {0.0f, 50.0f, 100.0f}) rules.push_back({x, top - 30, x, top});
        for (float y : {top - 12, top - 27})
            for (float x : {5.0f, 55.0f}) {
                Glyph g;
                g.text = "a";
                g.x = x, g.y = y, g.size = 8, g.advance = 4;
                glyphs.push_back(g);
            }
    }
    size_t all = glyphs.size();
    EXPECT_EQ(ruled::take(glyphs, rules).size(), limits::PDF_RULED_GRIDS_PER_PAGE_MAX);
    EXPECT_EQ(glyphs.size(), all - 4 * limits::PDF_RULED_GRIDS_PER_PAGE_MAX);
}

TEST(PdfCaps, DocumentContentBudget) {
    Extractor ex(100);
    PageContent pc;
    std::string page = "BT /F1 10 Tf (AB) Tj ET";  // 23 bytes
    for (int i = 0; i < 6; ++i) ex.run_page(page, helvetica_resources(), Matrix{}, pc);
    EXPECT_EQ(pc.glyphs.size(), 8u);  // four runs fit in 100 bytes; later ones are skipped
}

TEST(PdfCaps, FormRunsPerPage) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X 5 0 R >> >> /Contents 4 0 R >>");
    std::string draws;
    for (size_t i = 0; i < limits::PDF_FORM_RUNS_PER_PAGE_MAX + 100; ++i) draws += "/X Do\n";
    b.add(PdfBuilder::stream(draws));
    b.add(PdfBuilder::stream("BT /F1 10 Tf (A) Tj ET", "/Subtype /Form /Resources << /Font << /F1 << /Subtype "
                                                       "/Type1 /BaseFont /Helvetica >> >> >>"));
    std::string pdf = b.build(1);
    auto opened = pdf::document::open(pdf);
    ASSERT_TRUE(opened.document);
    Extractor ex;
    auto page = pdf::document::read_page(ex, pdf::document::pages(*opened.document).at(0));
    EXPECT_EQ(page.glyphs.size(), limits::PDF_FORM_RUNS_PER_PAGE_MAX);
}

TEST(PdfCaps, ParentCycleEndsTheAttributeSearch) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 5 0 R >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 << /Subtype /Type1 "
          "/BaseFont /Helvetica >> >> >> >>");
    b.add(PdfBuilder::stream("BT /F1 10 Tf 72 700 Td (Cycle) Tj ET"));
    b.add("<< /Type /Pages /Parent 2 0 R /Rotate 90 >>");
    std::string pdf = b.build(1);
    auto opened = pdf::document::open(pdf);
    ASSERT_TRUE(opened.document);
    auto pages = pdf::document::pages(*opened.document);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(pdf::document::inherited(pages[0], "MediaBox"));
    ASSERT_TRUE(pdf::document::inherited(pages[0], "Rotate"));  // found on the way, before the cycle closes
    auto md = to_markdown_from_bytes(pdf);
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md, "Cycle");
}

TEST(PdfCaps, UndecodableContentContributesNothing) {
    // (The stage cap itself is met in the filter tests, with a small cap.)
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    b.add(PdfBuilder::stream("garbage that is not deflate", "/Filter /FlateDecode"));
    auto md = to_markdown_from_bytes(b.build(1));
    ASSERT_FALSE(md);
    EXPECT_EQ(md.error().message.rfind("PDF contains no extractable text (1 page(s)", 0), 0u);
}

}  // namespace
}  // namespace brevora::pdf

namespace brevora::pdf {
namespace {

TEST(PdfCaps, LongRunOfSegmentedLinesStaysLinear) {
    // Lines of two segments whose starts never repeat: no table anywhere in the run, and only a
    // bounded number of table tries from inside it.
    std::vector<Line> ls;
    for (int i = 0; i < 20000; ++i) {
        Line l;
        l.size = 10;
        float x = static_cast<float>(i) * 40;
        l.segments = {{"a", x, x + 5}, {"b", x + 20, x + 25}};
        l.text = "a b";
        l.spans = {{"a b", nullptr, false, false}};
        l.x0 = x;
        l.x1 = x + 25;
        ls.push_back(std::move(l));
    }
    auto bs = blocks::build(ls, Style{});
    EXPECT_FALSE(bs.empty());
    for (const Block& b : bs) EXPECT_NE(b.kind, Block::Kind::Table);
}

}  // namespace
}  // namespace brevora::pdf
