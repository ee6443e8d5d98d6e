// Spreadsheet pictures on hand-built packages: relationship targets, the OOXML sheet -> drawing ->
// media walk (alternative texts, sharing, alternate content, broken parts, folders, caps) and the
// OpenDocument frames of content.xml.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/spreadsheet/images.h"
#include "codecs/image_naming.h"
#include "zip_builder.h"

namespace brevora::spreadsheet::images {
namespace {

using testing::ZipBuilder;

// The eight bytes of the PNG signature followed by filler. Nothing decodes the picture here, so
// the tests depend only on these exact bytes and on the name derived from them. GIF below differs
// in content as well, which is what keeps the two apart in the image list.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "red";
const std::string GIF = "GIF89a-blue";

// The body goes in unescaped and unchecked, so a test can pass a cut-off or malformed element and
// still get the surrounding root.
std::string rels(const std::string& body) { return "<Relationships>" + body + "</Relationships>"; }

// The arguments are pasted in raw, so any XML special character has to arrive already escaped. The
// kind of relationship is the last segment of the Type address, as in ".../relationships/drawing".
std::string rel(std::string_view id, std::string_view type, std::string_view target) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"http://x/relationships/" + std::string(type) +
           "\" Target=\"" + std::string(target) + "\"/>";
}

// The attributes are pasted in as written so that a test can omit them, repeat one or pre-escape a
// value; an empty string still gives well-formed XML. `embed` must match a relationship id in the
// drawing's own .rels part, or the picture is dropped.
std::string pic(std::string_view c_nv_pr_attrs, std::string_view embed) {
    return "<xdr:twoCellAnchor><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" " + std::string(c_nv_pr_attrs) +
           "/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + std::string(embed) +
           "\"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>";
}

std::string drawing(const std::string& body) { return "<xdr:wsDr>" + body + "</xdr:wsDr>"; }

// A workbook whose sheets S1.. each point at the drawings given for them.
struct Book {
    ZipBuilder zip;
    // Writes only the workbook and its relationships, never the worksheet parts themselves. The
    // walk needs just a sheet's path, from which it finds the _rels part next to it.
    explicit Book(size_t sheets) {
        std::string list, wb_rels;
        // Counts from 1 so that sheet name, relationship id and part name share a number: S2 has
        // rId2, which leads to worksheets/sheet2.xml. The sheet_index expected in the results
        // counts from 0 instead.
        for (size_t i = 1; i <= sheets; ++i) {
            list += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
            wb_rels += rel("rId" + std::to_string(i), "worksheet", "worksheets/sheet" + std::to_string(i) + ".xml");
        }
        zip.add("xl/workbook.xml", "<workbook><sheets>" + list + "</sheets></workbook>");
        zip.add("xl/_rels/workbook.xml.rels", rels(wb_rels));
    }
    // Returns the book so that calls chain; standard() does the same, and the two can be mixed in
    // one expression.
    Book& add(std::string name, std::string_view data) {
        zip.add(std::move(name), data);
        return *this;
    }
    // Sheet N shows drawing1 of the standard layout holding `body`, its picture rId1 -> image1.png.
    Book& standard(size_t sheet, const std::string& body) {
        // The number pairs sheet N with drawing N, while every standard drawing points at the same
        // image1.png. That media part is not added here: the test must add it, or the pictures
        // resolve to a missing part and vanish.
        const std::string n = std::to_string(sheet);
        add("xl/worksheets/_rels/sheet" + n + ".xml.rels", rels(rel("rId1", "drawing", "../drawings/drawing" + n + ".xml")));
        add("xl/drawings/_rels/drawing" + n + ".xml.rels", rels(rel("rId1", "image", "../media/image1.png")));
        add("xl/drawings/drawing" + n + ".xml", drawing(body));
        return *this;
    }
};

// Holds both outputs of a collection: one entry in `placed` per picture shown on a sheet, and one
// in `images` per distinct picture.
struct Collected {
    std::vector<SheetImageInfo> placed;
    ImageList images;
};

// The position of a name in the list becomes sheet_index, and the default list fits a three-sheet
// Book. Tests with fewer sheets pass their own list.
Collected collect(const std::string& bytes, std::vector<std::string> names = {"S1", "S2", "S3"}) {
    Collected c;
    c.placed = collect_all_sheet_images(bytes, names, c.images);
    return c;
}

// Same shape as collect(), for the OpenDocument walk. The default names match the table:name
// values that most of the bodies below use.
Collected collect_ods(const std::string& bytes, std::vector<std::string> names = {"First", "Second"}) {
    Collected c;
    c.placed = collect_all_ods_images(bytes, names, c.images);
    return c;
}

// The name does not depend on the stem or the letter case of the path: image1.png, p.PNG and
// logo.PNG are all expected to give this same name for these bytes. The optional is dereferenced
// unchecked, so the extension has to be one that yields a name.
std::string png_name() { return *image_naming::name_for_path(PNG, "x.png"); }

TEST(XlsxImages, ResolvesTargetsAgainstTheirFolder) {
    // Starting from xl/drawings, "../media/image1.png" drops "drawings" and gives
    // xl/media/image1.png. Climbing above the root stops there, so three ".." leave just a.png. A
    // leading slash ignores the base folder, and empty or "." segments disappear, which turns
    // "///" into an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"../media/image1.png", "xl/media/image1.png"},
        {"media/./a.png", "xl/drawings/media/a.png"},
        {"../../../a.png", "a.png"},
        {"/xl/media/image1.png", "xl/media/image1.png"},
        {"//xl//media/x.png", "xl/media/x.png"},
        {"///", ""},
    };
    for (const auto& [target, want] : cases) EXPECT_EQ(resolve_relative_path("xl/drawings", target), want) << target;
}

