// Picture decoding: colour spaces, sample unpacking, the Decode inversion, soft masks, the picture
// texts, and the pictures returned with a document.
#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <memory>

#include "formats/pdf/page/document.h"
#include "formats/pdf/page/images.h"
#include "formats/pdf/pdf.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

using testing::PdfBuilder;

// Builds small PDFs in memory and checks how their pictures come out, from single steps up to
// whole documents. Objects opens a file made of given object bodies, and picture_of uses it to
// decode object 3. PNG results go through read_png, which turns them back into RGBA so that
// expectations state pixels, not compressed bytes. The later tests put pictures on pages with
// pages_with and draw, then run the public conversion calls on the file. Object numbers follow the
// order of adding, so the helpers must add the catalog and page tree before anything else.
std::string zip(const std::string& s) {
    uLongf n = compressBound(s.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 9);
    out.resize(n);
    return out;
}

// Width and height are set last in read_png, after the pixels have decoded, so a Png with a zero
// width stands for a failed read.
struct Png {
    uint32_t width = 0, height = 0;
    // The colour type stored in the file, which rgba cannot show because it has an alpha byte per
    // pixel either way; tests use it to tell whether an alpha channel was written.
    uint8_t color_type = 0;
    std::string rgba;  // decoded as 8-bit RGBA
};

Png read_png(const std::string& file) {
    Png p;
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), file.data(), file.size());
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr)) return p;
    size_t size = 0;
    spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    p.rgba.resize(size);
    if (spng_decode_image(ctx.get(), p.rgba.data(), size, SPNG_FMT_RGBA8, 0)) return p;
    p.width = ihdr.width;
    p.height = ihdr.height;
    p.color_type = ihdr.color_type;
    return p;
}

// A document holding the given objects after an empty catalog and page tree (so they are
// objects 3, 4, ...), kept alive with its bytes.
struct Objects {
    std::string bytes;
    // Declared after bytes and so destroyed before it, which keeps the file's bytes in place for
    // as long as the opened document exists.
    pdf::document::OpenResult opened;
    explicit Objects(const std::vector<std::string>& bodies) {
        PdfBuilder b;
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [] /Count 0 >>");
        for (const std::string& s : bodies) b.add(s);
        bytes = b.build(1);
        opened = pdf::document::open(bytes);
    }
    Obj at(int n) const { return object_at(opened.document->qpdf, ObjId{static_cast<uint32_t>(n), 0}).value_or(Obj()); }
};

// Folds success and failure into one string so that a table needs a single expected column: a
// two-entry palette gives "Indexed/1 palette 2", a failure gives its message.
std::string space_result(const Result<ColorSpace>& r) {
    if (!r) return r.error().message;
    // Indexed by the numeric value of Kind, so the order must follow the enum's and a new kind
    // needs a name here.
    static const char* const kinds[] = {"Gray", "Rgb", "Cmyk", "Indexed", "Separation", "DeviceN"};
    std::string s = kinds[static_cast<int>(r->kind)];
    s += "/" + std::to_string(r->components);
    if (!r->palette.empty()) s += " palette " + std::to_string(r->palette.size());
    return s;
}

