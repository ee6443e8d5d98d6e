// The semantic mode of the three dialects: the join rules, the size bound, the reasons and their
// ordering, and the records of headings and other blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_fixtures.h"
#include "modes/dialects.h"

namespace modes = brevora::modes;
using brevora::modes::Mode;

using brevora::ChunkList;
using brevora::Json;
using namespace mode_fixtures;

namespace {

std::string paras(const std::vector<std::string>& ps) {
    std::string out;
    for (const auto& p : ps) out += (out.empty() ? "" : "\n\n") + p;
    return out;
}

std::string html_paras(const std::vector<std::string>& ps) {
    std::string out;
    for (const auto& p : ps) out += "<p>" + p + "</p>";
    return out;
}

// (paragraph_count, merge_reasons, primary_merge_reason) of every record.
Json shape(const ChunkList& cs) {
    Json out = Json::array();
    // A missing key falls back to null, so an HTML list record, which has none of the three, shows
    // as [null, null, null].
    for (const auto& c : cs)
        out.push_back(Json::array({c.metadata.value("paragraph_count", Json()), c.metadata.value("merge_reasons", Json()),
                                   c.metadata.value("primary_merge_reason", Json())}));
    return out;
}

}  // namespace

// The worked example of the plain-text mode, with every metadata value.
TEST(SemanticMode, TxtWorkedExample) {
    // The joins in turn: "This is" refers back, the question is merely short, and the paragraph
    // after it answers it. "In summary" is a topic shift, so it opens a second chunk though it is
    // short enough to join.
    ChunkList cs = chunks(TextFormat::Txt,
                          paras({"Tides follow the moon.", "This is caused by gravity.", "What pulls the water?",
                                 "The moon and, to a lesser degree, the sun.", "In summary, tides are predictable."}),
                          "semantic");
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0].content_type, "semantic");
    EXPECT_EQ(cs[0].content,
              "Tides follow the moon.\n\nThis is caused by gravity.\n\nWhat pulls the water?\n\n"
              "The moon and, to a lesser degree, the sun.");
    // Paragraphs of 22, 26, 21 and 42 bytes make 111, and three separators of 2 bytes bring that
    // to 117. avg_block_length leaves the separators out and truncates: 111 / 4 = 27.75 gives 27.
    // Each reason was used once, so the primary one is the first by name.
    EXPECT_EQ(cs[0].content.size(), 117u);
    // Nine distinct keywords over 22 words.
    EXPECT_EQ(cs[0].metadata.dump(),
              R"({"section_heading":null,"heading_path":[],"section_level":0,"paragraph_count":4,)"
              R"("merge_reasons":["reference_continuity","short_paragraph","question_answer"],)"
              R"("primary_merge_reason":"question_answer","keyword_density":0.409,"avg_block_length":27,)"
              R"("chunk_index":0,"document_metadata":{"source_type":"txt","total_input_blocks":5}})");
    EXPECT_EQ(cs[1].content, "In summary, tides are predictable.");
    // Three keywords (summary, tides, predictable) over five words give 0.6. A chunk that joined
    // nothing has an empty merge_reasons, and its primary reason is "initial".
    EXPECT_EQ(cs[1].metadata.dump(),
              R"({"section_heading":null,"heading_path":[],"section_level":0,"paragraph_count":1,)"
              R"("merge_reasons":[],"primary_merge_reason":"initial","keyword_density":0.6,"avg_block_length":34,)"
              R"("chunk_index":1,"document_metadata":{"source_type":"txt","total_input_blocks":5}})");
}