TEST(XlsxImages, DrawingTargetsKeepOrderAndAreAllOrNothing) {
    // Only two of the four relationships count: "b" has another type and "c" an empty target.
    // Listing d2 before d1 shows that document order is kept rather than sorted.
    const std::string good = rels(rel("a", "drawing", "../drawings/d2.xml") + rel("b", "vmlDrawing", "../v.vml") +
                                  rel("c", "drawing", "") + rel("d", "drawing", "/xl/drawings/d1.xml"));
    EXPECT_EQ(drawing_targets_from_rels(good), (std::vector<std::string>{"xl/drawings/d2.xml", "xl/drawings/d1.xml"}));
    // The second argument is the folder of the sheet part. It moves the relative target from
    // xl/drawings to xl/sheets/drawings but leaves the absolute one alone.
    EXPECT_EQ(drawing_targets_from_rels(good, "xl/sheets/deep"),
              (std::vector<std::string>{"xl/sheets/drawings/d2.xml", "xl/drawings/d1.xml"}));
    // A malformed element after a valid relationship loses the whole part.
    EXPECT_TRUE(drawing_targets_from_rels(rels(rel("a", "drawing", "../drawings/d.xml") + "<Relationship Id=\"b\"")).empty());
    // A wrong closing tag has the same effect as a cut-off element, even though the relationship
    // before it was complete.
    EXPECT_TRUE(drawing_targets_from_rels("<Relationships><Relationship Type=\"x/drawing\" Target=\"d\"/></Oops>").empty());
    // Attributes count by their local name, and a repeated one by its last value.
    EXPECT_EQ(drawing_targets_from_rels(rels("<p:Relationship p:Type=\"x/image\" r:Type=\"x/drawing\" "
                                             "r:Target=\"../drawings/d.xml\"/>")),
              (std::vector<std::string>{"xl/drawings/d.xml"}));
}

TEST(XlsxImages, AlternativeTextRules) {
    // A trimmed, non-blank descr wins over name. A name made of a stock word, a space and a number
    // counts as no text, whatever its letter case, so "IMAGE 7" gives nothing while "Picture1",
    // without the space, is kept. The title is ignored, and a repeated descr takes its last value.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"name=\"Picture 1\"", std::nullopt},
        {"name=\"Logo\"", "Logo"},
        {"name=\"Picture 3\" descr=\"  A chart of sales \"", "A chart of sales"},
        {"name=\"Logo\" descr=\"   \"", "Logo"},
        {"name=\"Picture1\"", "Picture1"},
        {"name=\"IMAGE 7\"", std::nullopt},
        {"name=\"Content Placeholder 2\"", std::nullopt},
        {"name=\"Graphic 4\"", std::nullopt},
        {"descr=\"Q&amp;A\"", "Q&A"},
        {"name=\"x\" title=\"ignored\" descr=\"first\" descr=\"second\"", "second"},
    };
    for (const auto& [attrs, want] : cases) {
        Book book(1);
        book.standard(1, pic(attrs, "rId1")).add("xl/media/image1.png", PNG);
        const auto c = collect(book.zip.build(), {"S1"});
        // ASSERT rather than EXPECT, because the next lines index placed[0] and would read past
        // the end of an empty vector.
        ASSERT_EQ(c.placed.size(), 1u) << attrs;
        EXPECT_EQ(c.placed[0].alt_text, want) << attrs;
        EXPECT_EQ(c.placed[0].sheet_name, "S1");
        EXPECT_EQ(c.placed[0].image_name, png_name());
    }
}

