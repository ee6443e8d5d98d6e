// Chart values and rows, diagram texts, named sections and the conclusive-ending test.
#include <gtest/gtest.h>

#include <string>

#include "formats/pptx/archive.h"
#include "formats/pptx/chart.h"
#include "formats/pptx/diagram.h"
#include "formats/pptx/presentation.h"
#include "formats/pptx/modes/semantic.h"
#include "zip_builder.h"

using namespace brevora;
using namespace brevora::pptx;
using brevora::testing::ZipBuilder;

namespace {

TEST(PptxChart, ValueText) {
    // A text that is a finite number as a whole is rewritten with at most six decimals and no
    // trailing zeros; other text, such as "1e" or "0x10", passes through unchanged. The two range
    // errors differ: 1e-400 underflows to 0 and keeps its sign, while 1e400 overflows and stays as
    // written. 0.0000005 gives 0 but 0.0000025 gives 0.000003, which fits rounding the nearest
    // double and not the decimal digits.
    const std::pair<const char*, const char*> cases[] = {
        {"12.50", "12.5"},     {"3", "3"},         {"1e3", "1000"},  {"0.1234567", "0.123457"},
        {"-0.0000001", "-0"},  {"n/a", "n/a"},     {"1,234", "1,234"}, {"NaN", "NaN"},
        {"inf", "inf"},        {"-Infinity", "-Infinity"}, {"+7", "7"}, {"+-7", "+-7"},
        {"1e-400", "0"},       {"-1e-400", "-0"},  {"1e400", "1e400"}, {"-1e400", "-1e400"},
        {"0.0000005", "0"},    {"0.0000025", "0.000003"}, {".5", "0.5"}, {"1e", "1e"},
        {"0x10", "0x10"},      {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(chart::value_text(in), out) << in;
    // Large values are written out in full, with no exponent.
    EXPECT_EQ(chart::value_text("1e21"), "1" + std::string(21, '0'));
}

TEST(PptxChart, Rows) {
    const std::string xml =
        "<c:chartSpace xmlns:c='c'><c:ser><c:tx><c:v>A</c:v><c:v>ignored</c:v></c:tx>"
        "<c:cat><c:pt idx='2'><c:v>two</c:v></c:pt><c:pt idx='0'><c:v>zero</c:v></c:pt>"
        "<c:pt idx='2'><c:v>again</c:v></c:pt></c:cat>"
        "<c:val><c:pt idx='0'><c:v>1</c:v></c:pt><c:pt idx='2'><c:v>3</c:v></c:pt><c:pt idx='0'><c:v>9</c:v></c:pt>"
        "<c:pt idx='7'><c:v>7</c:v></c:pt></c:val></c:ser><c:ser><c:val><c:pt><c:v>5</c:v></c:pt></c:val></c:ser>";
    // Rows follow the idx values that have a label, in ascending order, so 0 comes before 2 and
    // the value at idx 7 is left out. The first point at an idx wins: "again" and 9 are ignored.
    // The second series has no name and takes its position, and its point without idx counts as
    // idx 0.
    const chart::Rows want = {{"Category", "A", "Series 2"}, {"zero", "1", "5"}, {"two", "3", ""}};
    EXPECT_EQ(chart::parse_chart_xml(xml), want);
    EXPECT_TRUE(chart::parse_chart_xml("<c:ser><c:tx><c:v>Only a name</c:v></c:tx></c:ser>").empty());
    // Without labels, rows are numbered, but never more than the chart holds points (or 200).
    auto rows = chart::parse_chart_xml("<c:ser><c:val><c:pt idx='18446744073709551615'><c:v>1</c:v></c:pt>"
                                       "</c:val></c:ser>");
    // The idx is the largest 64-bit value, where adding one would wrap to 0. The cap gives 200
    // rows plus the header, and the last stays blank because the value lies far beyond it.
    EXPECT_EQ(rows.size(), 201u);
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"200", ""}));
}

TEST(PptxChart, Parts) {
    const std::string rels =
        R"(<Relationship Id="rId1" Type="x/chartUserShapes" Target="../charts/u.xml"/>)"
        R"(<Relationship Id="rId2" Type="x/chart" Target='../charts/chart1.xml'/>)"
        R"(<Relationship Id="rId3" Type="x/chart" Target="../charts/chart1.xml"/>)"
        R"(<Relationship Id="rId4" Type="x/diagramData" Target="../diagrams/data1.xml"/>)"
        R"(<Relationship Id="rId5" Type="x/diagramLayout" Target="../diagrams/layout1.xml"/>)";
    // rId1 is passed over because its type merely begins like a chart's, rId9 has no relationship,
    // and rId2 and rId3 share a target that is listed once.
    EXPECT_EQ(chart::resolve_chart_parts(rels, "ppt/slides/slide1.xml", {"rId1", "rId2", "rId3", "rId9"}),
              (std::vector<std::string>{"ppt/charts/chart1.xml"}));
    EXPECT_EQ(diagram::resolve_diagram_parts(rels, "ppt/slides/slide1.xml", {"rId5", "rId4", "rId4"}),
              (std::vector<std::string>{"ppt/diagrams/data1.xml"}));
    // From a part at the package root, ".." would climb out of the package, so the target is
    // dropped.
    EXPECT_TRUE(chart::resolve_chart_parts(rels, "slide1.xml", {"rId2"}).empty());
}