// Bare names and arrays are read by different rules: /G alone is gray, yet [/G] is refused.
// ICCBased goes by /N, with 1, 3 and 4 accepted, 2 and 5 refused, and a missing /N read as RGB.
// Palette length comes from the data, not from the stated highest index: the seven bytes FF0000
// 00FF00 0A over RGB make two entries and drop the odd byte, and three bytes under a highest index
// of 1 make one entry.
TEST(PdfColorSpaces, ObjectsToSpaces) {
    struct Case {
        std::string object;  // object 3; objects 4 and on as given
        std::vector<std::string> more;
        std::string expected;
    } cases[] = {
        {"/DeviceGray", {}, "Gray/1"},
        {"/G", {}, "Gray/1"},
        {"/CalRGB", {}, "Rgb/3"},
        {"/Lab", {}, "Rgb/3"},
        {"/CMYK", {}, "Cmyk/4"},
        {"/Pattern", {}, "unsupported colour space /Pattern"},
        {"/Indexed", {}, "unsupported colour space /Indexed"},
        {"5", {}, "unreadable colour space"},
        {"[]", {}, "unreadable colour space"},
        {"<< /A 1 >>", {}, "unreadable colour space"},
        {"[/G]", {}, "unsupported colour space /G"},
        {"[5 /DeviceRGB]", {}, "unsupported colour space /"},
        {"[/CalGray << >>]", {}, "Gray/1"},
        {"[/ICCBased 4 0 R]", {PdfBuilder::stream("", "/N 4")}, "Cmyk/4"},
        {"[/ICCBased 4 0 R]", {PdfBuilder::stream("", "/N 3")}, "Rgb/3"},
        {"[/ICCBased 4 0 R]", {PdfBuilder::stream("", "/N 1")}, "Gray/1"},
        {"[/ICCBased 4 0 R]", {PdfBuilder::stream("", "")}, "Rgb/3"},
        {"[/ICCBased 4 0 R]", {PdfBuilder::stream("", "/N 2")}, "unsupported colour space /ICCBased"},
        {"[/ICCBased 4 0 R]", {PdfBuilder::stream("", "/N 5")}, "unsupported colour space /ICCBased"},
        {"[/ICCBased]", {}, "Rgb/3"},
        {"[/Indexed /DeviceRGB 1 <FF000000FF000A>]", {}, "Indexed/1 palette 2"},
        {"[/I /DeviceGray 1 <00FF>]", {}, "Indexed/1 palette 2"},
        {"[/Indexed /DeviceRGB 1 4 0 R]", {PdfBuilder::stream(zip("\x01\x02\x03"), "/Filter /FlateDecode")},
         "Indexed/1 palette 1"},
        {"[/Indexed /DeviceRGB 255]", {}, "indexed colour space has no palette"},
        {"[/Indexed /DeviceRGB 0 ()]", {}, "indexed colour space has an empty palette"},
        {"[/Indexed /DeviceRGB 0 7]", {}, "indexed colour space has no palette"},
        {"[/Indexed]", {}, "indexed colour space has no base"},
        {"[/Indexed /Pattern 0 <00>]", {}, "unsupported colour space /Pattern"},
        {"[/Indexed 3 0 R 0 <00>]", {}, "unreadable colour space"},  // its own base
        {"[/Indexed 4 0 R 0 <00>]", {"[/Indexed 3 0 R 0 <00>]"}, "unreadable colour space"},
        {"[/Separation /Black /DeviceCMYK 4 0 R]", {"<< >>"}, "Separation/1"},
        {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK 4 0 R]", {"<< >>"}, "DeviceN/2"},
        {"[/DeviceN /Cyan /DeviceCMYK 4 0 R]", {"<< >>"}, "unreadable colour space"},
    };
    for (const Case& c : cases) {
        // The tested object goes in first and becomes object 3; the extras follow from 4, which
        // the 4 0 R references in the table count on.
        std::vector<std::string> bodies{c.object};
        bodies.insert(bodies.end(), c.more.begin(), c.more.end());
        Objects doc(bodies);
        ASSERT_TRUE(doc.opened.document) << c.object;
        EXPECT_EQ(space_result(ColorSpace::from_object(doc.at(3))), c.expected) << c.object;
    }
}

// Pins both sides of the nesting limit: eight Indexed levels resolve, while a ninth gives the same
// message as the self-referring cases in ObjectsToSpaces.
TEST(PdfColorSpaces, IndexedBasesNestEightDeep) {
    // With i counting from 0, level i is object 3 + i and names object 4 + i as its base, so
    // chain(8) fills objects 3 to 10 and ends in the plain gray space at object 11.
    auto chain = [](int levels) {
        std::vector<std::string> bodies;
        for (int i = 0; i < levels; ++i)
            bodies.push_back("[/Indexed " + std::to_string(4 + i) + " 0 R 0 <00>]");
        bodies.push_back("/DeviceGray");
        return bodies;
    };
    Objects eight(chain(8)), nine(chain(9));
    EXPECT_EQ(space_result(ColorSpace::from_object(eight.at(3))), "Indexed/1 palette 1");
    EXPECT_EQ(space_result(ColorSpace::from_object(nine.at(3))), "unreadable colour space");
}