TEST(XlsxImages, SharedPicturesAreListedOnceAndPlacedEachTime) {
    Book book(3);
    // Sheet 1 shows the picture twice; sheets 2 and 3 share one drawing (sheet 2 has none of its own).
    book.standard(1, pic("name=\"A\"", "rId1") + pic("name=\"B\"", "rId1"))
        .add("xl/worksheets/_rels/sheet2.xml.rels", rels(rel("rId1", "drawing", "../drawings/shared.xml")))
        .add("xl/worksheets/_rels/sheet3.xml.rels", rels(rel("rId9", "drawing", "../drawings/shared.xml")))
        .add("xl/drawings/_rels/shared.xml.rels", rels(rel("p", "image", "../media/other.gif")))
        .add("xl/drawings/shared.xml", drawing(pic("name=\"C\"", "p")))
        .add("xl/media/image1.png", PNG)
        .add("xl/media/other.gif", GIF);
    const auto c = collect(book.zip.build());
    // Two placements from sheet 1 plus one each from sheets 2 and 3. Sharing a drawing part does
    // not merge placements.
    ASSERT_EQ(c.placed.size(), 4u);
    const std::string gif = *image_naming::name_for_path(GIF, "x.gif");
    EXPECT_EQ(c.placed[0].image_name, png_name());
    EXPECT_EQ(c.placed[1].image_name, png_name());
    EXPECT_EQ(c.placed[1].alt_text, "B");
    EXPECT_EQ(c.placed[2].sheet_name, "S2");
    EXPECT_EQ(c.placed[2].sheet_index, 1u);
    EXPECT_EQ(c.placed[3].sheet_name, "S3");
    EXPECT_EQ(c.placed[3].sheet_index, 2u);
    EXPECT_EQ(c.placed[3].image_name, gif);
    // Four placements, two distinct pictures. The list follows first appearance, so the PNG of
    // sheet 1 comes before the GIF first met on sheet 2.
    ASSERT_EQ(c.images.size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the braced value into two macro
    // arguments at its comma.
    EXPECT_EQ(c.images[0], (NamedImage{png_name(), PNG}));
    EXPECT_EQ(c.images[1], (NamedImage{gif, GIF}));
}

TEST(XlsxImages, DroppedPictures) {
    Book book(1);
    // Spelled out instead of using standard(), because this drawing needs several relationships.
    // Each picture but the last fails for one reason: an EMF file, a web address, a missing part,
    // an unknown id, no blip, or an empty element. The chart frame is not a picture at all.
    book.add("xl/worksheets/_rels/sheet1.xml.rels", rels(rel("rId1", "drawing", "../drawings/drawing1.xml")))
        .add("xl/drawings/_rels/drawing1.xml.rels",
             rels(rel("e", "image", "../media/a.emf") + rel("x", "image", "http://example.com/a.png") +
                  rel("m", "image", "../media/missing.png") + rel("c", "chart", "../charts/chart1.xml") +
                  rel("ok", "image", "../media/image1.png")))
        .add("xl/drawings/drawing1.xml",
             drawing(pic("name=\"emf\"", "e") + pic("name=\"ext\"", "x") + pic("name=\"gone\"", "m") +
                     pic("name=\"none\"", "nope") + "<xdr:pic><xdr:cNvPr name=\"noblip\"/></xdr:pic>" +
                     "<xdr:graphicFrame><a:graphic><c:chart r:id=\"c\"/></a:graphic></xdr:graphicFrame>" +
                     "<xdr:pic/>" + pic("name=\"kept\"", "ok")))
        .add("xl/media/a.emf", "EMF")
        .add("xl/media/image1.png", PNG);
    const auto c = collect(book.zip.build(), {"S1"});
    ASSERT_EQ(c.placed.size(), 1u);
    EXPECT_EQ(c.placed[0].alt_text, "kept");
    // A dropped picture must leave no trace in the image list either; the EMF bytes are present in
    // the package but are not listed.
    EXPECT_EQ(c.images.size(), 1u);
}

TEST(XlsxImages, BrokenPartsShrinkTheResult) {
    // The sheet's relationships break after a valid drawing relationship: nothing from that sheet.
    Book book(2);
    // The stray <broken> element is closed by the wrong tag, which ends the reading of drawing 2
    // there. "D" is well-formed but comes after the break, so it is lost.
    book.standard(1, pic("name=\"A\"", "rId1"))
        .standard(2, pic("name=\"B\"", "rId1") + pic("name=\"C\"", "rId1") + "<xdr:pic><broken></xdr:pic>" +
                         pic("name=\"D\"", "rId1"))
        .add("xl/media/image1.png", PNG);
    auto bytes = book.zip.build();
    auto c = collect(bytes, {"S1", "S2"});
    // Sheet 2's drawing breaks after its second picture: those two stay.
    ASSERT_EQ(c.placed.size(), 3u);
    // Index 0 is "A" from sheet 1, then "B" and "C" from sheet 2, so damage in one sheet's drawing
    // does not touch another sheet.
    EXPECT_EQ(c.placed[2].alt_text, "C");

    // The drawing, its relationships and the picture are all intact here. Only the unfinished
    // element after the closed root of the sheet's .rels part empties the result.
    Book bad(1);
    bad.add("xl/worksheets/_rels/sheet1.xml.rels",
            rels(rel("rId1", "drawing", "../drawings/drawing1.xml")) + "<Relationship")
        .add("xl/drawings/_rels/drawing1.xml.rels", rels(rel("rId1", "image", "../media/image1.png")))
        .add("xl/drawings/drawing1.xml", drawing(pic("", "rId1")))
        .add("xl/media/image1.png", PNG);
    EXPECT_TRUE(collect(bad.zip.build(), {"S1"}).placed.empty());

    // Input that is not a zip gives an empty result and leaves the caller's list empty, with no
    // exception.
    ImageList images;
    EXPECT_TRUE(collect_all_sheet_images("not a zip at all", {"S1"}, images).empty());
    EXPECT_TRUE(images.empty());
}

TEST(XlsxImages, AlternateContentGivesOneBranch) {
    // Both branches hold a picture, so reading the two would place the same image twice. The
    // Choice wins and the Fallback is skipped.
    const std::string choice_and_fallback =
        "<mc:AlternateContent><mc:Choice Requires=\"a14\">" + pic("name=\"Choice\"", "rId1") +
        "</mc:Choice><mc:Fallback>" + pic("name=\"Fallback\"", "rId1") + "</mc:Fallback></mc:AlternateContent>";
    // The first Choice holds only a shape. A later Choice is not tried, although this one has a
    // picture; the walk goes from the first Choice straight to the Fallback.
    const std::string empty_choice = "<mc:AlternateContent><mc:Choice Requires=\"x\"><xdr:sp/></mc:Choice>"
                                     "<mc:Choice Requires=\"y\">" + pic("name=\"Second\"", "rId1") +
                                     "</mc:Choice><mc:Fallback>" + pic("name=\"Fallback\"", "rId1") +
                                     "</mc:Fallback></mc:AlternateContent>";
    Book book(1);
    book.standard(1, choice_and_fallback + empty_choice + pic("name=\"After\"", "rId1"))
        .add("xl/media/image1.png", PNG);
    const auto c = collect(book.zip.build(), {"S1"});
    std::vector<std::optional<std::string>> alts;
    for (const auto& p : c.placed) alts.push_back(p.alt_text);
    // Comparing the whole list checks count and order together. "After" shows that normal reading
    // resumes once the alternate blocks have closed.
    EXPECT_EQ(alts, (std::vector<std::optional<std::string>>{"Choice", "Fallback", "After"}));
}

TEST(XlsxImages, FoldersAndFallbackNames) {
    // A sheet part outside worksheets/ and a drawing in a sub-folder with its own _rels.
    ZipBuilder z;
    // Each target resolves against the folder of the part that names it: /xl/parts/s.xml, then
    // pics/d.xml gives xl/parts/pics/d.xml, then img/p.PNG gives xl/parts/pics/img/p.PNG. The
    // .rels part under xl/drawings is a decoy for a same-named drawing; using it would lead to a
    // missing picture and an empty result.
    z.add("xl/workbook.xml", "<workbook><sheets><sheet name=\"Deep\" r:id=\"r1\"/></sheets></workbook>")
        .add("xl/_rels/workbook.xml.rels", rels(rel("r1", "worksheet", "/xl/parts/s.xml")))
        .add("xl/parts/_rels/s.xml.rels", rels(rel("d", "drawing", "pics/d.xml")))
        .add("xl/parts/pics/_rels/d.xml.rels", rels(rel("i", "image", "img/p.PNG")))
        .add("xl/drawings/_rels/d.xml.rels", rels(rel("i", "image", "../media/wrong.png")))
        .add("xl/parts/pics/d.xml", drawing(pic("name=\"Deep\"", "i")))
        .add("xl/parts/pics/img/p.PNG", PNG);
    auto c = collect(z.build(), {"Deep"});
    ASSERT_EQ(c.placed.size(), 1u);
    EXPECT_EQ(c.placed[0].image_name, png_name());

    // A binary workbook: no workbook.xml, sheet N found through sheetN.bin.rels.
    ZipBuilder b;
    b.add("xl/workbook.bin", "binary")
        .add("xl/worksheets/_rels/sheet3.bin.rels", rels(rel("d", "drawing", "../drawings/drawing1.xml")))
        .add("xl/drawings/_rels/drawing1.xml.rels", rels(rel("i", "image", "../media/image1.png")))
        .add("xl/drawings/drawing1.xml", drawing(pic("name=\"Bin\"", "i")))
        .add("xl/media/image1.png", PNG);
    // Without a workbook.xml the position in the name list picks the part, so the third name goes
    // with sheet3.bin.rels. The first two sheets have no relationships, and they neither add
    // anything nor shift the index of "C".
    c = collect(b.build(), {"A", "B", "C"});
    ASSERT_EQ(c.placed.size(), 1u);
    EXPECT_EQ(c.placed[0].sheet_name, "C");
    EXPECT_EQ(c.placed[0].sheet_index, 2u);
}

TEST(XlsxImages, ManyAnchorsOfOnePictureReadItOnce) {
    std::string anchors;
    // Every anchor refers to the same relationship. All 10,000 placements must survive while the
    // picture itself is listed a single time.
    for (int i = 0; i < 10000; ++i) anchors += pic("", "rId1");
    Book book(1);
    book.standard(1, anchors).add("xl/media/image1.png", PNG);
    const auto c = collect(book.zip.build(), {"S1"});
    EXPECT_EQ(c.placed.size(), 10000u);
    EXPECT_EQ(c.images.size(), 1u);
}

// ---- OpenDocument ------------------------------------------------------------------------------

std::string ods(const std::string& tables) {
    ZipBuilder z;
    // OpenDocument packages put the mimetype entry first and uncompressed, hence the Stored method
    // and the position before content.xml.
    z.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", ZipBuilder::Method::Stored);
    z.add("content.xml", "<office:document-content><office:body><office:spreadsheet>" + tables +
                             "</office:spreadsheet></office:body></office:document-content>");
    // Both pictures are in every package built here, used or not, so the image list also shows
    // that unreferenced files are not picked up.
    z.add("Pictures/logo.PNG", PNG);
    z.add("Pictures/dot.gif", GIF);
    return z.build();
}

// Attributes and content are inserted raw, as in pic(); empty attributes give a frame without a
// name.
std::string frame(std::string_view attrs, std::string_view inner) {
    return "<draw:frame " + std::string(attrs) + ">" + std::string(inner) + "</draw:frame>";
}

// The image element has a child, so the reader meets a separate end tag instead of a self-closed
// element. As this is a plain char pointer, one operand must be a std::string before it can be
// joined to a literal with +.
const char* IMG = "<draw:image xlink:href=\"Pictures/logo.PNG\"><text:p/></draw:image>";

TEST(XlsxOdsImages, FrameTexts) {
    // A description or title replaces the name when it is not blank; otherwise the name counts,
    // unless it is a stock word with a number such as "Object 2". The description is trimmed but
    // the name is not, so "  Logo " keeps its spaces.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {frame("draw:name=\"Image 1\"", IMG), std::nullopt},
        {frame("draw:name=\"Object 2\"", IMG), std::nullopt},
        {frame("draw:name=\"Shape 3\"", IMG), std::nullopt},
        {frame("draw:name=\"Logo\"", IMG), "Logo"},
        {frame("draw:name=\"  Logo \"", IMG), "  Logo "},
        {frame("draw:name=\"Q&amp;A\"", IMG), "Q&A"},
        {frame("draw:name=\"Picture 1\"", std::string("<svg:title>Q&amp;A</svg:title>") + IMG), "Q&A"},
        // A description after the picture still counts, as LibreOffice writes it there.
        {frame("draw:name=\"Picture 1\"", std::string(IMG) + "<svg:desc>  A chart </svg:desc>"), "A chart"},
        {frame("draw:name=\"Logo\"", std::string(IMG) + "<svg:desc>   </svg:desc><svg:title/>"), "Logo"},
    };
    for (const auto& [xml, want] : cases) {
        const auto c = collect_ods(ods("<table:table table:name=\"First\">" + xml + "</table:table>"));
        ASSERT_EQ(c.placed.size(), 1u) << xml;
        EXPECT_EQ(c.placed[0].alt_text, want) << xml;
        EXPECT_EQ(c.placed[0].image_name, png_name());
    }
}

