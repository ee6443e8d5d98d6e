// The paragraph model's consumers: Markdown rendering, the context pass, the six builders and the
// chunk metadata shared by the Word and PowerPoint binaries.
#include <gtest/gtest.h>

#include "modes/office97/builders.h"
#include "modes/office97/modes.h"
#include "formats/doc/to_markdown.h"

using namespace brevora;
using namespace brevora::doc;
using namespace brevora::modes::office97::builders;

using brevora::modes::office97::DocParagraph;
using brevora::modes::office97::build_by_mode;
using brevora::modes::office97::chunk_metadata;
using brevora::modes::office97::records_to_chunks;
using brevora::modes::office97::render_paragraphs_markdown;

namespace {

// One-letter shorthands keep each test's paragraph list on a line or two. The second argument of H
// is the heading level.
DocParagraph H(const std::string& t, uint8_t l) { return DocParagraph::heading(t, l); }
DocParagraph N(const std::string& t) { return DocParagraph::normal(t); }
// A level of nullopt means the item has no known depth, which differs from level 0.
DocParagraph L(const std::string& t, std::optional<uint8_t> l) { return DocParagraph::list_item(t, l); }
DocParagraph PB() { return DocParagraph::page_break(); }

std::vector<std::string> contents(const std::vector<ParagraphRecord>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(r.record.content);
    return out;
}

// n bytes of text without any sentence end.
std::string filler(size_t n, char c = 'x') { return std::string(n, c); }

// Each paragraph's text is its own number, from p1 to pn, so an expected string shows directly
// which paragraphs a window took.
std::vector<DocParagraph> numbered(size_t n) {
    std::vector<DocParagraph> ps;
    for (size_t i = 1; i <= n; ++i) ps.push_back(N("p" + std::to_string(i)));
    return ps;
}

}  // namespace

TEST(DocMarkdown, RendersKindsAndDropsTrailingRules) {
    std::vector<DocParagraph> ps = {H("Title", 1), N("Body"), L("Item", 2)};
    // A list item is indented by two spaces per level, so level 2 gives four spaces before the
    // dash.
    EXPECT_EQ(render_paragraphs_markdown(ps), "# Title\n\nBody\n\n    - Item");
    // As many marks as the level, up to Markdown's six.
    EXPECT_EQ(render_paragraphs_markdown({H("a", 5), H("b", 0), H("c", 3), L("d", std::nullopt), H("   ", 1), H("e", 9)}),
              "##### a\n\n# b\n\n### c\n\n- d\n\n###### e");
    // Breaks at the end leave no rule behind, however many there are.
    EXPECT_EQ(render_paragraphs_markdown({N("A"), PB(), PB()}), "A");
    EXPECT_EQ(render_paragraphs_markdown({PB(), N("B")}), "---\n\n\n\nB");
    // Four newlines on each side of the rule: a blank line that belongs to the break, plus the
    // blank line that separates any two blocks.
    EXPECT_EQ(render_paragraphs_markdown({N("A"), PB(), N("B")}), "A\n\n\n\n---\n\n\n\nB");
    // With no text at all, one rule survives, unlike the breaks after "A" above.
    EXPECT_EQ(render_paragraphs_markdown({PB(), PB()}), "---");
    EXPECT_EQ(render_paragraphs_markdown({}), "");
}