// The expected CMYK values are the product of the ink's complement and that of black: for 128
// throughout, 127 * 127 / 255 = 63.25, stored as 63. DeviceN adds its inks and stops at full ink:
// 10 + 20 = 30 gives 255 - 30 = 225, while 200 + 100 = 300 is held at 255 and gives 0.
TEST(PdfColorSpaces, PixelsToRgb) {
    using K = ColorSpace::Kind;
    struct Case {
        ColorSpace cs;
        // One pixel. to_rgb gets a bare pointer without a length, so this must hold a byte per
        // component: four for Cmyk, two for the DeviceN cases.
        std::vector<uint8_t> in;
        std::array<uint8_t, 3> out;
    } cases[] = {
        {ColorSpace::of(K::Cmyk), {0, 0, 0, 0}, {255, 255, 255}},
        {ColorSpace::of(K::Cmyk), {255, 0, 0, 0}, {0, 255, 255}},
        {ColorSpace::of(K::Cmyk), {0, 0, 0, 255}, {0, 0, 0}},
        {ColorSpace::of(K::Cmyk), {128, 128, 128, 128}, {63, 63, 63}},
        {ColorSpace::of(K::Gray), {7}, {7, 7, 7}},
        // Spot colours are ink: full ink is black, none is white.
        {ColorSpace::of(K::Separation), {255}, {0, 0, 0}},
        {ColorSpace::of(K::Separation), {0}, {255, 255, 255}},
        {ColorSpace::of(K::DeviceN, 2), {10, 20}, {225, 225, 225}},
        {ColorSpace::of(K::DeviceN, 2), {200, 100}, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.cs.to_rgb(c.in.data()), c.out);
}

// Narrow samples are stretched to the full 0 to 255 range. The 3-bit case needs 9 bits and has 8,
// so its last sample is read as binary 110 = 6, and 6 * 255 / 7 = 218.6 is stored as 218, or 0xDA.
// Samples past the end of the data count as 0, which is black in gray but white in CMYK. With 16
// bits the high byte is kept.
TEST(PdfImages, SamplesToRgb) {
    using K = ColorSpace::Kind;
    ColorSpace indexed = ColorSpace::of(K::Indexed);
    // Two entries, so that a 2-bit index can miss: 0x4C holds 01 00 11 00, and index 3 comes out
    // black.
    indexed.palette = {{1, 2, 3}, {4, 5, 6}};
    struct Case {
        std::string name, samples;
        // 10001 x 10000 is 100,010,000 pixels, 10,000 more than the size that
        // TenThousandSquaredIsDecoded accepts.
        uint32_t w, h;
        unsigned bits;
        ColorSpace cs;
        // Inversion works on the finished colour, not on the sample: in the indexed case index 0
        // finds 01 02 03, which then becomes FE FD FC. Inverting the index first would give 255,
        // past the end of the palette.
        bool invert;
        std::string expected;  // RGB bytes or the failure text
    } cases[] = {
        // 1-bit rows of width 10 take 2 bytes; the last 6 bits of each row are ignored.
        {"1-bit", "\xFF\xFF\x80\x3F", 10, 2, 1, ColorSpace::of(K::Gray), false,
         std::string(30, '\xFF') + std::string(3, '\xFF') + std::string(27, '\0')},
        {"image mask inverted", "\xA0", 3, 1, 1, ColorSpace::of(K::Gray), true,
         std::string(3, '\0') + std::string(3, '\xFF') + std::string(3, '\0')},
        {"16-bit RGB", "\x12\x34\x56\x78\x9A\xBC", 1, 1, 16, ColorSpace::of(K::Rgb), false, "\x12\x56\x9A"},
        {"4-bit gray", "\xF0", 2, 1, 4, ColorSpace::of(K::Gray), false, std::string("\xFF\xFF\xFF\0\0\0", 6)},
        {"2-bit indexed", "\x4C", 4, 1, 2, indexed, false,
         std::string("\x04\x05\x06\x01\x02\x03\0\0\0\x01\x02\x03", 12)},  // indices 1, 0, 3 (black), 0
        {"indexed inverted", std::string("\x00", 1), 1, 1, 8, indexed, true, "\xFE\xFD\xFC"},
        {"a row short, gray", "\x11", 1, 2, 8, ColorSpace::of(K::Gray), false, std::string("\x11\x11\x11\0\0\0", 6)},
        {"a row short, CMYK", std::string("\0\0\0\0", 4), 1, 2, 8, ColorSpace::of(K::Cmyk), false,
         std::string(6, '\xFF')},
        {"3-bit stays within the data", "\xFF", 3, 1, 3, ColorSpace::of(K::Gray), false,
         std::string(6, '\xFF') + std::string("\xDA\xDA\xDA", 3)},
        {"empty", "", 1, 1, 8, ColorSpace::of(K::Gray), false, "image has no sample data"},
        {"over the pixel cap", "x", 10001, 10000, 8, ColorSpace::of(K::Gray), false, "image is implausibly large"},
    };
    for (const Case& c : cases) {
        auto r = images::to_rgb(c.samples, c.w, c.h, c.bits, c.cs, c.invert);
        EXPECT_EQ(r ? *r : r.error().message, c.expected) << c.name;
    }
}

// Object 3 is the picture; `more` follow as 4, 5, ...
Result<std::string> picture_of(const std::string& image, std::vector<std::string> more = {}) {
    // Front insertion makes the picture object 3 and moves the rest to 4 and up, matching
    // references such as /SMask 4 0 R.
    more.insert(more.begin(), image);
    Objects doc(more);
    return images::picture(doc.at(3));
}

// Width 4294967296 is 2^32, which a cut to 32 bits would turn into 0; it is reported like a
// missing or negative width. 20000 x 6000 is 120,000,000 pixels, over the cap. The Flate byte
// 0xFF, read as raw deflate, has its block type bits set to 3, a value deflate reserves, hence
// "invalid block type".
TEST(PdfImages, PictureTexts) {
    struct Case {
        std::string image, expected;
    } cases[] = {
        {PdfBuilder::stream("x", "/ColorSpace /DeviceGray /Height 1"), "image has no extent"},
        {PdfBuilder::stream("x", "/ColorSpace /DeviceGray /Width -5 /Height 1"), "image has no extent"},
        {PdfBuilder::stream("x", "/ColorSpace /DeviceGray /Width 4294967296 /Height 1"), "image has no extent"},
        {PdfBuilder::stream("x", "/ColorSpace /DeviceGray /Width 20000 /Height 6000"),
         "image is implausibly large (20000x6000)"},
        {PdfBuilder::stream("x", "/Width 1 /Height 1"), "image declares no colour space"},
        {PdfBuilder::stream("x", "/Width 1 /Height 1 /ColorSpace /Pattern"), "unsupported colour space /Pattern"},
        {PdfBuilder::stream("x", "/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode"),
         "CCITTFaxDecode images are not decoded"},
        {PdfBuilder::stream("\xFF", "/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /FlateDecode"),
         "FlateDecode failed: invalid block type"},
        {PdfBuilder::stream("", "/Width 1 /Height 1 /ColorSpace /DeviceGray"), "image has no sample data"},
        {"<< /Width 1 >>", "image object unreadable: expected a stream, found dictionary"},
    };
    for (const Case& c : cases) {
        auto r = picture_of(c.image);
        EXPECT_EQ(r ? std::string("decoded") : r.error().message, c.expected) << c.image;
    }
}

// The dictionaries give no colour space, which PictureTexts shows to be an error for plain
// samples; JPEG data needs none, because it is handed on and not decoded. Filters before the codec
// are undone, so the zipped copy comes back as the original JPEG.
TEST(PdfImages, CodecDataIsReturnedAsStored) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg data";
    struct Case {
        std::string data, filter, expected;
    } cases[] = {
        {jpeg, "/DCTDecode", jpeg},
        {zip(jpeg), "[/FlateDecode /DCTDecode]", jpeg},
        {jpeg, "[/DCTDecode /FlateDecode]", jpeg},  // never inflated
        {"\x00\x00\x00\x0CjP  jp2", "/JPXDecode", "\x00\x00\x00\x0CjP  jp2"},
    };
    for (const Case& c : cases) {
        auto r = picture_of(PdfBuilder::stream(c.data, "/Width 1 /Height 1 /Filter " + c.filter));
        ASSERT_TRUE(r) << c.filter << ": " << r.error().message;
        EXPECT_EQ(*r, c.expected) << c.filter;
    }
    // A filter list written as an object of its own is followed (pdfTeX writes them so).
    auto indirect = picture_of(PdfBuilder::stream(zip(jpeg), "/Width 1 /Height 1 /Filter 4 0 R"),
                               {"[/FlateDecode /DCTDecode]"});
    ASSERT_TRUE(indirect) << indirect.error().message;
    EXPECT_EQ(*indirect, jpeg);
}

