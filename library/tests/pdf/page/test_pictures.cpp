// Picture placement and names among the page's blocks (the pictures themselves are not decoded
// here), and the diagnosis of pages that hold only pictures.
#include <gtest/gtest.h>

#include "formats/pdf/pdf.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

using testing::PdfBuilder;

// Pages of content over shared image XObjects /Im1 (JPEG data, then compressed: still a .jpg),
// /Im2 (fax), /Im3 (flate), /Im4 (no filter).
std::string picture_pdf(const std::vector<std::string>& contents) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    // Keeps number 2 for the page tree until the kids are known.
    b.add("");
    int jpg = b.add(PdfBuilder::stream("jpeg", "/Subtype /Image /Width 1 /Height 1 /Filter [/DCTDecode /FlateDecode]"));
    int fax = b.add(PdfBuilder::stream("fax", "/Subtype /Image /Width 1 /Height 1 /Filter /CCITTFaxDecode"));
    int png = b.add(PdfBuilder::stream("x", "/Subtype /Image /Width 1 /Height 1 /Filter /FlateDecode"));
    int raw = b.add(PdfBuilder::stream("x", "/Subtype /Image /Width 1 /Height 1"));
    std::string res = "<< /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << /Im1 " +
                      std::to_string(jpg) + " 0 R /Im2 " + std::to_string(fax) + " 0 R /Im3 " + std::to_string(png) +
                      " 0 R /Im4 " + std::to_string(raw) + " 0 R >> >>";
    std::string kids;
    for (const std::string& c : contents) {
        int cid = b.add(PdfBuilder::stream(c));
        int pid = b.add("<< /Type /Page /Parent 2 0 R /Resources " + res + " /Contents " + std::to_string(cid) +
                        " 0 R >>");
        kids += std::to_string(pid) + " 0 R ";
    }
    b.objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return b.build(1);
}

// s goes into a PDF string unescaped, so it must not contain a backslash or an unpaired
// parenthesis. y is the baseline.
std::string text_at(int y, const std::string& s) {
    return "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (" + s + ") Tj ET\n";
}

// top is the upper edge. PDF y grows upwards and the picture is 50 high, so a top of 760 puts the
// lower edge at 710.
std::string image_at(int x, int top, const std::string& name) {
    return "q 100 0 0 50 " + std::to_string(x) + " " + std::to_string(top - 50) + " cm /" + name + " Do Q\n";
}

// Position decides the order, not the drawing sequence: /Im3 is drawn first at x 300, yet /Im4 at
// x 72 on the same height becomes image_p1_1 and /Im3 image_p1_2. The fax picture gets no
// reference in the text. The second /Im1 on page 1 and the /Im3 on page 2 repeat the names they
// were first given.
TEST(PdfPictures, PlacedBetweenBlocksAndNamedByFirstPage) {
    std::string page1 = image_at(300, 760, "Im3") + image_at(72, 760, "Im4") + text_at(700, "Top words here.") +
                        image_at(72, 650, "Im1") + image_at(72, 600, "Im2") + text_at(500, "Low words here.") +
                        image_at(72, 100, "Im1");
    std::string page2 = text_at(700, "Second page.") + image_at(72, 600, "Im3");
    auto md = to_markdown_from_bytes(picture_pdf({page1, page2}));
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(*md,
              "![](image_p1_1.png)\n\n![](image_p1_2.png)\n\nTop words here.\n\n![](image_p1_3.jpg)\n\n"
              "Low words here.\n\n![](image_p1_3.jpg)\n\n---\n\nSecond page.\n\n![](image_p1_2.png)");
}

// Pages without text get one of two diagnoses: a Flate picture counts as a scan, while pictures
// whose filter is not decoded are listed, three in full and the rest as a number. Five draws of
// the one fax object count as five, giving three entries "and 2 more".
TEST(PdfPictures, PicturesOnlyAreDiagnosed) {
    auto scan = to_markdown_from_bytes(picture_pdf({image_at(72, 700, "Im3")}));
    ASSERT_FALSE(scan);
    EXPECT_EQ(scan.error().message,
              "PDF contains no extractable text (1 page(s) scanned or image-only). OCR is not enabled; pass "
              "list_images to get one rendered image per page.");
    std::string five;
    // Tops run from 700 down to 460 in steps of 60; at 50 high the pictures leave gaps of 10 and
    // do not overlap.
    for (int i = 0; i < 5; ++i) five += image_at(72, 700 - 60 * i, "Im2");
    auto fax = chunk_from_bytes(picture_pdf({five}), modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(fax);
    EXPECT_EQ(fax.error().message,
              "PDF contains no extractable text (1 page(s)), and 5 image(s) could not be decoded: page 1: "
              "CCITTFaxDecode images are not decoded; page 1: CCITTFaxDecode images are not decoded; page 1: "
              "CCITTFaxDecode images are not decoded; and 2 more. This is not a plain scan \u2014 the page content is "
              "present but in a form this build cannot read.");
}

}  // namespace
}  // namespace brevora::pdf