// Cases whose records are all 20 bytes or more, so the three dialects agree.
TEST(SemanticMode, JoinRules) {
    // The fill letter decides the keywords: two long paragraphs of the same letter share one, and
    // those of different letters share none. This lets a case turn the keyword rule on or off.
    const std::string p100 = prose(100, 'q'), p200 = prose(200, 'r');
    struct Case {
        std::string label;
        std::vector<std::string> paragraphs;
        Json shape;  // per record: [paragraph_count, merge_reasons, primary_merge_reason]
    };
    // A topic shift beats the short rule and ignores case, so OVERALL starts a new chunk. Cues
    // match as prefixes: "Overalls" counts as a shift and "Thusly" as a cause. After "Key terms:"
    // a paragraph of 61 bytes is a definition, while one of 60 falls to the short rule. The 70
    // bytes after a colon line of 82 bytes count as short too, so where both rules could apply,
    // definition is the one that wins.
    const Case cases[] = {
        {"single paragraph", {"Only one paragraph here."}, Json::parse(R"([[1, [], "initial"]])")},
        {"topic shift even when short", {"A short first paragraph.", "However, short too here.", "OVERALL it ends right here."},
         Json::parse(R"([[1, [], "initial"], [1, [], "initial"], [1, [], "initial"]])")},
        {"prefix, not word: thusly and overalls", {"A short first paragraph.", "Thusly it goes on.", "Overalls are blue today."},
         Json::parse(R"([[2, ["cause_effect"], "cause_effect"], [1, [], "initial"]])")},
        {"answer to a question, whatever its length", {"Why is that so, then?", p200},
         Json::parse(R"([[2, ["question_answer"], "question_answer"]])")},
        {"definition of 61 to 80 bytes", {"Key terms:", prose(61)},
         Json::parse(R"([[2, ["definition_expansion"], "definition_expansion"]])")},
        {"60 bytes after a colon is short", {"Key terms:", prose(60)},
         Json::parse(R"([[2, ["short_paragraph"], "short_paragraph"]])")},
        {"definition over 80 bytes", {"Key terms:", prose(81)},
         Json::parse(R"([[2, ["definition_expansion"], "definition_expansion"]])")},
        {"a colon line over 80 bytes introduces nothing", {prose(81, 'q') + ":", prose(70, 'z')},
         Json::parse(R"([[2, ["short_paragraph"], "short_paragraph"]])")},
        {"long, no cue, no shared keyword", {p100, prose(120, 'z')},
         Json::parse(R"([[1, [], "initial"], [1, [], "initial"]])")},
        {"long with a shared keyword", {p100, prose(150, 'q')},
         Json::parse(R"([[2, ["keyword_overlap"], "keyword_overlap"]])")},
        {"stop words are no keywords", {"which would could should " + prose(90, 'q'), "Which would could should " + prose(90, 'z')},
         Json::parse(R"([[1, [], "initial"], [1, [], "initial"]])")},
        {"equal counts: smaller name first", {"A short first paragraph.", "Thus one.", "For example two."},
         Json::parse(R"([[3, ["cause_effect", "example"], "cause_effect"]])")},
        {"higher count first", {"A short first paragraph.", "For example one.", "Short again.", "Tiny."},
         Json::parse(R"([[4, ["example", "short_paragraph"], "short_paragraph"]])")},
        {"cue order: reference before everything", {"Why is that so, then?", "This means " + prose(100)},
         Json::parse(R"([[2, ["reference_continuity"], "reference_continuity"]])")},
    };
    for (const auto& c : cases)
        for (TextFormat f : {TextFormat::Txt, TextFormat::Md, TextFormat::Html}) {
            const std::string doc = f == TextFormat::Html ? html_paras(c.paragraphs) : paras(c.paragraphs);
            // The primary reason is the one used most often: one "example" and two
            // "short_paragraph" give the latter, though merge_reasons keeps the order of first
            // use. Ties go to the smaller name.
            EXPECT_EQ(shape(chunks(f, doc, "semantic")), c.shape) << c.label << " [" << dialect_name(f) << "]";
        }
}

TEST(SemanticMode, SizeBoundAt1500Bytes) {
    struct Case {
        std::string label;
        size_t first, second;
        std::vector<size_t> sizes;
    };
    // The labels leave out the two-byte separator: 700 + 798 = 1,498, and the blank line brings
    // the joined text to the full 1,500. With 799 it would be 1,501, so the two stay apart.
    const Case cases[] = {
        {"total_len + P = 1498 joins (1,500 bytes)", 700, 798, {1500}},
        {"total_len + P = 1499 starts a new chunk", 700, 799, {700, 799}},
    };
    for (const auto& c : cases)
        for (TextFormat f : {TextFormat::Txt, TextFormat::Md, TextFormat::Html}) {
            // Same fill letter: the second shares a keyword, so only the size can part them.
            const std::vector<std::string> ps = {prose(c.first, 'k'), prose(c.second, 'k')};
            ChunkList cs = chunks(f, f == TextFormat::Html ? html_paras(ps) : paras(ps), "semantic");
            ASSERT_EQ(cs.size(), c.sizes.size()) << c.label << " [" << dialect_name(f) << "]";
            for (size_t i = 0; i < cs.size(); ++i) EXPECT_EQ(cs[i].content.size(), c.sizes[i]) << c.label;
        }
}

