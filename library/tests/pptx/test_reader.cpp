// The presentation package layer and the slide reader.
#include <gtest/gtest.h>

#include <string>

#include "formats/pptx/archive.h"
#include "formats/pptx/slide_xml.h"
#include "zip_builder.h"

using namespace brevora;
using namespace brevora::pptx;
using brevora::testing::ZipBuilder;

namespace {

// Checks the pptx reader from path and relationship lookup up to whole slides with notes. The
// string helpers nest as slide, shape or table, cell, para and run, and insert their text
// unescaped, so a test can hand entities, invalid bytes or unbalanced tags to the parser. Slide
// XML goes either straight into parse_slide_xml or into an in-memory zip that is opened as a
// package and read by part name. Tests that read from a package keep its bytes in a named local
// until they end.
const std::string NS =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:p="p" xmlns:r="r" xmlns:mc="mc")";

std::string para(const std::string& runs) { return "<a:p>" + runs + "</a:p>"; }
std::string run(const std::string& t) { return "<a:r><a:t>" + t + "</a:t></a:r>"; }
// ph holds the raw attributes of the placeholder element. When it is empty no placeholder is
// written at all, which gives an ordinary text box instead of a title or an indexed placeholder.
std::string shape(const std::string& paragraphs, const std::string& ph = "") {
    std::string nv = ph.empty() ? "<p:nvPr/>" : "<p:nvPr><p:ph " + ph + "/></p:nvPr>";
    return "<p:sp><p:nvSpPr>" + nv + "</p:nvSpPr><p:txBody>" + paragraphs + "</p:txBody></p:sp>";
}
std::string slide(const std::string& body) { return "<p:sld " + NS + "><p:cSld><p:spTree>" + body + "</p:spTree></p:cSld></p:sld>"; }
std::string cell(const std::string& paragraphs) { return "<a:tc><a:txBody>" + paragraphs + "</a:txBody></a:tc>"; }
// The rows must already be wrapped in a:tr elements, since cell supplies only the a:tc level.
std::string table(const std::string& rows) {
    return "<p:graphicFrame><a:graphic><a:graphicData><a:tbl>" + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// A parse failure is recorded with EXPECT and answered with empty content, because ASSERT returns
// without a value and cannot be used in a function that returns one.
SlideContent parse(const std::string& xml, xml_walk::PartKind kind = xml_walk::PartKind::Slide) {
    auto r = parse_slide_xml(xml, kind);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : SlideContent{};
}

TEST(PptxArchive, ResolveRelativePath) {
    struct Case {
        const char* target;
        const char* expected;
    };
    // Targets are resolved against ppt/slides. Each leading .. removes one directory, so
    // ../notesSlides lands in ppt/notesSlides; in ../../../a.xml the third one has nothing left to
    // remove and is ignored. Empty segments, as in a//b.xml, vanish.
    const Case cases[] = {
        {"../notesSlides/notesSlide3.xml", "ppt/notesSlides/notesSlide3.xml"},
        {"./a.xml", "ppt/slides/a.xml"},
        {"../../../a.xml", "a.xml"},
        {"a//b.xml", "ppt/slides/a/b.xml"},
        // A root target names a part from the package root.
        {"/ppt/notesSlides/n1.xml", "ppt/notesSlides/n1.xml"},
        {"/ppt/media/p.png", "ppt/media/p.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_relative_path("ppt/slides", c.target), c.expected) << c.target;
    EXPECT_EQ(rels_part_name("ppt/slides/slide3.xml"), "ppt/slides/_rels/slide3.xml.rels");
}

// Either quote character delimits a value, the other one may stand inside it, and white space
// around the equals sign is accepted. An unquoted or unterminated value counts as absent.
TEST(PptxArchive, RelationshipAttributes) {
    EXPECT_EQ(relationship_attribute(R"(Id="rId1" Target="../a.xml"/>)", "Target").value(), "../a.xml");
    EXPECT_EQ(relationship_attribute(R"(Target='../a.xml' TargetMode="x")", "Target").value(), "../a.xml");
    EXPECT_EQ(relationship_attribute("Target = \n'it\"s'", "Target").value(), "it\"s");
    // Target is also the beginning of TargetMode, so the name has to match whole; a prefix match
    // would stop at the first attribute and miss b.
    EXPECT_EQ(relationship_attribute(R"(TargetMode="External" Target="b")", "Target").value(), "b");
    EXPECT_FALSE(relationship_attribute(R"(Target="open)", "Target"));
    EXPECT_FALSE(relationship_attribute(R"(Target=b)", "Target"));

    // The first entry's type merely contains notesSlide, so a substring test would return the
    // layout. Of the two real notes entries the first wins, and its escaped ampersand is decoded,
    // giving n&1.xml.
    const std::string rels =
        R"(<Relationships><Relationship Id="rId1" Type="x/notesSlideLayout" Target="../l.xml"/>)"
        R"(<Relationship Id="rId2" Type="x/notesSlide" Target="../notesSlides/n&amp;1.xml"/>)"
        R"(<Relationship Id="rId3" Type="x/notesSlide" Target="../notesSlides/n2.xml"/></Relationships>)";
    EXPECT_EQ(notes_part_of(rels, "ppt/slides/slide1.xml").value(), "ppt/notesSlides/n&1.xml");
    EXPECT_EQ(notes_part_of(R"(<Relationship Type="notesSlide" Target='/ppt/n.xml'/>)", "ppt/slides/s.xml").value(),
              "ppt/n.xml");
    EXPECT_FALSE(notes_part_of(R"(<Relationship Type="notesSlide" Target="open/>)", "ppt/slides/s.xml"));
}

// Part names are matched without regard to case: Slide2.xml, slide2.XML and SLIDE7.xml are slide
// parts too (names that differ only in case each count, as two entries of one name do).
TEST(PptxArchive, SlideOrder) {
    ZipBuilder z;
    for (const char* name :
         {"ppt/slides/slide10.xml", "ppt/slides/slide2.xml", "ppt/slides/slide01.xml", "ppt/slides/slide1.xml",
          "ppt/slides/slide+3.xml", "ppt/slides/slide.xml", "ppt/slides/slide-2.xml", "ppt/slides/slide 2.xml",
          "ppt/slides/slide2a.xml", "ppt/slides/Slide2.xml", "ppt/slides/slide2.XML", "ppt/slides/slide2/x.xml",
          "ppt/slides/slide18446744073709551615.xml", "ppt/slides/slide18446744073709551616.xml",
          "ppt/slides/slide++4.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/slideLayouts/slideLayout1.xml",
          "PPT/Slides/SLIDE7.xml"})
        z.add(name, "x");
    const std::string bytes = z.build();
    auto pkg = open_pptx(bytes);
    ASSERT_TRUE(pkg.ok());
    std::vector<std::pair<uint64_t, std::string>> got;
    for (const SlideName& s : collect_slide_names(pkg->archive)) got.emplace_back(s.number, s.part);
    // Numbers sort by value, so 2 comes before 10, and equal numbers keep the order in which they
    // were added: slide01 before slide1, slide2 before Slide2. One plus sign is accepted, while a
    // minus, a space, a second plus, a trailing letter or a lack of digits excludes the name.
    // 18446744073709551615 is the largest uint64_t; the name one higher does not fit and is left
    // out.
    const std::vector<std::pair<uint64_t, std::string>> want = {
        {1, "ppt/slides/slide01.xml"}, {1, "ppt/slides/slide1.xml"}, {2, "ppt/slides/slide2.xml"},
        {2, "ppt/slides/Slide2.xml"}, {2, "ppt/slides/slide2.XML"},
        {3, "ppt/slides/slide+3.xml"}, {7, "PPT/Slides/SLIDE7.xml"}, {10, "ppt/slides/slide10.xml"},
        {UINT64_MAX, "ppt/slides/slide18446744073709551615.xml"}};
    EXPECT_EQ(got, want);
}

TEST(PptxArchive, PartReadFailures) {
    ZipBuilder z;
    z.add("ppt/slides/slide1.xml", std::string(1000, 'a'));
    std::string bytes = z.build();
    // XOR with a nonzero value changes the byte whatever it was. Opening the package still
    // succeeds, and the damage shows only when this entry is read.
    bytes[z.layout[0].data + 2] ^= 0x55;  // damaged deflate data or CRC
    auto pkg = open_pptx(bytes);
    ASSERT_TRUE(pkg.ok());
    auto missing = read_zip_entry(*pkg, "ppt/slides/slide2.xml");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "Entry 'ppt/slides/slide2.xml' not found in PPTX archive");
    auto broken = read_zip_entry(*pkg, "ppt/slides/slide1.xml");
    ASSERT_FALSE(broken.ok());
    // Only the start is compared, since the reason after the colon depends on how the damage is
    // noticed.
    EXPECT_TRUE(broken.error().message.starts_with("Failed to read 'ppt/slides/slide1.xml': ")) << broken.error().message;
    auto not_zip = open_pptx("not a zip");
    ASSERT_FALSE(not_zip.ok());
    EXPECT_TRUE(not_zip.error().message.starts_with("PPTX is not a valid zip: "));
}

TEST(PptxSlideXml, TitlesShapesAndRuns) {
    auto s = parse(slide(shape(para(run("Quarterly results")), R"(type="title")") +
                         shape(para(run("Revenue up")) + para(run("Costs down")))));
    // The title goes to its own field and is not repeated in lines. Each other shape makes one
    // entry, its paragraphs joined by a newline.
    EXPECT_EQ(s.title.value(), "Quarterly results");
    EXPECT_EQ(s.lines, (std::vector<std::string>{"Revenue up\nCosts down"}));

    // Without a type, idx 0 marks the title and idx 1 is ordinary text.
    s = parse(slide(shape(para(run("Zero")), R"(idx="0")") + shape(para(run("One")), R"(idx="1")")));
    EXPECT_EQ(s.title.value(), "Zero");
    EXPECT_EQ(s.lines, (std::vector<std::string>{"One"}));

    // A subtitle counts as a title too. The first one in document order wins, so the ctrTitle
    // after it becomes a normal line.
    s = parse(slide(shape(para(run("Sub")), R"(type="subTitle")") + shape(para(run("Real")), R"(type="ctrTitle")")));
    EXPECT_EQ(s.title.value(), "Sub");
    EXPECT_EQ(s.lines, (std::vector<std::string>{"Real"}));

    // A title placeholder without text does not claim the title, which stays open for the next
    // one.
    s = parse(slide(shape(para(""), R"(type="title")") + shape(para(run("Second")), R"(type="title")")));
    EXPECT_EQ(s.title.value(), "Second");

    // Runs join with nothing between them, and the break adds no newline. Known entities and
    // character references are decoded, while the unknown one stays as written.
    s = parse(slide(shape(para(run("Hel") + run("lo") + run(" x ") + "<a:br/>" + run("&amp;&#65;&bogus;")))));
    EXPECT_EQ(s.lines, (std::vector<std::string>{"Hello x &A&bogus;"}));

    // Fields keep the text they show, joined as runs are.
    s = parse(slide(shape(para(R"(<a:fld type="slidenum"><a:t>7</a:t></a:fld>)"
                               R"(<a:fld type="datetime1"><a:t>today</a:t></a:fld>)"
                               R"(<a:fld type="custom"><a:t>kept</a:t></a:fld>)"))));
    EXPECT_EQ(s.lines, (std::vector<std::string>{"7todaykept"}));
    // On a notes page the slide number field is dropped, and the space left after Page is trimmed.
    s = parse(slide(shape(para(run("Page ") + R"(<a:fld type="slidenum"><a:t>7</a:t></a:fld>)"))),
              xml_walk::PartKind::NotesPage);
    EXPECT_EQ(s.lines, (std::vector<std::string>{"Page"}));

    // Shapes in groups are read one by one.
    s = parse(slide("<p:grpSp>" + shape(para(run("A"))) + "<p:grpSp>" + shape(para(run("B"))) + "</p:grpSp></p:grpSp>"));
    EXPECT_EQ(s.lines, (std::vector<std::string>{"A", "B"}));
}

TEST(PptxSlideXml, Tables) {
    auto s = parse(slide(table("<a:tr>" + cell(para(run("A"))) + cell(para(run("B"))) + "</a:tr><a:tr>" +
                               cell(para(run("C"))) + cell(para(run("D")) + para(run("E"))) + "</a:tr>")));
    EXPECT_TRUE(s.has_table);
    // A whole table is one entry in lines: cells are parted by a bar, rows by a newline, and the
    // paragraphs D and E of one cell by a space.
    EXPECT_EQ(s.lines, (std::vector<std::string>{"A | B\nC | D E"}));
    EXPECT_EQ(s.first_table_line.value(), 0u);

    // Empty cells keep their separators, so the columns still line up and a row of two empty cells
    // reads as a lone bar with its spaces.
    s = parse(slide(table("<a:tr>" + cell("") + cell(para(run("B"))) + "</a:tr><a:tr>" + cell("") + cell("") +
                          "</a:tr>")));
    EXPECT_EQ(s.lines, (std::vector<std::string>{" | B\n | "}));
    // A single empty cell yields no text, hence no line. has_table can therefore be true while
    // first_table_line is unset, and a caller must check the index itself.
    s = parse(slide(table("<a:tr>" + cell("") + "</a:tr>")));
    EXPECT_TRUE(s.has_table);
    EXPECT_TRUE(s.lines.empty());
    EXPECT_FALSE(s.first_table_line);

    // The prefix marks the table's own line, not the text box before it.
    s = parse(slide(shape(para(run("T")), R"(type="title")") + shape(para(run("Box"))) +
                    table("<a:tr>" + cell(para(run("X"))) + "</a:tr>")));
    EXPECT_EQ(s.all_text(), "T\nBox\nTable: X");
}

TEST(PptxSlideXml, AlternateContentReadsOneBranch) {
    // Both branches describe the same content, so reading both would duplicate it.
    const std::string both = "<mc:AlternateContent><mc:Choice Requires=\"p14\">" + shape(para(run("New"))) +
                             "</mc:Choice><mc:Fallback>" + shape(para(run("Old"))) + "</mc:Fallback></mc:AlternateContent>";
    EXPECT_EQ(parse(slide(both)).lines, (std::vector<std::string>{"New"}));
    // The first choice holds only a picture and gives no text. The second choice is not tried in
    // its place; the fallback is read.
    const std::string empty_choice = "<mc:AlternateContent><mc:Choice Requires=\"x\"><p:pic/></mc:Choice>"
                                     "<mc:Choice Requires=\"y\">" + shape(para(run("Second"))) + "</mc:Choice>"
                                     "<mc:Fallback>" + shape(para(run("Old"))) + "</mc:Fallback></mc:AlternateContent>";
    EXPECT_EQ(parse(slide(empty_choice)).lines, (std::vector<std::string>{"Old"}));
    // Nested blocks and a chart id in the choice.
    const std::string nested = "<mc:AlternateContent><mc:Choice>" + both +
                               "<c:chart r:id=\"rId9\"/></mc:Choice><mc:Fallback>" + shape(para(run("Gone"))) +
                               "</mc:Fallback></mc:AlternateContent>" + shape(para(run("After")));
    // The inner block must not end the outer one early: the chart id after it still counts, Gone
    // in the outer fallback stays skipped, and normal reading resumes at After.
    auto s = parse(slide(nested));
    EXPECT_EQ(s.lines, (std::vector<std::string>{"New", "After"}));
    EXPECT_EQ(s.chart_rel_ids, (std::vector<std::string>{"rId9"}));
}

TEST(PptxSlideXml, ReferencesAndErrors) {
    // Ids are trimmed and empty ones dropped. Of the diagram's references only r:dm is kept.
    auto s = parse(slide(R"(<c:chart r:id=" rId2 "/><c:chart r:id=""/><dgm:relIds r:dm="rId5" r:lo="rId6"/>)"));
    EXPECT_EQ(s.chart_rel_ids, (std::vector<std::string>{"rId2"}));
    EXPECT_EQ(s.diagram_rel_ids, (std::vector<std::string>{"rId5"}));

    // The surplus end tag comes after a complete slide, and still the whole parse fails instead of
    // returning what was read.
    auto bad = parse_slide_xml(slide(shape(para(run("x")))) + "</p:sp>");
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().message.starts_with("XML parse error in slide: ")) << bad.error().message;

    // Invalid UTF-8 character data is skipped; an unfinished shape at the end is not flushed.
    s = parse(slide(shape(para(run("ok") + run("\xff\xfe")))) + "<p:sp><p:txBody><a:p><a:r><a:t>cut");
    // Input that merely stops inside open elements is accepted, unlike the surplus end tag above.
    EXPECT_EQ(s.lines, (std::vector<std::string>{"ok"}));
}

TEST(PptxSlides, ReadAllWithNotes) {
    ZipBuilder z;
    z.add("ppt/slides/slide1.xml", slide(shape(para(run("Body")))));
    z.add("ppt/slides/_rels/slide1.xml.rels",
          R"(<Relationships><Relationship Id="r1" Type="x/notesSlide" Target='../notesSlides/notesSlide1.xml'/></Relationships>)");
    // The first shape holds only a slide number, which is not notes text. The second is trimmed
    // and its empty paragraph adds nothing, leaving Say hi.
    z.add("ppt/notesSlides/notesSlide1.xml",
          slide(shape(para(R"(<a:fld type="slidenum"><a:t>1</a:t></a:fld>)")) + shape(para(run(" Say hi ")) + para(""))));
    z.add("ppt/slides/slide2.xml", slide(shape(para(run("Two")))));
    z.add("ppt/slides/_rels/slide2.xml.rels",
          R"(<Relationship Type="x/notesSlide" Target="../notesSlides/broken.xml"/>)");
    // Mismatched tags make these notes unreadable. That must cost slide 2 only its notes, not fail
    // the whole read.
    z.add("ppt/notesSlides/broken.xml", "<a></b>");
    const std::string bytes = z.build();
    auto pkg = open_pptx(bytes);
    ASSERT_TRUE(pkg.ok());
    auto slides = read_all_slides(*pkg, collect_slide_names(pkg->archive));
    ASSERT_TRUE(slides.ok());
    ASSERT_EQ(slides->size(), 2u);
    EXPECT_EQ((*slides)[0].second.notes.value(), "Say hi");
    EXPECT_EQ((*slides)[0].second.all_text(), "Body\n\n[Notes]\nSay hi");
    EXPECT_FALSE((*slides)[1].second.notes);
}

}  // namespace
