// The paragraph lowerings and the five paragraph-based Word modes, on inline documents and on
// block and event lists built in the test.
#include <gtest/gtest.h>

#include "base/core_limits.h"
#include "formats/docx/block_api.h"
#include "formats/docx/docx.h"
#include "formats/docx/modes/page_aware.h"
#include "formats/docx/modes/section.h"
#include "formats/docx/modes/semantic.h"
#include "formats/docx/modes/sentence.h"
#include "formats/docx/modes/sliding_window.h"
#include "../walker_support.h"
#include "zip_builder.h"

using namespace brevora;
using namespace brevora::docx;
using brevora::testing::wrap_body;
using brevora::testing::ZipBuilder;

namespace {

// Builds one w:p element. The text, props and extra_runs are pasted in unescaped, so they must
// already be valid XML. Props land inside w:pPr and extra_runs follow the text run. An empty text
// still writes its run, which is how the tests get a paragraph holding just a break or a picture.
// xml:space keeps blanks at the ends of the text.
std::string para(const std::string& text, const std::string& props = "", const std::string& extra_runs = "") {
    return "<w:p><w:pPr>" + props + "</w:pPr><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>" +
           extra_runs + "</w:p>";
}
// Gives a paragraph property, so it belongs in the props argument of para(), not among the runs.
std::string style(const std::string& name) { return "<w:pStyle w:val=\"" + name + "\"/>"; }
// A complete run, so it is passed as extra_runs; inside w:pPr it would not be a run of the
// paragraph.
const std::string PAGE_BREAK = "<w:r><w:br w:type=\"page\"/></w:r>";
// Gives a run with an inline drawing that points at a relationship id. An empty descr leaves the
// attribute out altogether instead of writing an empty one, so the tests can tell a missing
// description from a given one.
std::string picture(const std::string& rel, const std::string& descr = "") {
    return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\"" +
           (descr.empty() ? std::string() : " descr=\"" + descr + "\"") +
           "/><a:graphic><a:graphicData><a:blip r:embed=\"" + rel +
           "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// The two relationships differ in kind on purpose of the picture tests: rId5 leads to a PNG, which
// is returned as an image, and rId6 to an EMF, which is not. The ids must match those passed to
// picture().
const char* PICTURE_RELS =
    "<Relationships><Relationship Id=\"rId5\" Type=\"http://x/relationships/image\" Target=\"media/a.png\"/>"
    "<Relationship Id=\"rId6\" Type=\"http://x/relationships/image\" Target=\"media/b.emf\"/></Relationships>";

// Writes no package relationships, so the reader falls back on word/document.xml. Without
// with_pictures the ids used by picture() lead nowhere. That is enough for tests that look at
// paragraph items alone, while chunk_pictures needs the media entries to return images.
std::string package(const std::string& body, bool with_pictures = false) {
    ZipBuilder z;
    z.add("word/document.xml", wrap_body(body));
    if (with_pictures)
        z.add("word/_rels/document.xml.rels", PICTURE_RELS).add("word/media/a.png", "\x89PNG picture a").add(
            "word/media/b.emf", "emf");
    return z.build();
}

std::vector<std::string> contents(const ChunkList& chunks) {
    std::vector<std::string> out;
    for (const Chunk& c : chunks) out.push_back(c.content);
    return out;
}

// Chunks through the public byte entry point. The sizes are window, overlap, sentences per chunk
// and paragraphs per page, in the order modes::parse takes them. A failure is recorded with its
// message but does not stop the test: the caller gets an empty list, so check the size before
// indexing.
ChunkList run(const std::string& bytes, const char* mode, uint64_t w = 3, uint64_t o = 1, uint64_t s = 3,
              uint64_t p = 15) {
    auto r = docx::FORMAT.bytes.chunk(bytes, "", modes::parse(mode, w, o, s, p));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : ChunkList{};
}

// Sets the text and the break; heading, list and table facts keep their defaults until a test
// fills them in.
ParagraphEvent event(const std::string& text, std::optional<PageBreakKind> kind = std::nullopt) {
    ParagraphEvent e;
    e.text = text;
    e.break_kind = kind;
    return e;
}

}  // namespace

// ---- paragraph events ----

TEST(DocxEvents, ShortTextsAndBreaks) {
    // Eight paragraphs and a table that give five events. The break-only paragraphs add no event
    // of their own: their break goes to the event before them, if there is one and it has no break
    // yet.
    const std::string body = para("", "", PAGE_BREAK) +  // a break before any event is lost
                             para("Chapter 1", style("Heading1")) +  // a heading stands alone however short
                             para("Chapter 10", style("Heading1")) +
                             para("", "", PAGE_BREAK) +  // handed to "Chapter 10"
                             para("Body text here", "", PAGE_BREAK) + para("", "", PAGE_BREAK) +  // already broken
                             para("", "", picture("rId5")) +                  // "[Image]" is too short
                             para("", "", picture("rId5", "A described picture")) +
                             "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>tiny</w:t></w:r></w:p>" + picture("rId5", "t") +
                             "</w:tc></w:tr></w:tbl>";  // with its separator line a table is never short
    auto events = parse_docx_paragraph_events(package(body));
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events->size(), 5u);
    EXPECT_EQ((*events)[0].text, "Chapter 1");
    EXPECT_TRUE((*events)[0].is_heading);
    EXPECT_FALSE((*events)[0].break_kind.has_value());
    EXPECT_EQ((*events)[1].text, "Chapter 10");
    EXPECT_EQ((*events)[1].break_kind, PageBreakKind::Explicit);
    EXPECT_EQ((*events)[2].break_kind, PageBreakKind::Explicit);
    // A picture's description becomes part of the text and makes it long enough to stand as an
    // event, unlike the bare "[Image]" before it.
    EXPECT_EQ((*events)[3].text, "[Image: A described picture]");
    // The header row and its separator line are joined by a space. The picture run sits directly
    // in the cell, outside its paragraph, and leaves no trace in this text, though the item list
    // below still reports it.
    EXPECT_EQ((*events)[4].text, "| tiny | | --- |");

    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(1);
    auto items = parse_docx_paragraph_events_with_images(package(body), budget);
    ASSERT_TRUE(items.ok());
    // Three events, then: "[Image]" paragraph's picture, the described paragraph's event and
    // picture, the table's event and picture.
    ASSERT_EQ(items->size(), 8u);
    // get_if yields null for the other alternative, so a wrong order of items fails the assertion
    // instead of throwing from std::get.
    const auto* bare = std::get_if<ImageItem>(&(*items)[3]);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->rel_id, "rId5");
    // No description stays an empty optional at this level; the chunk metadata in the later
    // picture tests turns it into an empty string.
    EXPECT_FALSE(bare->alt.has_value());
    EXPECT_EQ(std::get<ParagraphEvent>((*items)[4]).text, "[Image: A described picture]");
    const auto* table_pic = std::get_if<ImageItem>(&(*items)[7]);
    ASSERT_NE(table_pic, nullptr);
    EXPECT_EQ(table_pic->alt, "t");
    EXPECT_FALSE(table_pic->break_kind.has_value());

    auto indexed = parse_docx_indexed_paragraphs(package(body));
    ASSERT_TRUE(indexed.ok());
    ASSERT_EQ(indexed->size(), 5u);
    // Indexes count the paragraphs that come out, not those in the file: the described picture is
    // the eighth w:p of the body but gets index 3.
    EXPECT_EQ((*indexed)[3].index, 3u);
    // No paragraphs: every lowering is empty.
    EXPECT_TRUE(parse_docx_paragraph_events(package(""))->empty());
}