TEST(DocContext, HeadingStackAndMetadata) {
    std::vector<DocParagraph> ps = {N("before"), H("One", 1), H("Two", 2), H("Three", 3), H(" ", 2), H("Two b", 2)};
    // The second level 2 heading removes both "Two" and "Three" from the stack, since an entry of
    // the same or a deeper level ends there; "One" stays.
    ps[0].page = 0;
    auto pos = brevora::modes::office97::context::position(ps);
    ASSERT_EQ(pos.size(), 6u);
    // Paragraph pages count from 0, the context's page_number from 1.
    EXPECT_EQ(pos[0].context.page_number, 1u);
    EXPECT_EQ(pos[0].context.section_heading(), nullptr);
    // A heading's own context already includes that heading.
    EXPECT_EQ(pos[3].context.heading_path(), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(pos[4].context.heading_path(), (std::vector<std::string>{"One", "Two", "Three"}));  // blank: unchanged
    EXPECT_EQ(pos[5].context.heading_path(), (std::vector<std::string>{"One", "Two b"}));
    EXPECT_EQ(pos[5].context.section_level(), 2);

    // The record carries chunk index 0 while the call below passes 4, and the metadata must show
    // 4: the position comes from the argument, not from the record.
    ParagraphRecord r{{"x", {}, brevora::RecordKind::Heading}, "heading", pos[5].context, 0, 2};
    Json m = chunk_metadata("a.doc", r, 4, 9);
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    // The whole key set is present for a heading too, in this order; values that do not apply are
    // null instead of being left out.
    EXPECT_EQ(keys, (std::vector<std::string>{"source", "chunk_index", "total_chunks", "paragraph_type", "heading_level",
                                              "page_number", "section_heading", "section_heading_level", "heading_path",
                                              "list_level", "table_rows", "table_columns", "table_cells"}));
    EXPECT_EQ(m["heading_path"], "One > Two b");
    EXPECT_EQ(m["section_heading"], "Two b");
    EXPECT_EQ(m["section_heading_level"], 2);
    EXPECT_EQ(m["chunk_index"], 4);
    // Only the first paragraph was given a page, so this one has none to report.
    EXPECT_TRUE(m["page_number"].is_null());
    EXPECT_TRUE(m["table_rows"].is_null());

    // The three numbers are rows, columns and cells, and they reach the metadata through the
    // paragraph's context.
    DocParagraph t = DocParagraph::table_of("| a |", {1, 1, 1});
    auto tp = brevora::modes::office97::context::position({t, L("li", 0)});
    Json tm = chunk_metadata("s", {{"x", {}, brevora::RecordKind::Table}, "table", tp[0].context, 0, std::nullopt}, 0, 1);
    EXPECT_EQ(tm["table_rows"], 1);
    EXPECT_EQ(tm["table_cells"], 1);
    EXPECT_TRUE(tm["heading_path"].is_null());
    Json lm = chunk_metadata("s", {{"x", {}, brevora::RecordKind::BulletList}, "list_item", tp[1].context, 0, std::nullopt}, 0, 1);
    // Level 0 must come out as the number 0, not as null.
    EXPECT_EQ(lm["list_level"], 0);
}

TEST(DocBuilders, StructuralMergesShortParagraphsAndCutsLongOnes) {
    // The blank paragraph is dropped without ending the run, while the page break does end it. The
    // merged text has 10 + 1 + 20 + 1 + 30 = 62 bytes, still below 80 and therefore short.
    auto rs = build_structural_chunks({N(filler(10)), N(" "), N(filler(20)), N(filler(30)), PB(), N("after")});
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].record.content, filler(10) + "\n" + filler(20) + "\n" + filler(30));
    EXPECT_EQ(record_kind_name(rs[0].record.kind), "short_disconnected_paragraph");
    EXPECT_EQ(rs[1].record.content, "after");
    EXPECT_EQ(rs[1].chunk_index, 1u);

    // 79 and 80 bytes lie on either side of the short limit. Together they would make only 160
    // bytes, so it is the second one's length that keeps them apart, not the 1,200-byte cap.
    rs = build_structural_chunks({N(filler(79)), N(filler(80)), H("h", 2), L("l", 0)});
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(record_kind_name(rs[0].record.kind), "short_disconnected_paragraph");
    EXPECT_EQ(record_kind_name(rs[1].record.kind), "plain_paragraph");
    EXPECT_EQ(record_kind_name(rs[2].record.kind), "heading");
    EXPECT_EQ(rs[2].heading_level, 2);
    EXPECT_EQ(record_kind_name(rs[3].record.kind), "bullet_list");
    EXPECT_EQ(rs[3].paragraph_type, "list_item");

    // A merged run may reach exactly 1,200 bytes: 15 paragraphs of 78 bytes and their separators
    // make 1,184, so a last one of 15 bytes still joins and one of 16 does not.
    std::vector<DocParagraph> shorts(15, N(filler(78)));
    shorts.push_back(N(filler(15, 'y')));
    EXPECT_EQ(build_structural_chunks(shorts).size(), 1u);
    // 1,184 + 1 + 16 = 1,201, one byte over the cap.
    shorts.back() = N(filler(16, 'y'));
    EXPECT_EQ(build_structural_chunks(shorts).size(), 2u);

    // Sentences of 100 bytes pack into pieces of at most 1,200 bytes.
    std::string sentence = filler(98) + ".";
    std::string text;
    for (int i = 0; i < 30; ++i) text += (i ? " " : "") + sentence;
    rs = build_structural_chunks({N(text)});
    // Each sentence has 99 bytes. Twelve with their spaces make 12 * 99 + 11 = 1,199 and a
    // thirteenth would pass 1,200, so 30 sentences split into 12, 12 and 6.
    ASSERT_EQ(rs.size(), 3u);
    for (const auto& r : rs) EXPECT_LE(r.record.content.size(), 1200u);
    // No sentence end: hard cuts that never split a character.
    std::string wide;
    for (int i = 0; i < 1000; ++i) wide += "\xC3\xA9";  // é, 2 bytes
    // The leading one-byte letter puts every two-byte character at an odd offset, so byte 1,200
    // falls inside one and the cut must step back to 1,199. Without it the cut would land on a
    // boundary by chance.
    wide = "x" + wide;
    rs = build_structural_chunks({N(wide)});
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].record.content.size(), 1199u);
    // A hard cut loses nothing: 1,199 + 802 = 2,001 bytes.
    EXPECT_EQ(rs[0].record.content.size() + rs[1].record.content.size(), wide.size());
    EXPECT_EQ(build_structural_chunks({N(filler(1200))}).size(), 1u);
}