// Gray and CMYK pictures are written as truecolour too; in these cases the type with alpha appears
// just where a soft mask could be used. In the DeviceN case the first pixel's inks 0x10 + 0x20 =
// 0x30 leave 0xFF - 0x30 = 0xCF. The image mask's bits 1 0 come out black, then white, because
// Decode [1 0] swaps them, and its declared RGB space and 8 bits are ignored.
TEST(PdfImages, SamplesBecomePng) {
    struct Case {
        std::string name, image;
        std::vector<std::string> more;
        uint32_t w, h;
        uint8_t color_type;
        std::string rgba;
    } cases[] = {
        {"CMYK", PdfBuilder::stream(std::string("\xFF\0\0\0", 4), "/Width 1 /Height 1 /ColorSpace /DeviceCMYK"),
         {}, 1, 1, SPNG_COLOR_TYPE_TRUECOLOR, std::string("\0\xFF\xFF\xFF", 4)},
        {"image mask with Decode [1 0] whatever it says",
         PdfBuilder::stream("\x80", "/Width 2 /Height 1 /ImageMask true /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                    "/Decode [1 0]"),
         {}, 2, 1, SPNG_COLOR_TYPE_TRUECOLOR, std::string("\0\0\0\xFF\xFF\xFF\xFF\xFF", 8)},
        {"16-bit gray through a reference", PdfBuilder::stream("\xAB\xCD", "/Width 1 /Height 1 /ColorSpace 4 0 R /BPC 16 /BitsPerComponent 16"),
         {"/DeviceGray"}, 1, 1, SPNG_COLOR_TYPE_TRUECOLOR, "\xAB\xAB\xAB\xFF"},
        {"CS when ColorSpace is missing", PdfBuilder::stream("\x10", "/Width 1 /Height 1 /CS /G"), {}, 1, 1,
         SPNG_COLOR_TYPE_TRUECOLOR, "\x10\x10\x10\xFF"},
        {"Separation", PdfBuilder::stream("\xFF\x00", "/Width 2 /Height 1 /ColorSpace [/Separation /Spot /DeviceCMYK 4 0 R]"),
         {"<< >>"}, 2, 1, SPNG_COLOR_TYPE_TRUECOLOR, std::string("\0\0\0\xFF\xFF\xFF\xFF\xFF", 8)},
        {"DeviceN", PdfBuilder::stream(std::string("\x10\x20\x00\x00", 4),
                                       "/Width 2 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceCMYK 4 0 R]"),
         {"<< >>"}, 2, 1, SPNG_COLOR_TYPE_TRUECOLOR, "\xCF\xCF\xCF\xFF\xFF\xFF\xFF\xFF"},
        // A 2 x 1 soft mask over a 4 x 2 picture: each mask pixel covers two columns of both rows.
        {"soft mask scaled by nearest pixel",
         PdfBuilder::stream(std::string(8, '\x40'), "/Width 4 /Height 2 /ColorSpace /DeviceGray /SMask 4 0 R"),
         {PdfBuilder::stream(std::string("\x00\xFF", 2), "/Width 2 /Height 1 /ColorSpace /DeviceGray")}, 4, 2,
         SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
         std::string("\x40\x40\x40\0\x40\x40\x40\0\x40\x40\x40\xFF\x40\x40\x40\xFF", 16) +
             std::string("\x40\x40\x40\0\x40\x40\x40\0\x40\x40\x40\xFF\x40\x40\x40\xFF", 16)},
        {"soft mask that cannot be decoded is dropped",
         PdfBuilder::stream("\x40", "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 4 0 R"),
         {PdfBuilder::stream("x", "/Width 1 /Height 1 /Filter /JBIG2Decode")}, 1, 1, SPNG_COLOR_TYPE_TRUECOLOR,
         "\x40\x40\x40\xFF"},
        {"soft mask without a size is dropped",
         PdfBuilder::stream("\x40", "/Width 1 /Height 1 /ColorSpace /DeviceGray /SMask 4 0 R"),
         {PdfBuilder::stream("\x00", "/Width 0 /Height 1")}, 1, 1, SPNG_COLOR_TYPE_TRUECOLOR, "\x40\x40\x40\xFF"},
    };
    for (const Case& c : cases) {
        auto r = picture_of(c.image, c.more);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        // An unreadable PNG shows up as width 0 in the next check.
        Png png = read_png(*r);
        EXPECT_EQ(png.width, c.w) << c.name;
        EXPECT_EQ(png.height, c.h) << c.name;
        EXPECT_EQ(png.color_type, c.color_type) << c.name;
        EXPECT_EQ(png.rgba, c.rgba) << c.name;
    }
}

// 10000 x 10000 is exactly 100,000,000 pixels, the largest count allowed; PictureTexts and
// SamplesToRgb cover sizes above it.
TEST(PdfImages, TenThousandSquaredIsDecoded) {
    auto r = picture_of(PdfBuilder::stream(zip(std::string(100'000'000, '\x7F')),
                                           "/Width 10000 /Height 10000 /ColorSpace /DeviceGray /Filter /FlateDecode"));
    ASSERT_TRUE(r) << r.error().message;
    // Reads the header alone: read_png would need 10000 * 10000 * 4 = 400,000,000 bytes for the
    // pixels.
    spng_ihdr ihdr{};
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), r->data(), r->size());
    ASSERT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
    EXPECT_EQ(ihdr.width, 10000u);
    EXPECT_EQ(ihdr.height, 10000u);
}