TEST(DocxEvents, PictureBreakStopsTheHandBack) {
    // A picture item between an event and a short paragraph with a break stops the hand-back; a
    // picture-only paragraph's break rides on its picture item.
    const std::string body = para("First paragraph") + para("", "", picture("rId5")) +
                             para("", "", picture("rId5") + PAGE_BREAK) +
                             para("", "", "<w:r><w:lastRenderedPageBreak/></w:r>");
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(1);
    auto items = parse_docx_paragraph_events_with_images(package(body), budget);
    ASSERT_TRUE(items.ok());
    // One event and two pictures. The last paragraph holds just a rendered break and adds nothing,
    // and its break reaches neither the event nor a picture: the second picture still says
    // Explicit, not Rendered.
    ASSERT_EQ(items->size(), 3u);
    EXPECT_FALSE(std::get<ParagraphEvent>((*items)[0]).break_kind.has_value());
    EXPECT_FALSE(std::get<ImageItem>((*items)[1]).break_kind.has_value());
    EXPECT_EQ(std::get<ImageItem>((*items)[2]).break_kind, PageBreakKind::Explicit);
    // The page-aware picture variant moves the picture's break to the event before it.
    auto r = docx::FORMAT.bytes.chunk_pictures(package(body + para("Second paragraph"), true), "",
                                               modes::parse("page_aware", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    // Two picture references come first, then two pages. The explicit break ends the page with
    // "First paragraph" after one paragraph, although a page may hold fifteen.
    ASSERT_EQ(r->chunks.size(), 4u);
    EXPECT_EQ(r->chunks[0].content_type, "image");
    EXPECT_EQ(r->chunks[1].content, r->chunks[0].content);  // one picture, two references
    EXPECT_EQ(r->images.size(), 1u);
    EXPECT_EQ(r->chunks[2].metadata["page_break_type"], "explicit");
    EXPECT_EQ(r->chunks[3].content, "Second paragraph");
}

// ---- section mode ----

TEST(DocxSection, HeadingLevelFromStyle) {
    struct Case {
        std::optional<std::string> style;
        std::optional<uint32_t> outline;
        std::optional<uint32_t> want;
    };
    // A clean "Heading N" gives N, whatever the letter case, the blanks around it or a missing
    // space, and N may exceed 9. A malformed heading name gives no level even when an outline
    // level is present, as with "Heading 1 Char" and outline 0. Other names, or none, use the
    // outline level plus one: 0 gives 1 and 8 gives 9, but 9 gives nothing. 4294967296 is 2^32,
    // one more than uint32_t can hold, and is refused instead of wrapping to 0.
    const Case cases[] = {
        {"Heading 2", std::nullopt, 2},    {"heading3", std::nullopt, 3},  {"Heading 12", std::nullopt, 12},
        {"  Heading 4 ", std::nullopt, 4}, {"Heading 1 Char", 0, std::nullopt}, {"Heading 0", 0, std::nullopt},
        {"Heading", 2, std::nullopt},      {"Titre 1", 0, 1},              {std::nullopt, 8, 9},
        {std::nullopt, 9, std::nullopt},   {"Normal", std::nullopt, std::nullopt},
        {"Heading 4294967296", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(section::section_heading_level(c.style, c.outline), c.want) << c.style.value_or("(none)");
}

TEST(DocxSection, GroupingAndPaths) {
    const std::string bytes = package(para("Loose text") + para("A", style("Heading1")) + para("a body") +
                                      para("B", style("Heading2")) + para("C", style("Heading2")) + para("c body") +
                                      para("D", style("Heading1")));
    ChunkList chunks = run(bytes, "section");
    // A heading opens a section and is its first line. B has no body and still makes a chunk of
    // its own.
    EXPECT_EQ(contents(chunks), (std::vector<std::string>{"Loose text", "A\na body", "B", "C\nc body", "D"}));
    std::vector<std::string> paths;
    for (const Chunk& c : chunks) paths.push_back(c.metadata["heading_path"]);
    // A new heading first drops the open headings of its own level or deeper from the path: C at
    // level 2 replaces B under A, and D at level 1 replaces both A and C.
    EXPECT_EQ(paths, (std::vector<std::string>{"Preamble", "A", "A > B", "A > C", "D"}));
    // Comparing the dumped text pins the order of the keys as well as their values. Text before
    // the first heading has level 0 in both level fields.
    EXPECT_EQ(chunks[0].metadata.dump(),
              R"({"section_heading":"Preamble","section_level":0,"section_heading_level":0,"heading_path":"Preamble","document_metadata":{"source_type":"docx"}})");
    EXPECT_EQ(chunks[2].content_type, "section");
    // A document opening with a heading has no Preamble.
    EXPECT_EQ(run(package(para("Top", style("Heading1"))), "section").size(), 1u);
}

TEST(DocxSection, SplittingLongSections) {
    // Calls the splitter directly with a fixed heading "T", so the lengths below depend on the
    // parts alone. The heading is not added to the content here.
    auto sections = [](std::vector<std::string> parts) {
        RecordList out;
        section::emit_section_chunks(out, "T", 1, "T", parts);
        return out;
    };
    // Exactly 2000 bytes is one piece without numbering; 2001 is split.
    RecordList one = sections({std::string(1000, 'a'), std::string(999, 'b')});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FALSE(one[0].metadata.contains("chunk_index"));
    // One byte more, 1000 + 1 + 1000 = 2001, and the two parts fall into separate pieces.
    // Numbering starts at 1, so the second piece is 2 of 2.
    RecordList two = sections({std::string(1000, 'a'), std::string(1000, 'b')});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].metadata["chunk_index"], 2);
    EXPECT_EQ(two[1].metadata["total_chunks"], 2);
    // One line of 4500 bytes: 2000, 2000, 500.
    RecordList cut = sections({std::string(4500, 'x')});
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[2].content.size(), 500u);
    // A cut inside a two-byte character moves back before it.
    RecordList utf = sections({"a" + [] { std::string s; for (int i = 0; i < 1500; ++i) s += "\xC3\xA9"; return s; }()});
    ASSERT_GE(utf.size(), 2u);
    EXPECT_EQ(utf[0].content.size(), 1999u);
    // Blank lines and trailing blanks disappear; a line of only white space leaves no empty piece.
    RecordList blanks = sections({std::string(1500, 'a') + "   ", "", " " + std::string(2500, ' ') + "z"});
    for (const ChunkRecordInput& r : blanks) EXPECT_FALSE(r.content.empty());
    EXPECT_EQ(blanks.front().content, std::string(1500, 'a'));
    EXPECT_EQ(blanks.back().content, "z");
}

TEST(DocxSection, LongHeadingsAndDeepLaddersStayBoundedInMetadata) {
    // Ever deeper headings of 100 bytes: each path is its parent's plus a title, kept at most
    // DOCX_METADATA_HEADING_MAX_BYTES long.
    std::vector<section::DocumentBlock> blocks;
    // Blocks are built by hand because the levels go far beyond what Word styles use. Each heading
    // is one level deeper than the one before, so none is ever dropped from the path.
    for (uint32_t level = 1; level <= 500; ++level)
        blocks.push_back({std::to_string(level) + std::string(100, 'h'), std::nullopt, level,
                          section::DocumentBlockKind::Paragraph});
    RecordList out = section::build_section_chunks(std::move(blocks));
    ASSERT_EQ(out.size(), 500u);
    EXPECT_EQ(out[1].metadata["heading_path"], "1" + std::string(100, 'h') + " > 2" + std::string(100, 'h'));
    // Kept whole, this path would take 52889 bytes: 500 titles of 101 to 103 bytes and 499
    // separators of three. Without a bound, the paths of all chunks together would grow with the
    // square of the depth.
    const std::string last = out.back().metadata["heading_path"];
    EXPECT_EQ(last.size(), limits::DOCX_METADATA_HEADING_MAX_BYTES);
    // The path is cut at its end, so the outermost heading survives. rfind with position 0 tests
    // for a prefix without searching further.
    EXPECT_EQ(last.rfind("1hhh", 0), 0u);
    // A heading longer than the bound: whole in the content, cut (at a character start) in the metadata.
    std::string huge = std::string(limits::DOCX_METADATA_HEADING_MAX_BYTES - 1, 'x') + "\xC3\xA9yy";
    RecordList one = section::build_section_chunks({{huge, std::nullopt, 1, section::DocumentBlockKind::Paragraph}});
    // The heading is three bytes longer than the bound. Two full pieces of 2000 and a last one of
    // 99 make 4099, so these numbers hold for a bound of 4096 and must be worked out again if the
    // constant changes.
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].metadata["section_heading"].get<std::string>().size(), limits::DOCX_METADATA_HEADING_MAX_BYTES - 1);
    EXPECT_EQ(one[2].metadata["heading_path"], one[0].metadata["section_heading"]);
    EXPECT_EQ(one[2].content.size(), 99u);  // the content keeps the whole heading
    // Page-aware mode keeps headings in a list of its own and must cut them in the same way. The
    // event is built in place because event() does not set the heading flag.
    RecordList page = page_aware::build_page_aware_chunks({[&] {
        ParagraphEvent e = event(huge);
        e.is_heading = true;
        return e;
    }()}, 15);
    EXPECT_EQ(page[0].metadata["headings"][0]["text"], one[0].metadata["section_heading"]);
}