TEST(DocBuilders, SlidingWindows) {
    // A failed build is reported here and yields an empty list, so the remaining checks of the
    // test still run.
    auto windows = [](std::vector<DocParagraph> ps, uint64_t size, uint64_t overlap) {
        auto r = build_sliding_window_chunks(std::move(ps), size, overlap);
        EXPECT_TRUE(r.ok());
        return r.ok() ? std::move(r).value() : std::vector<ParagraphRecord>{};
    };
    // The start moves by size - overlap = 2 paragraphs. The second window already reaches p5, so
    // no further window holding p5 alone follows.
    EXPECT_EQ(contents(windows(numbered(5), 3, 1)),
              (std::vector<std::string>{"p1\n\np2\n\np3", "p3\n\np4\n\np5"}));
    EXPECT_EQ(contents(windows(numbered(6), 3, 1)),
              (std::vector<std::string>{"p1\n\np2\n\np3", "p3\n\np4\n\np5", "p5\n\np6"}));
    EXPECT_EQ(contents(windows(numbered(7), 3, 0)),
              (std::vector<std::string>{"p1\n\np2\n\np3", "p4\n\np5\n\np6", "p7"}));
    EXPECT_EQ(windows(numbered(2), 3, 1).size(), 1u);
    // An overlap as large as the window gives a successful but empty result from the builder; the
    // refusal with a message comes from modes::validate.
    EXPECT_TRUE(windows(numbered(2), 2, 2).empty());
    // Adding such a size to a start position must not wrap round. In both calls the first window
    // covers all four paragraphs and ends the walk.
    EXPECT_EQ(windows(numbered(4), UINT64_MAX, 0).size(), 1u);
    EXPECT_EQ(windows(numbered(4), UINT64_MAX, UINT64_MAX - 1).size(), 1u);
    // Breaks and blank paragraphs are removed before counting, which leaves a, h and c, exactly
    // one window of three.
    auto rs = windows({N("a"), PB(), N(" "), H("h", 2), N("c")}, 3, 1);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].record.content, "a\n\nh\n\nc");
    // The type comes from the window's first paragraph, but the level comes from the heading found
    // inside it.
    EXPECT_EQ(rs[0].paragraph_type, "normal");
    EXPECT_EQ(rs[0].heading_level, 2);
}