// Pages drawing image XObjects /Im1.. (objects given), with optional text.
std::string pages_with(const std::vector<std::string>& images, const std::vector<std::string>& contents) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    // Reserves number 2 for the page tree, whose kids are not known yet; pages can then name 2 0 R
    // as their parent.
    b.add("");
    std::string xobjects;
    for (size_t i = 0; i < images.size(); ++i)
        xobjects += "/Im" + std::to_string(i + 1) + " " + std::to_string(b.add(images[i])) + " 0 R ";
    // Pages share these resources, so /Im1 is the same object wherever it is drawn; the
    // returned-once test depends on that.
    std::string res = "<< /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >> /XObject << " + xobjects + ">> >>";
    std::string kids;
    for (const std::string& c : contents) {
        int cid = b.add(PdfBuilder::stream(c));
        kids += std::to_string(b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + res +
                                     " /Contents " + std::to_string(cid) + " 0 R >>")) +
                " 0 R ";
    }
    // The objects list counts from 0, so index 1 is object 2, the place held above. It must be
    // filled before build writes the file, or the pages would hang from an empty object.
    b.objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return b.build(1);
}

// Places picture n, counted from 1, as a 100 x 100 point square with its lower left corner at (72,
// 600); q and Q undo the matrix so that several draws can be joined in one stream.
std::string draw(int n) { return "q 100 0 0 100 72 600 cm /Im" + std::to_string(n) + " Do Q\n"; }