TEST(DocxSection, Pictures) {
    const std::string bytes =
        package(para("", "", picture("rId5", "Logo")) + para("Text and", "", picture("rId5")) +
                    para("", "", picture("rId6", "vector")) + para("Heading", style("Heading1"), picture("rId5")),
                true);
    // The picture chunks come before the section chunks.
    auto r = docx::FORMAT.bytes.chunk_pictures(bytes, "", modes::parse("section", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    // rId5 is used three times, yet its bytes are returned once; the references share the stored
    // name.
    ASSERT_EQ(r->images.size(), 1u);
    // The picture paragraphs in order; the emf has no name; the heading's picture is not an Image block.
    ASSERT_GE(r->chunks.size(), 3u);
    EXPECT_EQ(r->chunks[0].metadata["alt_text"], "Logo");
    EXPECT_EQ(r->chunks[1].metadata["alt_text"], "");
    EXPECT_EQ(r->chunks[1].content, r->images[0].name);
    EXPECT_EQ(r->chunks[2].content_type, "section");
    // The text still mentions each picture paragraph, the EMF included, even though the EMF has no
    // picture chunk. A paragraph with both text and a picture gives two lines.
    EXPECT_EQ(r->chunks[2].content, "[Image: Logo]\nText and\n[Image]\n[Image: vector]");
}

// ---- semantic mode ----

TEST(DocxSemantic, Keywords) {
    // Words are runs of ASCII letters, put in lower case. An accented letter or a digit ends a
    // run, so "version2024" gives "version", and "sum" and "caf" are fragments that are not kept.
    // "SHOULD" is as long as "system", which counts as a keyword in the next test, so it is left
    // out for the word it is, not for its length.
    auto k = semantic::extract_keywords("R\xC3\xA9sum\xC3\xA9 parsing: the SHOULD-be 12345 Keywords version2024 caf\xC3\xA9");
    EXPECT_EQ(k, (semantic::KeywordSet{"parsing", "keywords", "version"}));
}

TEST(DocxSemantic, RulesInOrder) {
    using P = semantic::SemanticParagraph;
    // The struct is filled by position: the heading level is third, the heading flag fourth and
    // the list flag last. IndexedParagraph in the later tests has its list flag before the table
    // flag, so the two lists of values cannot be swapped.
    auto plain = [](const std::string& t) { return P{t, std::nullopt, std::nullopt, false, false, false}; };
    auto heading = [](const std::string& t, uint32_t level) { return P{t, std::nullopt, level, true, false, false}; };
    auto list = [](const std::string& t) { return P{t, std::nullopt, std::nullopt, false, false, true}; };
    const std::string long_a(120, 'a');
    std::vector<P> ps = {
        heading("Overview of the system", 1),
        plain("An overview of how the system reads documents and writes chunks."),  // two shared keywords
        plain("That said, nothing is cached."),  // the reference word wins over the transition phrase
        plain("However, the reader is strict about " + long_a),  // closes the chunk
        list("- first item of the list"),  // nothing shared: a new chunk
        list("- second item of the list"),
        plain("It's short, but follows a short one."),  // "It's" is no reference word; a short run
    };
    RecordList out = semantic::build_semantic_chunks(ps);
    std::vector<std::string> reasons;
    for (const ChunkRecordInput& r : out) reasons.push_back(r.metadata["merge_reason"]);
    // Three chunks: the heading with two paragraphs, "However" alone, and the last three. The
    // transition labels both the chunk it closes and the one it opens. The third chunk carries the
    // label of its last merge, the short paragraph after a short one.
    EXPECT_EQ(reasons, (std::vector<std::string>{"transition_break", "transition_break", "short_paragraph"}));
    EXPECT_EQ(out[0].metadata["section_heading"], "Overview of the system");
    // The heading counts as a paragraph, so one heading and two body texts make 3.
    EXPECT_EQ(out[0].metadata["paragraph_count"], 3);
    // Carried forward to the chunks without a heading.
    EXPECT_EQ(out[2].metadata["section_heading"], "Overview of the system");
    // The level is carried forward together with the heading text.
    EXPECT_EQ(out[2].metadata["section_heading_level"], 1);
    EXPECT_EQ(out[2].content, "- first item of the list\n\n- second item of the list\n\nIt's short, but follows a short one.");
}

TEST(DocxSemantic, OpeningWordsAndSizeLimit) {
    using P = semantic::SemanticParagraph;
    auto plain = [](const std::string& t) { return P{t, std::nullopt, std::nullopt, false, false, false}; };
    // Long enough that the rule for short paragraphs stays out of the way, and without a keyword
    // in common with the second text.
    const std::string first(100, 'x');
    struct Case {
        std::string text;
        const char* reason;
    };
    // "Its", "This," and "this:" open with a reference word: letter case does not matter, and a
    // comma or colon after it is ignored. An apostrophe or a full stop makes it no match, and the
    // text starts a new chunk. That chunk is labelled "keyword_overlap" although nothing is
    // shared, because that is the rule that decided.
    const Case cases[] = {{"Its " + std::string(100, 'y'), "reference_continuity"},
                          {"This, " + std::string(100, 'y'), "reference_continuity"},
                          {"this: " + std::string(100, 'y'), "reference_continuity"},
                          {"It's " + std::string(100, 'y'), "keyword_overlap"},
                          {"This. " + std::string(100, 'y'), "keyword_overlap"}};
    for (const Case& c : cases) {
        RecordList out = semantic::build_semantic_chunks({plain(first), plain(c.text)});
        EXPECT_EQ(out.back().metadata["merge_reason"], c.reason) << c.text;
        // A reference merges both texts into one chunk, so back() is the whole result; otherwise
        // back() is the second of two chunks.
        EXPECT_EQ(out.size(), std::string_view(c.reason) == "reference_continuity" ? 1u : 2u) << c.text;
    }
    // 700 + 2 + 798 = 1500 merges; one more byte closes with "size_limit".
    for (size_t extra : {0, 1}) {
        const std::string a(700, 'a');
        // "It " is three bytes, so this text has 798 bytes, or 799 with the extra one. Its opening
        // reference word asks for a merge, which leaves the size as the one thing that can prevent
        // it.
        const std::string b = "It " + std::string(795 + extra, 'b');
        RecordList out = semantic::build_semantic_chunks({plain(a), plain(b)});
        ASSERT_EQ(out.size(), extra ? 2u : 1u);
        if (extra) {
            // As with a transition, the limit labels the chunk it closes and the one it opens.
            EXPECT_EQ(out[0].metadata["merge_reason"], "size_limit");
            EXPECT_EQ(out[1].metadata["merge_reason"], "size_limit");
        }
    }
}

TEST(DocxSemantic, HeadingsMergeForward) {
    using P = semantic::SemanticParagraph;
    auto heading = [](const std::string& t, uint32_t level) { return P{t, std::nullopt, level, true, false, false}; };
    auto plain = [](const std::string& t) { return P{t, std::nullopt, std::nullopt, false, false, false}; };
    RecordList out = semantic::build_semantic_chunks(
        {heading("Part one", 1), heading("Chapter", 2),
         plain("A body paragraph that is comfortably longer than fifty bytes in all.")});
    // A heading joins the text after it, not another heading: "Part one" is short but stays alone,
    // while "Chapter" takes in the body. The body is over fifty bytes so that the short-paragraph
    // rule cannot be what joins them.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].content, "Part one");
    EXPECT_EQ(out[1].content, "Chapter\n\nA body paragraph that is comfortably longer than fifty bytes in all.");
    EXPECT_EQ(out[1].metadata["merge_reason"], "heading_merge");
    EXPECT_EQ(out[1].metadata["section_heading"], "Chapter");
    EXPECT_EQ(out[1].metadata["section_heading_level"], 2);
    // White space only paragraphs vanish; nothing left gives nothing.
    EXPECT_TRUE(semantic::build_semantic_chunks({plain(" \xC2\xA0 ")}).empty());
}

TEST(DocxSemantic, LoweringAndPictures) {
    // The numbering property makes the first paragraph a list item, which gets its "- " in the
    // text. The second paragraph has a heading style but no text besides its picture.
    const std::string bytes = package(para("Item", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>", picture("rId5")) +
                                          para("", style("Heading1"), picture("rId5", "Chart")),
                                      true);
    auto r = docx::FORMAT.bytes.chunk_pictures(bytes, "", modes::parse("semantic", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->chunks.size(), 4u);
    EXPECT_EQ(r->chunks[0].metadata["alt_text"], "");  // a list item with a picture
    EXPECT_EQ(r->chunks[1].metadata["alt_text"], "Chart");
    EXPECT_EQ(r->chunks[2].content, "- Item [Image]");  // collapsed; the heading style is dropped
    EXPECT_EQ(r->chunks[3].content, "[Image: Chart]");
    // JSON null: no heading is recorded for this chunk, nor is one carried forward from earlier.
    EXPECT_EQ(r->chunks[3].metadata["section_heading"], nullptr);
    EXPECT_EQ(r->images.size(), 1u);
}

// ---- sentence mode ----

TEST(DocxSentence, SplittingRules) {
    struct Case {
        const char* text;
        std::vector<std::string> want;
    };
    // The rows pin the splitter's rules, which are not those of grammar. A split needs white space
    // and then a capital, so "Wait!Now" and "Wait! now" stay whole, while an accented capital
    // counts. "Dr.", "U.S.", "first." and the number 12 do not end a sentence, but 2024 and the
    // single letter in "Ask A." do. A closing quote stays with the sentence it ends.
    const Case cases[] = {
        {"He met Dr. Smith. Then he left.", {"He met Dr. Smith.", "Then he left."}},
        {"It came first. Then it rained.", {"It came first. Then it rained."}},
        {"See section 12. The end.", {"See section 12. The end."}},
        {"In 2024. The end.", {"In 2024.", "The end."}},
        {"He lives in the U.S. Today he works.", {"He lives in the U.S. Today he works."}},
        {"Ask A. Smith.", {"Ask A.", "Smith."}},
        {"Wait!Now", {"Wait!Now"}},
        {"Wait! now", {"Wait! now"}},
        {"He said \xE2\x80\x9CStop.\xE2\x80\x9D Then he left.", {"He said \xE2\x80\x9CStop.\xE2\x80\x9D", "Then he left."}},
        {"Really? \xC3\x89t\xC3\xA9 came.", {"Really?", "\xC3\x89t\xC3\xA9 came."}},
        {"No punctuation at all", {"No punctuation at all"}},
    };
    for (const Case& c : cases) {
        // A paragraph index other than 0, so that an index left at its default would be noticed.
        IndexedParagraph p{4, c.text, std::nullopt, false, false, false};
        std::vector<std::string> got;
        for (auto& s : sentence::split_paragraph_sentences(p)) {
            EXPECT_EQ(s.paragraph_index, 4u);
            got.push_back(s.text);
        }
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(DocxSentence, Groups) {
    std::vector<sentence::IndexedSentence> ss;
    // Sentences 0 to 2 belong to paragraph 0, 3 to 5 to paragraph 1 and 6 to paragraph 2. S3 alone
    // has the heading flag, and it is the first sentence of the second chunk.
    for (uint64_t i = 0; i < 7; ++i) ss.push_back({"S" + std::to_string(i) + ".", i / 3, std::nullopt, i == 3, false, false});
    RecordList out = sentence::build_sentence_chunks(ss, 3);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].content, "S0. S1. S2.");
    EXPECT_EQ(out[2].metadata["actual_sentence_count"], 1);
    // The chunk index counts from 0, unlike the numbering of split sections. The source fields fit
    // the chunk's first sentence, S3, whose missing heading level is written as null.
    EXPECT_EQ(out[1].metadata.dump(),
              R"({"sentences_per_chunk":3,"actual_sentence_count":3,"chunk_index":1,"source_paragraph_index":1,"source_paragraph_is_heading":true,"source_paragraph_heading_level":null,"source_paragraph_is_list":false,"source_paragraph_is_table":false,"document_metadata":{"source_type":"docx"}})");
    // The largest possible group size must still give one chunk, so no sum or product with it may
    // wrap.
    EXPECT_EQ(sentence::build_sentence_chunks(ss, UINT64_MAX).size(), 1u);
}

TEST(DocxSentence, LongRunsOfPeriodsStayLinear) {
    // A megabyte of periods, initials and numbers in one paragraph; finishes quickly.
    std::string text;
    while (text.size() < (size_t{1} << 20)) text += "A.B. 12. Mr. x. ... U.S. Then. ";
    IndexedParagraph p{0, text, std::nullopt, false, false, false};
    // No time is measured: a splitter that looked back over the whole text at each period would
    // show up as a test that takes very long.
    EXPECT_FALSE(sentence::split_paragraph_sentences(p).empty());
}

// ---- sliding-window mode ----

namespace {

// Reports an error without ending the test and returns an empty list, like run() above, so a size
// must be asserted before a record is indexed.
RecordList windows_of(std::vector<IndexedParagraph> paragraphs, uint64_t window_size, uint64_t overlap) {
    auto r = sliding_window::build_sliding_window_chunks(std::move(paragraphs), window_size, overlap);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : RecordList{};
}

}  // namespace

TEST(DocxSlidingWindow, Windows) {
    // Paragraph 0 is a heading and paragraph 1 a list item, which gives the metadata check below
    // one of each to count.
    auto paragraphs = [](size_t n) {
        std::vector<IndexedParagraph> ps;
        for (size_t i = 0; i < n; ++i) ps.push_back({i, "Paragraph " + std::to_string(i), std::nullopt, i == 0, i == 1, false});
        return ps;
    };
    auto windows = [](const RecordList& rs) {
        std::vector<std::vector<uint64_t>> out;
        for (const ChunkRecordInput& r : rs) out.push_back(r.metadata["paragraph_indices"].get<std::vector<uint64_t>>());
        return out;
    };
    using W = std::vector<std::vector<uint64_t>>;
    // Each window starts size minus overlap after the last, here 2. The windows stop once one
    // reaches the final paragraph: with five paragraphs the second ends at index 4, so no third
    // window repeats paragraph 4 alone.
    EXPECT_EQ(windows(windows_of(paragraphs(5), 3, 1)), (W{{0, 1, 2}, {2, 3, 4}}));
    EXPECT_EQ(windows(windows_of(paragraphs(6), 3, 1)),
              (W{{0, 1, 2}, {2, 3, 4}, {4, 5}}));
    EXPECT_EQ(windows(windows_of(paragraphs(4), 2, 0)), (W{{0, 1}, {2, 3}}));
    // An overlap of 2 gives a step of 1: windows start at 0, 1, 2 and 3.
    EXPECT_EQ(windows_of(paragraphs(6), 3, 2).size(), 4u);
    EXPECT_EQ(windows(windows_of(paragraphs(1), 3, 1)), (W{{0}}));
    // The step is 1 here as well, but adding the window size to a start other than 0 would
    // overflow. The one window must cover everything and stop.
    EXPECT_EQ(windows_of(paragraphs(3), UINT64_MAX, UINT64_MAX - 1).size(), 1u);
    EXPECT_TRUE(windows_of({}, 3, 1).empty());
    RecordList one = windows_of(paragraphs(2), 3, 1);
    EXPECT_EQ(one[0].content, "Paragraph 0\n\nParagraph 1");
    // window_size is the size asked for, 3, even though the window holds two paragraphs.
    EXPECT_EQ(one[0].metadata.dump(),
              R"({"window_size":3,"overlap":1,"window_index":0,"paragraph_indices":[0,1],"paragraph_meta":[{"index":0,"is_heading":true,"heading_level":null,"is_list":false,"is_table":false},{"index":1,"is_heading":false,"heading_level":null,"is_list":true,"is_table":false}],"heading_count":1,"list_item_count":1,"document_metadata":{"source_type":"docx"}})");
}

TEST(DocxSlidingWindow, LongWindowsShareMetadata) {
    for (size_t chars : {6000, 6001}) {
        // Two-byte characters: the limit counts characters, not bytes.
        std::string a;
        // The first text has 2999 characters in 5998 bytes. With the two newlines of the join, the
        // second text brings the total to exactly 6000 or 6001 characters. A limit on bytes would
        // already split the first case, which has 8999 bytes.
        for (size_t i = 0; i < 2999; ++i) a += "\xC3\xA9";
        std::string b(chars - 2999 - 2, 'b');
        RecordList out = windows_of(
            {{0, a, std::nullopt, false, false, false}, {1, b, std::nullopt, false, false, false}}, 3, 1);
        if (chars == 6000) ASSERT_EQ(out.size(), 1u);
        else ASSERT_GE(out.size(), 2u);
        // The pieces of a window carry no numbering, unlike those of sections and pages, so their
        // metadata is equal throughout.
        EXPECT_EQ(out.front().metadata, out.back().metadata);
    }
}

// ---- page-aware mode ----

TEST(DocxPageAware, Pages) {
    // Reduces each record to its paragraph count and the reason its page ended, which is enough to
    // see where the pages fall.
    auto pages = [](std::vector<ParagraphEvent> events, uint64_t per_page) {
        std::vector<std::pair<uint64_t, std::string>> out;
        for (const ChunkRecordInput& r : page_aware::build_page_aware_chunks(std::move(events), per_page))
            out.emplace_back(r.metadata["paragraph_count"].get<uint64_t>(), r.metadata["page_break_type"]);
        return out;
    };
    using V = std::vector<std::pair<uint64_t, std::string>>;
    std::vector<ParagraphEvent> five(5, event("Paragraph text"));
    // Without breaks a page ends when it is full, and the last one, only partly filled, is called
    // estimated too.
    EXPECT_EQ(pages(five, 2), (V{{2, "estimated"}, {2, "estimated"}, {1, "estimated"}}));
    // A break belongs to the event before it, so that event is the last of its page, even when the
    // page has room for fourteen more.
    EXPECT_EQ(pages({event("First page", PageBreakKind::Explicit), event("Second one"), event("Second two")}, 15),
              (V{{1, "explicit"}, {2, "estimated"}}));
    // Each page is full and has a break at the same moment. The break's own kind is reported
    // instead of "estimated", and no empty page comes between them.
    EXPECT_EQ(pages({event("Ends a section", PageBreakKind::Section), event("Rendered", PageBreakKind::Rendered)}, 1),
              (V{{1, "section"}, {1, "rendered"}}));
    EXPECT_TRUE(pages({}, 3).empty());
}

TEST(DocxPageAware, FactsAndPieces) {
    ParagraphEvent h1 = event("Heading two"), h2 = event("Another heading"), li = event("A list item"),
                   li2 = event("Another item"), table = event("| a | b |");
    // Only the first heading gets a level, so the metadata must show 2 as the section level and
    // null for the other heading.
    h1.heading_level = 2, h1.is_heading = true;
    h2.is_heading = true;
    li.is_list = li2.is_list = true;
    table.is_table = true;
    RecordList out = page_aware::build_page_aware_chunks({h1, h2, li, li2, table}, 15);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].metadata.dump(),
              R"({"page_number":1,"page_break_type":"estimated","paragraph_count":5,"headings":[{"level":2,"text":"Heading two"},{"level":null,"text":"Another heading"}],"section_heading_level":2,"list_item_count":2,"table_count":1,"document_metadata":{"source_type":"docx"}})");
    // 2000 bytes stay whole; 2001 are cut; one 4500-byte paragraph gives 2000, 2000 and 500.
    EXPECT_EQ(page_aware::build_page_aware_chunks({event(std::string(999, 'a')), event(std::string(999, 'b'))}, 15).size(), 1u);
    // Paragraphs are joined by two bytes here, not one as in section mode: 999 + 2 + 999 is the
    // 2000 that fits, and 999 + 2 + 1000 is one too many.
    RecordList cut = page_aware::build_page_aware_chunks({event(std::string(999, 'a')), event(std::string(1000, 'b'))}, 15);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].metadata["chunk_index"], 2);
    RecordList big = page_aware::build_page_aware_chunks({event(std::string(4500, 'c'))}, 15);
    ASSERT_EQ(big.size(), 3u);
    EXPECT_EQ(big[2].content.size(), 500u);
    EXPECT_EQ(big[2].metadata["total_chunks"], 3);
}