TEST(DocBuilders, Sections) {
    // A page break cuts the section without ending it: "b3" becomes a record of its own that still
    // has the type, level and path of "Head", though its text does not repeat the title. Headings
    // without a body, such as "A" and "B", are kept.
    auto rs = build_section_chunks({N("intro"), H("Head", 1), N("b1"), N("b2"), PB(), N("b3"), H("A", 2), H("B", 2)});
    EXPECT_EQ(contents(rs), (std::vector<std::string>{"intro", "Head\nb1\nb2", "b3", "A", "B"}));
    EXPECT_EQ(rs[0].paragraph_type, "normal");
    EXPECT_FALSE(rs[0].heading_level);
    EXPECT_EQ(rs[2].paragraph_type, "heading");
    EXPECT_EQ(rs[2].heading_level, 1);
    EXPECT_EQ(rs[2].context.heading_path(), (std::vector<std::string>{"Head"}));

    // A heading with this title gets the type of text that stands before any heading, yet its
    // level is kept.
    rs = build_section_chunks({H("Preamble", 3), N("x")});
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].paragraph_type, "normal");
    EXPECT_EQ(rs[0].heading_level, 3);

    // Sections have a larger cap than structural records: 2,000 bytes, so 4,500 bytes need three
    // pieces. Exactly 2,000 still fits in one.
    rs = build_section_chunks({N(filler(4500))});
    EXPECT_EQ(rs.size(), 3u);
    for (const auto& r : rs) EXPECT_LE(r.record.content.size(), 2000u);
    EXPECT_EQ(build_section_chunks({N(filler(2000))}).size(), 1u);
}

TEST(DocBuilders, SemanticGroups) {
    // Words are lower-cased and split at the hyphen. Neither "in" nor the word with a non-ASCII
    // letter leaves an entry.
    EXPECT_EQ(keyword_set("Network-based ROUTING in 2024, caf\xC3\xA9"),
              (brevora::text::KeywordSet{"network", "based", "routing", "2024"}));
    // Unrelated paragraphs join while their sizes allow: 600 + 598 + 2 = 1,200.
    EXPECT_EQ(build_semantic_chunks({N(filler(600, 'a')), N(filler(598, 'b'))}).size(), 1u);
    // 600 + 599 + 2 = 1,201, one byte too many for unrelated paragraphs. The differing fill
    // letters make sure that no keyword is shared.
    EXPECT_EQ(build_semantic_chunks({N(filler(600, 'a')), N(filler(599, 'b'))}).size(), 2u);
    // Openers and shared keywords join whatever the size.
    EXPECT_EQ(build_semantic_chunks({N(filler(1000, 'a')), N("IT was " + filler(900, 'b'))}).size(), 1u);
    // "Thesis" is no opener, so the size rule applies: 1,000 + 2 + 907 bytes is far over the
    // limit.
    EXPECT_EQ(build_semantic_chunks({N(filler(1000, 'a')), N("Thesis " + filler(900, 'b'))}).size(), 2u);
    EXPECT_EQ(build_semantic_chunks({N("network " + filler(1000, 'a')), N("the network " + filler(900, 'b'))}).size(), 1u);
    // Both texts contain "with", but so common a word does not count as a shared keyword.
    EXPECT_EQ(build_semantic_chunks({N("with " + filler(1000, 'a')), N("with " + filler(900, 'b'))}).size(), 2u);
    // A heading starts a new group even where the sizes would allow joining. The break and the
    // blank paragraph add no record.
    auto rs = build_semantic_chunks({N("x"), H("Head", 2), N("body"), PB(), N(" ")});
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[1].record.content, "Head\n\nbody");
    // A group of several paragraphs is "normal" without a level even when it begins with a
    // heading; only a heading that stands alone keeps its type and level.
    EXPECT_EQ(rs[1].paragraph_type, "normal");
    EXPECT_FALSE(rs[1].heading_level);
    rs = build_semantic_chunks({H("Only", 3)});
    EXPECT_EQ(rs[0].paragraph_type, "heading");
    EXPECT_EQ(rs[0].heading_level, 3);
}

