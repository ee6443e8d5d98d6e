// The page-rendering fallback: with the system's engine, with an engine that cannot be loaded,
// its raster sizes, and two threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "formats/pdf/page/page_render.h"
#include "formats/pdf/pdf.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

using testing::PdfBuilder;

// Letter pages each drawing one fax-compressed picture: nothing here decodes it.
std::string scan(int pages) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("");
    // One picture object serves the whole file; the warnings still count it once for each page
    // that draws it.
    int im = b.add(PdfBuilder::stream("not fax", "/Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                                                 "/BitsPerComponent 1 /Filter /CCITTFaxDecode"));
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        int c = b.add(PdfBuilder::stream("q 612 0 0 792 0 0 cm /Im1 Do Q"));
        kids += std::to_string(b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject "
                                     "<< /Im1 " + std::to_string(im) + " 0 R >> >> /Contents " +
                                     std::to_string(c) + " 0 R >>")) +
                " 0 R ";
    }
    b.objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return b.build(1);
}

// Reads a big-endian 32-bit number and needs four bytes from at on. The step through uint8_t
// matters where char is signed: a byte 0xFB would otherwise widen to 0xFFFFFFFB and spoil the
// upper bits. 00 00 04 FB gives 4 * 256 + 251 = 1275.
uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

TEST(PdfPageRender, ScanIsRenderedPageByPage) {
    const std::string pdf = scan(3);
    auto md = to_markdown_with_images_from_bytes(pdf);
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(md->markdown, "");
    ASSERT_EQ(md->images.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const NamedImage& im = md->images[i];
        EXPECT_EQ(im.name, "page_" + std::to_string(i + 1) + ".png");
        // The height read at offset 20 reaches byte 23, so the length has to be checked before
        // be32 runs.
        ASSERT_GT(im.bytes.size(), 24u);
        EXPECT_EQ(im.bytes.substr(1, 3), "PNG");
        // Points are 1/72 inch: 612 / 72 * 150 = 1275 and 792 / 72 * 150 = 1650. The width sits at
        // 16, after the 8-byte signature and the chunk's length and type.
        EXPECT_EQ(be32(im.bytes, 16), 1275u);  // IHDR width and height at 150 dpi
        EXPECT_EQ(be32(im.bytes, 20), 1650u);
    }
    auto chunks = chunk_with_images_from_bytes(pdf, modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(chunks) << chunks.error().message;
    EXPECT_EQ(chunks->chunks.size(), 3u);
    EXPECT_EQ(chunks->images.size(), 3u);
    // Without pictures the page pass's warning explains the file.
    auto plain = to_markdown_from_bytes(pdf);
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error().message.find("3 image(s) could not be decoded: page 1: CCITTFaxDecode images are not "
                                         "decoded; page 2: CCITTFaxDecode"),
              std::string::npos)
        << plain.error().message;
}

TEST(PdfPageRender, MissingEngineIsTheRendererError) {
    page_render::set_engine_soname_for_testing("libbrevora-no-such-engine.so.0");
    auto md = to_markdown_with_images_from_bytes(scan(1));
    // Undone before the first assertion, since a failing ASSERT returns at once and would leave
    // later tests with the missing engine.
    page_render::set_engine_soname_for_testing(nullptr);
    ASSERT_FALSE(md);
    EXPECT_EQ(md.error().kind, ChunkError::Kind::Parse);
    EXPECT_EQ(md.error().message.rfind("Failed to render PDF pages: ", 0), 0u) << md.error().message;
    EXPECT_NE(md.error().message.find("libbrevora-no-such-engine.so.0"), std::string::npos);
    // The system's engine is loaded again afterwards.
    EXPECT_TRUE(to_markdown_with_images_from_bytes(scan(1)));
}

// The engine name cannot be loaded, so getting the no-text message and not the renderer error
// shows that a file with zero pages does not reach the loading step.
TEST(PdfPageRender, RendererIsNotStartedWithoutPages) {
    page_render::set_engine_soname_for_testing("libbrevora-no-such-engine.so.0");
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [] /Count 0 >>");
    auto md = to_markdown_with_images_from_bytes(b.build(1));
    page_render::set_engine_soname_for_testing(nullptr);
    ASSERT_FALSE(md);
    EXPECT_EQ(md.error().message,
              "PDF contains no extractable text (0 page(s) scanned or image-only). OCR is not enabled; pass "
              "list_images to get one rendered image per page.");
}

// At 150 dpi 595.28 points are 1240.2 pixels, rounded up to 1241. 14400 points would be 30,000
// pixels a side, 900,000,000 in total, nine times the cap, so each side shrinks by 3 to 10,000. A
// side of 100000 points is cut to 32767, and the other shrinks by the same factor, from about 21
// to 3. A side of zero or less makes the result 1 x 1.
TEST(PdfPageRender, RasterSizes) {
    struct Case {
        double w, h;
        int pw, ph;
    } cases[] = {
        {612, 792, 1275, 1650},
        {595.28, 841.89, 1241, 1754},
        {14400, 14400, 10000, 10000},  // 30,000 squared at 150 dpi: scaled to the pixel cap
        {100000, 10, 32767, 3},        // the rasterizer's longest side
        {0, 792, 1, 1},
        {-1, 5, 1, 1},
    };
    for (const Case& c : cases) {
        auto [pw, ph] = page_render::raster_size(c.w, c.h);
        EXPECT_EQ(pw, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(ph, c.ph) << c.w << "x" << c.h;
        EXPECT_LE(uint64_t(pw) * ph, 100'000'000u);
    }
}

// The single-threaded result is the reference for both threads, so rendering has to be repeatable
// as well as free of interference between calls.
TEST(PdfPageRender, TwoThreadsAtOnce) {
    const std::string pdf = scan(2);
    auto once = page_render::render_pages(pdf);
    ASSERT_TRUE(once) << once.error().message;
    Result<ImageList> a = ImageList{}, b = ImageList{};
    std::thread t1([&] { a = page_render::render_pages(pdf); });
    std::thread t2([&] { b = page_render::render_pages(pdf); });
    // Both joins come before ASSERT_TRUE can return, because destroying a thread that is still
    // joinable ends the process; they also make a and b ready to read.
    t1.join();
    t2.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *once);
    EXPECT_EQ(*b, *once);
}

}  // namespace
}  // namespace brevora::pdf