TEST(DocxModes, EveryModeOnPackages) {
    const std::string bytes = package(para("Title of the document", style("Heading1")) +
                                      para("The first paragraph says something. It has two sentences.") +
                                      para("tiny") + para("The last paragraph closes the document."));
    // Four sentences in groups of two. The title has no final punctuation but is a sentence of its
    // own, because each paragraph is split separately. "tiny" adds no sentence to the count.
    EXPECT_EQ(run(bytes, "sentence", 3, 1, 2).size(), 2u);
    EXPECT_EQ(run(bytes, "page_aware", 3, 1, 3, 2).size(), 2u);
    ChunkList windows = run(bytes, "sliding_window", 2, 1);
    // A step of 1 over three paragraphs gives {0, 1} and {1, 2}. "tiny" is too short to be a
    // paragraph of its own here; as a fourth one it would bring a third window.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].content_type, "sliding_window");
    EXPECT_EQ(run(bytes, "semantic").front().content_type, "semantic");
    // Documents with only short paragraphs keep their text in one chunk.
    const std::string shorts = package(para("a") + para("b") + para("123456789"));
    for (const char* mode : {"sentence", "page_aware", "sliding_window"}) {
        ChunkList chunks = run(shorts, mode);
        ASSERT_EQ(chunks.size(), 1u) << mode;
        EXPECT_NE(chunks[0].content.find("123456789"), std::string::npos) << mode;
    }
    // An empty body is a success with no chunks, not an error, since run() also checks that the
    // result is ok.
    for (const char* mode : {"section", "semantic", "sentence", "page_aware", "sliding_window"})
        EXPECT_TRUE(run(package(""), mode).empty()) << mode;
}