TEST(PptxDiagram, Texts) {
    const std::string xml =
        "<d:dataModel xmlns:d='d' xmlns:a='a'><d:pt type='doc'><d:t><a:p><a:r><a:t>Hello</a:t></a:r><a:br/>"
        "<a:r><a:t>world &amp; more</a:t></a:r></a:p><a:p/><a:p><a:r><a:t> </a:t></a:r></a:p></d:t></d:pt>"
        "<d:pt type='pres'><d:t><a:p><a:r><a:t>layout</a:t></a:r></a:p></d:t></d:pt>"
        "<d:pt><d:t><a:p><a:r><a:t>One</a:t></a:r></a:p><a:p><a:r><a:t>Two</a:t></a:r></a:p></d:t></d:pt>"
        "<d:pt><d:t><a:p><a:r><a:t>cut";
    // The line break adds no space, blank paragraphs and the 'pres' point give nothing, and the
    // paragraph cut off by the end of the input is dropped.
    EXPECT_EQ(diagram::parse_diagram_xml(xml), (std::vector<std::string>{"Helloworld & more", "One", "Two"}));
}

TEST(PptxSections, Positions) {
    // Positions count from 1 in sldIdLst, and the repeated 256 keeps its first, so ids 256, 257,
    // 258 map to 1, 2, 3. The id 4294967552 is 2^32 + 256 and would pass for 256 if cut to 32
    // bits. Gone and Empty end up with no slide and are left out.
    const std::string pres =
        "<p:presentation xmlns:p='p' xmlns:p14='q'><p:sldIdLst><p:sldId id='256'/><p:sldId id='+257'/>"
        "<p:sldId id='258'/><p:sldId id='256'/></p:sldIdLst><p14:sectionLst>"
        "<p14:section name='A'><p14:sldIdLst><p14:sldId id='258'/><p14:sldId id='256'/></p14:sldIdLst></p14:section>"
        "<p14:section><p14:sldIdLst><p14:sldId id='257'/></p14:sldIdLst></p14:section>"
        "<p14:section name=' B '><p14:sldIdLst><p14:sldId r:id='x' id='258'/><p14:sldId id='4294967552'/>"
        "</p14:sldIdLst></p14:section><p14:section name='Gone'><p14:sldIdLst><p14:sldId id='999'/></p14:sldIdLst>"
        "</p14:section><p14:section name='Empty'/></p14:sectionLst></p:presentation>";
    ZipBuilder z;
    z.add("ppt/presentation.xml", pres);
    const std::string bytes = z.build();
    auto pkg = open_pptx(bytes);
    ASSERT_TRUE(pkg.ok());
    auto sections = parse_presentation_sections(*pkg);
    ASSERT_TRUE(sections.ok());
    ASSERT_EQ(sections->size(), 2u);
    EXPECT_EQ((*sections)[0].name, "A");
    EXPECT_EQ((*sections)[0].positions, (std::vector<uint64_t>{3, 1}));
    // The unnamed section's slide joins the next named one; its relationship id is read first.
    EXPECT_EQ((*sections)[1].name, "B");
    EXPECT_EQ((*sections)[1].positions, (std::vector<uint64_t>{2}));

    ZipBuilder none;
    none.add("ppt/slides/slide1.xml", "x");
    const std::string no_presentation = none.build();
    auto empty_pkg = open_pptx(no_presentation);
    ASSERT_TRUE(empty_pkg.ok());
    // A package without ppt/presentation.xml opens, but asking for its sections is an error, not
    // an empty list.
    EXPECT_FALSE(parse_presentation_sections(*empty_pkg).ok());
}

TEST(PptxSemantic, ConclusiveEndings) {
    for (const char* yes : {"Thank you!", "TO CONCLUDE.", "overall :", "That's all!!", "in summary  \n"})
        EXPECT_TRUE(semantic::ends_conclusive_phrase(yes)) << yes;
    // A question mark is not stripped as "!", "." and ":" are, and the phrase has to end the text,
    // not start it.
    for (const char* no : {"", "!!", "thank you?", "Overall results"})
        EXPECT_FALSE(semantic::ends_conclusive_phrase(no)) << no;
}

}  // namespace