// Order is by name as plain text, not by page: "image_p10_1.jpg" precedes "image_p1_1.png" because
// '0' sorts before '_'. A picture drawn on several pages keeps the name from the first of them.
TEST(PdfImages, DocumentPicturesAreSortedAndReturnedOnce) {
    const std::string gray = PdfBuilder::stream("\x20", "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray");
    const std::string jpeg = PdfBuilder::stream("\xFF\xD8 j", "/Subtype /Image /Width 1 /Height 1 /Filter /DCT");
    const std::string bad = PdfBuilder::stream("\x20", "/Subtype /Image /Width 1 /Height 1");  // no colour space
    // Eleven pages: the shared gray picture on pages 1 and 3, one that cannot be decoded on page 2,
    // the JPEG on page 10.
    std::vector<std::string> pages(11, "BT /F1 10 Tf 72 700 Td (Words.) Tj ET\n");
    pages[0] += draw(1);
    pages[1] += draw(3);
    pages[2] += draw(1);
    pages[9] += draw(2);
    auto md = to_markdown_with_images_from_bytes(pages_with({gray, jpeg, bad}, pages));
    ASSERT_TRUE(md) << md.error().message;
    ASSERT_EQ(md->images.size(), 2u);
    EXPECT_EQ(md->images[0].name, "image_p10_1.jpg");
    EXPECT_EQ(md->images[0].bytes, "\xFF\xD8 j");
    EXPECT_EQ(md->images[1].name, "image_p1_1.png");
    EXPECT_EQ(read_png(md->images[1].bytes).rgba, "\x20\x20\x20\xFF");
    EXPECT_EQ(md->markdown.find("image_p3"), std::string::npos);
    EXPECT_NE(md->markdown.find("![](image_p2_1.png)"), std::string::npos);  // left out, still referenced
    // First and last positions differ only if the name occurs at least twice, here for pages 1 and
    // 3.
    EXPECT_NE(md->markdown.find("![](image_p1_1.png)"), md->markdown.rfind("![](image_p1_1.png)"));
}