TEST(XlsxOdsImages, SheetsReferencesAndDrops) {
    // Two of these pictures are dropped: the one outside any frame, and "c", whose "./Pictures/"
    // reference is not matched to the stored entry. The last table has no name, so it must get one
    // from its position.
    const std::string body =
        "<table:table table:name=\"First\">" + frame("draw:name=\"a\"", IMG) + "</table:table>" +
        std::string(IMG) +  // outside any frame
        "<table:table table:name=\"Second\">" + frame("draw:name=\"b\"", IMG) +
        frame("draw:name=\"c\"", "<draw:image xlink:href=\"./Pictures/logo.PNG\"/>") + "</table:table>" +
        "<table:table table:name=\"Unlisted\">" + frame("", "<draw:image xlink:href=\"Pictures/dot.gif\"/>") +
        "</table:table><table:table>" + frame("", IMG) + "</table:table>";
    const auto c = collect_ods(ods(body), {"First", "Second", "Third", "Fourth"});
    // What remains is "a", "b", the GIF and the picture of the unnamed table. That table is the
    // fourth, so it takes names[3], "Fourth"; "Third" never appears, because the third table has
    // its own name.
    ASSERT_EQ(c.placed.size(), 4u);
    EXPECT_EQ(c.placed[1].sheet_name, "Second");
    EXPECT_EQ(c.placed[1].sheet_index, 1u);
    EXPECT_EQ(c.placed[2].sheet_name, "Unlisted");
    EXPECT_EQ(c.placed[2].sheet_index, 2u);  // the count of tables before it
    EXPECT_EQ(c.placed[3].sheet_name, "Fourth");
    EXPECT_EQ(c.placed[3].sheet_index, 3u);
    // The logo is placed three times and the GIF once, which makes two distinct pictures.
    EXPECT_EQ(c.images.size(), 2u);
}

TEST(XlsxOdsImages, NestedFramesAndBrokenContent) {
    // The inner frame settles the outer frame's picture with the outer name.
    const std::string nested = frame("draw:name=\"Outer\"", std::string(IMG) + frame("draw:name=\"Inner\"", IMG) + IMG);
    auto c = collect_ods(ods("<table:table table:name=\"First\">" + nested + "</table:table>"));
    ASSERT_EQ(c.placed.size(), 2u);  // the third draw:image follows the inner frame's end
    EXPECT_EQ(c.placed[0].alt_text, "Outer");
    EXPECT_EQ(c.placed[1].alt_text, "Inner");

    // The unclosed element breaks the XML inside the table, yet the frame completed before it is
    // kept.
    c = collect_ods(ods("<table:table table:name=\"First\">" + frame("draw:name=\"a\"", IMG) + "<oops></table:table>"));
    EXPECT_EQ(c.placed.size(), 1u);

    // A readable zip without content.xml gives no placements, even though it contains a picture.
    ZipBuilder z;
    z.add("Pictures/logo.png", PNG);
    EXPECT_TRUE(collect_ods(z.build()).placed.empty());
}

}  // namespace
}  // namespace brevora::spreadsheet::images