TEST(SemanticMode, ParagraphOf1498BytesOrMoreStandsAlone) {
    // Plain-text blocks are cut at 1,200 characters; two-byte letters make a longer block.
    std::string wide;
    for (int i = 0; i < 1000; ++i) wide += "\xC3\xA9";
    ChunkList cs = chunks(TextFormat::Txt, paras({"Short first.", wide, "Short after."}), "semantic");
    // The size bound beats the short rule on both sides: neither short neighbour joins the long
    // block, which is kept whole although it exceeds 1,500 bytes by itself.
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[1].content, wide);
    EXPECT_EQ(cs[1].metadata["avg_block_length"], 2000);
    // The block is one unbroken word that yields no keyword, so the density is 0 over 1.
    EXPECT_EQ(cs[1].metadata["keyword_density"], 0.0);
}

TEST(SemanticMode, TxtHeadingsAndOtherBlocks) {
    ChunkList cs = chunks(TextFormat::Txt, "# Guide\n\n- one item\n- two items\n\n## Part\n\nSome prose here.", "semantic");
    // In plain text a list is a record of its own and is not merged with prose, unlike in
    // Markdown, where a list can join the chunk before it.
    ASSERT_EQ(content_types(cs), (std::vector<std::string>{"heading", "bullet_list", "heading", "semantic"}));
    // A heading's section_heading is the heading above it, so it is null at the top; its own title
    // is the last entry of heading_path. avg_block_length 5 is the length of "Guide" without the
    // marker.
    EXPECT_EQ(cs[0].metadata.dump(),
              R"({"section_heading":null,"heading_path":["Guide"],"section_level":1,"paragraph_count":0,)"
              R"("merge_reasons":[],"primary_merge_reason":"initial","keyword_density":0.0,"avg_block_length":5,)"
              R"("chunk_index":0,"document_metadata":{"source_type":"txt","total_input_blocks":4}})");
    EXPECT_EQ(cs[1].content, "- one item\n- two items");
    // A list record carries where it stands but no section_level and none of the merge, density or
    // length keys.
    EXPECT_EQ(cs[1].metadata.dump(),
              R"({"section_heading":"Guide","heading_path":["Guide"],"chunk_index":1,)"
              R"("document_metadata":{"source_type":"txt","total_input_blocks":4}})");
    EXPECT_EQ(cs[2].metadata["section_heading"], "Guide");
    EXPECT_EQ(cs[2].metadata["heading_path"], Json::array({"Guide", "Part"}));
    EXPECT_EQ(cs[3].metadata["section_heading"], "Part");
    EXPECT_EQ(cs[3].metadata["section_level"], 2);
    EXPECT_EQ(cs[3].metadata["chunk_index"], 3);
}