TEST(DocBuilders, SentencesAndPages) {
    // Sentences are counted across paragraphs and page breaks, so the first chunk takes its fourth
    // sentence from the next page.
    auto rs = build_sentence_chunks({N("A one. A two. A three."), PB(), N("B one. B two. B three.")}, 4);
    EXPECT_EQ(contents(rs), (std::vector<std::string>{"A one. A two. A three. B one.", "B two. B three."}));
    // Text without a sentence end counts as one sentence and is not lost.
    EXPECT_EQ(build_sentence_chunks({N("no end here")}, 1).size(), 1u);
    EXPECT_TRUE(build_sentence_chunks({N("x.")}, 0).empty());
    // Unlike in a semantic group, the leading heading gives the chunk its type and level although
    // other text follows.
    rs = build_sentence_chunks({H("Head", 2), N("x.")}, 5);
    EXPECT_EQ(rs[0].paragraph_type, "heading");
    EXPECT_EQ(rs[0].heading_level, 2);

    // Headings do not count towards the limit of 2: the first chunk holds H, a and b. A break ends
    // the page early, a page with only blank text gives nothing, and "H2" starts a new chunk
    // because d and e have filled theirs.
    rs = build_page_aware_chunks({H("H", 1), N("a"), N("b"), N("c"), PB(), N(" "), PB(), N("d"), N("e"), H("H2", 2)}, 2);
    EXPECT_EQ(contents(rs), (std::vector<std::string>{"H\n\na\n\nb", "c", "d\n\ne", "H2"}));
    EXPECT_EQ(rs[0].paragraph_type, "heading");
    EXPECT_EQ(rs[0].heading_level, 1);
    // With a limit of 3 the page still has room, so the heading joins it: type from the first
    // paragraph, level from the heading.
    rs = build_page_aware_chunks({N("d"), N("e"), H("H2", 2)}, 3);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].paragraph_type, "normal");
    EXPECT_EQ(rs[0].heading_level, 2);
    EXPECT_TRUE(build_page_aware_chunks({N("x")}, 0).empty());
}

TEST(DocModes, DispatchAndValidation) {
    EXPECT_EQ(modes::validate(modes::parse("sliding_window", 3, 3, 3, 15)).error().message,
              "overlap must be less than window_size");
    // Both numbers are wrong here, and the window size is reported first.
    EXPECT_EQ(modes::validate(modes::parse("sliding_window", 0, 5, 3, 15)).error().message,
              "window_size must be greater than 0");
    EXPECT_EQ(modes::validate(modes::parse("sentence", 3, 1, 0, 15)).error().message,
              "sentences_per_chunk must be greater than 0");
    EXPECT_EQ(modes::validate(modes::parse("page_aware", 3, 1, 3, 0)).error().message,
              "paragraphs_per_page must be greater than 0");
    // Validation lets an unknown mode name through; build_by_mode is what rejects it, as the next
    // call shows.
    EXPECT_TRUE(modes::validate(modes::parse("Nonsense", 0, 0, 0, 0)).ok());
    auto bad = build_by_mode({N("x")}, modes::parse("Default", 3, 1, 3, 15));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, ChunkError::Kind::InvalidArgument);
    EXPECT_EQ(bad.error().message, "Unknown DOC mode: Default");
    for (const char* mode : {"default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"}) {
        auto r = build_by_mode({H("T", 1), N("Body text.")}, modes::parse(mode, 3, 1, 3, 15));
        ASSERT_TRUE(r.ok()) << mode;
        ChunkList chunks = records_to_chunks("f.doc", std::move(r.value()));
        ASSERT_FALSE(chunks.empty()) << mode;
        // The total must match the finished list, so it can only be filled in once all records
        // have been built.
        EXPECT_EQ(chunks.back().metadata["total_chunks"], chunks.size());
        EXPECT_EQ(chunks.front().metadata["source"], "f.doc");
    }
}