// A file with no text succeeds here, with empty markdown, because one picture decodes; when
// pictures are not asked for, the same bytes are an error.
TEST(PdfImages, TextlessDocumentWithDecodedPictures) {
    const std::string gray = PdfBuilder::stream("\x20", "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray");
    const std::string bad = PdfBuilder::stream("\x20", "/Subtype /Image /Width 1 /Height 1");
    const std::string pdf = pages_with({gray, bad}, {draw(1) + draw(2)});
    auto md = to_markdown_with_images_from_bytes(pdf);
    ASSERT_TRUE(md) << md.error().message;
    EXPECT_EQ(md->markdown, "");
    ASSERT_EQ(md->images.size(), 1u);  // the undecodable one is left out, not an error
    EXPECT_EQ(md->images[0].name, "image_p1_1.png");
    auto chunks = chunk_with_images_from_bytes(pdf, modes::parse("structural", 3, 1, 3, 15));
    ASSERT_TRUE(chunks) << chunks.error().message;
    ASSERT_EQ(chunks->chunks.size(), 1u);
    EXPECT_EQ(chunks->chunks[0].content_type, "image");
    // Without pictures the same file is diagnosed as image-only.
    auto plain = to_markdown_from_bytes(pdf);
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error().message.find("scanned or image-only"), std::string::npos);
}

}  // namespace
}  // namespace brevora::pdf