TEST(SemanticMode, MdListsCodeAndSpans) {
    // Front matter is not counted as a block: the heading is 0, the paragraph 1, the lists 2 and
    // 3, the code 4, the paragraph 5 and the last heading 6. That gives total_input_blocks 7 and
    // the spans checked below.
    auto r = modes::md_records("---\ntitle: x\n---\n# Garden\n\nGardens need water and light every single day.\n\n"
        "- For example *tomatoes*\n- and beans\n\n"
        "- gardens thrive with compost and mulch spread\n- raised gardens drain well in spring rains\n\n"
        "```\nwater(plants)\n```\n\n"
        "As seen above, gravity from distant bodies bends oceans into bulges twice daily everywhere.\n\n"
        "## Beds", {.mode = Mode::Semantic});
    ASSERT_TRUE(r.ok());
    const auto& rs = *r;
    ASSERT_EQ(rs.size(), 5u);
    // 17 distinct keywords over 27 words; (46 + 30 + 86) / 3 bytes per part.
    EXPECT_EQ(rs[1].record.content,
              "Gardens need water and light every single day.\n\nFor example tomatoes\nand beans\n\n"
              "gardens thrive with compost and mulch spread\nraised gardens drain well in spring rains");
    // Spans are inclusive: blocks 1 to 3 were merged. The first list joins through its "For
    // example" opening, which comes first once the bullet is stripped; the second shares the
    // keyword "gardens" and so counts as a list continuation.
    EXPECT_EQ(rs[1].span, (brevora::text::markdown::BlockSpan{1, 3}));
    EXPECT_EQ(rs[1].record.metadata.dump(),
              R"({"section_heading":"Garden","heading_path":["Garden"],"section_level":1,"paragraph_count":3,)"
              R"("block_types":["paragraph","list"],"merge_reasons":["example","list_continuation"],)"
              R"("primary_merge_reason":"example","has_list":true,"keyword_density":0.63,"avg_block_length":54,)"
              R"("chunk_index":1,"document_metadata":{"source_type":"md","total_input_blocks":7}})");
    EXPECT_EQ(rs[2].record.kind, brevora::RecordKind::CodeBlock);
    EXPECT_EQ(rs[2].span, (brevora::text::markdown::BlockSpan{4, 4}));
    // Code closes the open chunk and stands alone, with a primary reason of its own. The fences
    // are kept and counted: 3 + 1 + 13 + 1 + 3 = 21 bytes.
    EXPECT_EQ(rs[2].record.metadata.dump(),
              R"({"section_heading":"Garden","heading_path":["Garden"],"section_level":1,"paragraph_count":0,)"
              R"("block_types":["code_block"],"merge_reasons":[],"primary_merge_reason":"structural_boundary",)"
              R"("has_list":false,"keyword_density":0.0,"avg_block_length":21,"chunk_index":2,)"
              R"("document_metadata":{"source_type":"md","total_input_blocks":7}})");
    EXPECT_EQ(rs[3].span, (brevora::text::markdown::BlockSpan{5, 5}));
    // The code closed the chunk before it, so this paragraph starts afresh and does not join back
    // across the code.
    EXPECT_EQ(rs[3].record.metadata["primary_merge_reason"], "initial");
    EXPECT_EQ(rs[4].record.kind, brevora::RecordKind::Heading);
    EXPECT_EQ(rs[4].span, (brevora::text::markdown::BlockSpan{6, 6}));
    EXPECT_EQ(rs[4].record.metadata["section_heading"], "Garden");
    EXPECT_EQ(rs[4].record.metadata["block_types"], Json::array({"heading"}));
    EXPECT_EQ(rs[4].record.metadata["avg_block_length"], 4);

    // A paragraph where the list stood shares the keyword too, but as "keyword_overlap".
    ChunkList para = chunks(TextFormat::Md,
                            "Gardens need water and light every single day.\n\n"
                            "gardens thrive with compost and mulch spread and raised gardens drain well in spring",
                            "semantic");
    ASSERT_EQ(para.size(), 1u);
    EXPECT_EQ(para[0].metadata["merge_reasons"], Json::array({"keyword_overlap"}));
    EXPECT_EQ(para[0].metadata["has_list"], false);

    EXPECT_TRUE(chunks(TextFormat::Md, "---\ntitle: only front matter\n---\n", "semantic").empty());
}

TEST(SemanticMode, HtmlHeadingChunks) {
    struct Case {
        std::string label, html;
        Json shape;
        std::vector<std::string> types;
    };
    // Behind a heading of 400 bytes this makes 400 + 2 + 1,100 = 1,502 bytes, just over the bound,
    // so the heading stays alone.
    const std::string p1100 = prose(1100, 'q');
    // An HTML heading joins the paragraph after it, even one that opens with a topic shift, and
    // then counts in paragraph_count. Before another heading or a list it stays a record of its
    // own, and is kept however short it is. The last case needs its "However": without that shift
    // the second paragraph would join the ten-byte one by the short rule, and nothing would be
    // dropped.
    const Case cases[] = {
        {"heading and paragraph, even one that opens with a topic shift",
         "<h1>Title</h1><p>However the rest follows here.</p>",
         Json::parse(R"([[2, ["heading_merge"], "heading_merge"]])"), {"semantic"}},
        {"heading then heading", "<h1>One</h1><h2>Two</h2>",
         Json::parse(R"([[1, [], "heading"], [1, [], "heading"]])"), {"heading", "heading"}},
        {"heading then a list, table or code", "<h1>A</h1><ul><li>a list item that is long</li></ul>",
         Json::parse(R"([[1, [], "heading"], [null, null, null]])"), {"heading", "bullet_list"}},
        {"heading and paragraph over the size bound", "<h1>" + prose(400, 'h') + "</h1><p>" + p1100 + "</p>",
         Json::parse(R"([[1, [], "heading"], [1, [], "initial"]])"), {"heading", "semantic"}},
        {"heading_merge ties with short_paragraph and wins", "<h2>Notes</h2><p>First short line.</p><p>Second one.</p>",
         Json::parse(R"([[3, ["heading_merge", "short_paragraph"], "heading_merge"]])"), {"semantic"}},
        {"a short chunk is dropped and takes no index", "<p>Too short.</p><p>However this one is long enough.</p>",
         Json::parse(R"([[1, [], "initial"]])"), {"semantic"}},
    };
    for (const auto& c : cases) {
        ChunkList cs = chunks(TextFormat::Html, c.html, "semantic");
        EXPECT_EQ(shape(cs), c.shape) << c.label;
        EXPECT_EQ(content_types(cs), c.types) << c.label;
        // The list record has no chunk_index and is passed over. For the others the index equals
        // the position in the output, even where a dropped chunk came first.
        for (size_t i = 0; i < cs.size(); ++i)
            if (cs[i].metadata.contains("chunk_index")) {
                EXPECT_EQ(cs[i].metadata["chunk_index"], i) << c.label;
            }
    }

    ChunkList only = chunks(TextFormat::Html, "<h3>Alone</h3>", "semantic");
    ASSERT_EQ(only.size(), 1u);
    // A heading left alone says "heading" in both primary_merge_reason and merge_reason, and
    // has_body_content is false. Its paragraph_count is 1, where a plain-text heading record has
    // 0.
    EXPECT_EQ(only[0].metadata.dump(),
              R"({"section_heading":null,"heading_path":["Alone"],"section_level":3,"paragraph_count":1,)"
              R"("merge_reasons":[],"primary_merge_reason":"heading","merge_reason":"heading","keyword_density":0.0,)"
              R"("chunk_index":0,"has_body_content":false,"document_metadata":{"source_type":"html","total_input_blocks":1}})");

    // The heading's words count as words, not as keywords: 3 keywords over 5 words.
    ChunkList density = chunks(TextFormat::Html, "<h1>Gardening Basics</h1><p>Water plants daily.</p>", "semantic");
    ASSERT_EQ(density.size(), 1u);
    EXPECT_EQ(density[0].metadata["keyword_density"], 0.6);

    ChunkList nested = chunks(TextFormat::Html,
                              "<h1>Top</h1><h2>Inner</h2><p>Inner paragraph text here.</p>"
                              "<p>" + prose(120, 'z') + "</p><table><tr><td>first cell</td><td>second cell</td></tr></table>",
                              "semantic");
    // "Top" stands alone because another heading follows it. The 120-byte paragraph is too long
    // for the short rule and shares no keyword, so it leaves the chunk that "Inner" opened and
    // starts its own.
    ASSERT_EQ(content_types(nested), (std::vector<std::string>{"heading", "semantic", "semantic", "table"}));
    // A chunk opened by a heading keeps that heading's view: section_heading is the parent, Top,
    // while heading_path already includes Inner. The next chunk begins with a paragraph and names
    // Inner.
    EXPECT_EQ(nested[1].metadata["section_heading"], "Top");
    EXPECT_EQ(nested[1].metadata["heading_path"], Json::array({"Top", "Inner"}));
    EXPECT_EQ(nested[1].metadata["section_level"], 2);
    EXPECT_EQ(nested[2].metadata["section_heading"], "Inner");
    // The table record has neither chunk_index nor total_input_blocks, but it does carry
    // footnotes_captions and page_number.
    EXPECT_EQ(nested[3].metadata.dump(),
              R"({"section_heading":"Inner","heading_path":["Top","Inner"],"section_level":2,)"
              R"("footnotes_captions":[],"page_number":null,"document_metadata":{"source_type":"html"}})");

    EXPECT_TRUE(chunks(TextFormat::Html, "<!-- nothing -->\n  ", "semantic").empty());
}
