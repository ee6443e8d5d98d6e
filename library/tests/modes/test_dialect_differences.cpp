// The same document through the plain-text, Markdown and HTML section and semantic modes: the
// results agree except where the dialects are meant to differ, and differ exactly there.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mode_fixtures.h"

using brevora::ChunkList;
using brevora::Json;
using namespace mode_fixtures;

namespace {

// A document element that belongs to no dialect, so that one Doc can be rendered three ways. The
// text is pasted in as it stands, without escaping, so it must not hold characters that one of the
// dialects would read as markup.
struct Element {
    enum Kind { H1, H2, Para, List, Code } kind;
    std::string text;  // a list's items are separated by "\n"
};
using Doc = std::vector<Element>;

// Splits at newlines and keeps empty pieces. "a\nb" gives "a" then "b": start moves from 0 to 2 to
// 4, past the size of 3, and the loop ends. Because the condition is <= and not <, an empty text
// still gives one empty item, and a trailing newline gives a final empty one.
std::vector<std::string> items_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Writes the same elements in the syntax of one dialect. Plain text and Markdown share the second
// switch, so these two get identical bytes and a difference between them comes from the modes and
// not from the input.
std::string render(TextFormat f, const Doc& doc) {
    std::string out;
    for (const auto& e : doc) {
        // The separator goes in front of an element that follows earlier output, so the document
        // has none at its ends. Blank lines are what divide paragraphs in plain text and Markdown;
        // in HTML the tags do it, and one newline is enough.
        if (!out.empty()) out += f == TextFormat::Html ? "\n" : "\n\n";
        if (f == TextFormat::Html) {
            switch (e.kind) {
                case Element::H1: out += "<h1>" + e.text + "</h1>"; break;
                case Element::H2: out += "<h2>" + e.text + "</h2>"; break;
                case Element::Para: out += "<p>" + e.text + "</p>"; break;
                case Element::Code: out += "<pre>" + e.text + "</pre>"; break;
                case Element::List:
                    out += "<ul>";
                    for (const auto& item : items_of(e.text)) out += "<li>" + item + "</li>";
                    out += "</ul>";
                    break;
            }
            // Skips the marker switch below, which would otherwise append the element a second
            // time with "#" or "-" marks.
            continue;
        }
        switch (e.kind) {
            case Element::H1: out += "# " + e.text; break;
            case Element::H2: out += "## " + e.text; break;
            case Element::Para: out += e.text; break;
            case Element::Code: out += "```\n" + e.text + "\n```"; break;
            case Element::List: {
                bool first = true;
                for (const auto& item : items_of(e.text)) {
                    // The newline belongs to the items after the first, so "a\nb" becomes "- a\n-
                    // b" and the list stays one block without a blank line in it.
                    out += (first ? "- " : "\n- ") + item;
                    first = false;
                }
                break;
            }
        }
    }
    return out;
}

// Twenty list items of 50 bytes: 1,019 bytes without markers.
std::string twenty_items() {
    std::string out;
    // The letters run from 'a' to 't', one per item. In plain text and Markdown the "- " markers
    // add 40 bytes, which makes 1,059.
    for (char c = 'a'; c < 'a' + 20; ++c) out += (out.empty() ? "" : "\n") + prose(50, c);
    return out;
}

// Lines of one short sentence each, about 5,000 bytes in all.
std::string long_code() {
    std::string out;
    // Counting from 100 to 269 keeps the number at three digits, so a line is 27 bytes and the
    // whole is 170 * 27 + 169 = 4,759. There is no blank line inside, while the full stops leave
    // places for a cut at sentences.
    for (int i = 0; i < 170; ++i) out += (out.empty() ? "" : "\n") + std::string("Step ") + std::to_string(100 + i) + " runs the job once.";
    return out;
}

using Observe = std::function<Json(const ChunkList&)>;

// Turns a missing key into the text "(absent)", which keeps it apart from a key that is present
// and null: the first row expects null from Markdown and "Preamble" from the others. An empty list
// gives "(absent)" too, and is tested first so that cs[0] is not read.
Json first_meta(const ChunkList& cs, const char* key) {
    if (cs.empty() || !cs[0].metadata.contains(key)) return "(absent)";
    return cs[0].metadata[key];
}

Json types(const ChunkList& cs) { return Json(content_types(cs)); }

// One document with the value expected from each dialect. The observe function boils the chunks
// down to a single Json value, so rows that look at quite different things can share one loop and
// one comparison.
struct Row {
    std::string label;
    std::string mode;
    Doc doc;
    Observe observe;
    Json txt, md, html;
};

}  // namespace

TEST(DialectDifferences, SameDocumentThroughThreeDialects) {
    const std::string para_short = "Tides follow the moon.";
    // Shares no word with para_short, so the opening "As seen" is what the example row tests and a
    // common keyword cannot cause the merge.
    const std::string para_as_seen =
        "As seen above, gravity from distant bodies bends oceans into bulges twice daily everywhere.";
    const std::string gardens = "Gardens need water and light every single day.";
    // Both items repeat "gardens" from the paragraph above, the shared keyword that lets Markdown
    // take the list into the paragraph's chunk. The newline separates the two items.
    const std::string gardens_list = "gardens thrive with compost and mulch spread\nraised gardens drain well in spring rains";
    const Row rows[] = {
        {"section: blocks before the first heading",
         "section",
         {{Element::Para, para_short}, {Element::H1, "Title"}},
         [](const ChunkList& cs) { return first_meta(cs, "section_heading"); },
         "Preamble", nullptr, "Preamble"},
        {"section: char_count on heading records",
         "section",
         {{Element::H1, "Title"}, {Element::Para, para_short}},
         [](const ChunkList& cs) { return first_meta(cs, "char_count"); },
         5, 5, "(absent)"},
        {"section: a list is held to the size limit except in Markdown",
         "section",
         {{Element::H1, "Title"}, {Element::Para, prose(1100, 'p')}, {Element::List, twenty_items()}},
         [](const ChunkList& cs) {
             // One entry per section record, so the length of the array is the number of sections.
             // The paragraph, a blank line and the bare items come to 1,100 + 2 + 1,019 = 2,121
             // bytes, over the limit of 2,000. Two nulls mean two sections that are not parts of a
             // split; [2, 2] means one section cut into two parts.
             Json out = Json::array();
             for (const auto& c : cs)
                 if (c.content_type == "section") out.push_back(c.metadata["split_total"]);
             return out;
         },
         Json::parse("[null, null]"), Json::parse("[2, 2]"), Json::parse("[null, null]")},
        {"section: one block longer than the limit",
         "section",
         {{Element::H1, "Title"}, {Element::Code, long_code()}},
         [](const ChunkList& cs) {
             // Reports whether there are several sections and not how many, so the row does not
             // depend on the exact places of the cuts. The number over 2,000 bytes is exact.
             size_t sections = 0, over = 0;
             for (const auto& c : cs) {
                 // The title comes out as a heading record and must not count as a section.
                 if (c.content_type != "section") continue;
                 ++sections;
                 if (c.content.size() > 2000) ++over;
             }
             return Json{{"several", sections > 1}, {"over_limit", over}};
         },
         // Plain text keeps the code block whole; the Markdown parser has already cut it into
         // blocks that the section packs; HTML cuts it at sentences.
         Json::parse(R"({"several": false, "over_limit": 1})"), Json::parse(R"({"several": true, "over_limit": 0})"),
         Json::parse(R"({"several": true, "over_limit": 0})")},
        {"semantic: \"as seen\" is an example cue",
         "semantic",
         {{Element::Para, para_short}, {Element::Para, para_as_seen}},
         [](const ChunkList& cs) { return first_meta(cs, "merge_reasons"); },
         Json::array(), Json::array({"example"}), Json::array({"example"})},
        {"semantic: a heading and the paragraph under it",
         "semantic",
         {{Element::H1, "Title"}, {Element::Para, "Plain words about nothing much at all."}},
         types,
         Json::array({"heading", "semantic"}), Json::array({"heading", "semantic"}), Json::array({"semantic"})},
        {"semantic: a list that shares a keyword",
         "semantic",
         {{Element::Para, gardens}, {Element::List, gardens_list}},
         [](const ChunkList& cs) { return Json{{"types", content_types(cs)}, {"reasons", first_meta(cs, "merge_reasons")}}; },
         Json::parse(R"({"types": ["semantic", "bullet_list"], "reasons": []})"),
         Json::parse(R"({"types": ["semantic"], "reasons": ["list_continuation"]})"),
         Json::parse(R"({"types": ["semantic", "bullet_list"], "reasons": []})")},
        {"semantic: records under 20 bytes",
         "semantic",
         {{Element::Para, gardens}, {Element::Code, "x = 1"}, {Element::Para, "Short one."}},
         types,
         Json::array({"semantic", "code_block", "semantic"}), Json::array({"semantic", "code_block", "semantic"}),
         Json::array({"semantic"})},
        {"semantic: keys of a chunk",
         "semantic",
         {{Element::Para, gardens}},
         [](const ChunkList& cs) { return Json(keys_of(cs.at(0).metadata)); },
         Json::array({"section_heading", "heading_path", "section_level", "paragraph_count", "merge_reasons",
                      "primary_merge_reason", "keyword_density", "avg_block_length", "chunk_index",
                      "document_metadata"}),
         Json::array({"section_heading", "heading_path", "section_level", "paragraph_count", "block_types",
                      "merge_reasons", "primary_merge_reason", "has_list", "keyword_density", "avg_block_length",
                      "chunk_index", "document_metadata"}),
         Json::array({"section_heading", "heading_path", "section_level", "paragraph_count", "merge_reasons",
                      "primary_merge_reason", "merge_reason", "keyword_density", "chunk_index", "has_body_content",
                      "document_metadata"})},
        {"semantic: keys of a code block record",
         "semantic",
         {{Element::Code, "let answer = compute(42);"}},
         [](const ChunkList& cs) { return Json(keys_of(cs.at(0).metadata)); },
         Json::array({"section_heading", "heading_path", "chunk_index", "document_metadata"}),
         Json::array({"section_heading", "heading_path", "section_level", "paragraph_count", "block_types",
                      "merge_reasons", "primary_merge_reason", "has_list", "keyword_density", "avg_block_length",
                      "chunk_index", "document_metadata"}),
         Json::array({"section_heading", "heading_path", "section_level", "footnotes_captions", "page_number",
                      "document_metadata"})},
    };
    // The checks do not stop the loop, so one run shows all rows and dialects that disagree; the
    // label and dialect name tell them apart.
    for (const Row& row : rows) {
        for (TextFormat f : {TextFormat::Txt, TextFormat::Md, TextFormat::Html}) {
            // Picks the column that belongs to the dialect. The order txt, md, html is also the
            // order in which the rows list their values.
            const Json& expected = f == TextFormat::Txt ? row.txt : f == TextFormat::Md ? row.md : row.html;
            ChunkList cs = chunks(f, render(f, row.doc), row.mode);
            EXPECT_EQ(row.observe(cs), expected) << row.label << " [" << dialect_name(f) << "]";
        }
    }
}

// What the dialects share: the same document gives the same section and chunk structure.
TEST(DialectDifferences, SharedSchemeAgrees) {
    // "Therefore" and "However" are the cues for the semantic half of the test: the first joins
    // its paragraph to the one before, the second starts a new chunk.
    const Doc doc = {{Element::H1, "Alpha"},
                     {Element::Para, "Rivers carry silt toward the delta every spring season."},
                     {Element::Para, "Therefore the delta grows a little further out each year."},
                     {Element::H2, "Beta"},
                     {Element::Para, "However the coast also erodes where storms strike hardest."}};
    for (TextFormat f : {TextFormat::Txt, TextFormat::Md, TextFormat::Html}) {
        ChunkList sections = chunks(f, render(f, doc), "section");
        EXPECT_EQ(content_types(sections), (std::vector<std::string>{"heading", "section", "heading", "section"}))
            << dialect_name(f);
        // Must stop the test on failure, since the lines below read records 1 and 3.
        ASSERT_EQ(sections.size(), 4u);
        EXPECT_EQ(sections[3].metadata["heading_path"], Json::array({"Alpha", "Beta"})) << dialect_name(f);
        // Heading records take an index as well, so the second section is number 3 and not 1.
        EXPECT_EQ(sections[3].metadata["chunk_index"], 3) << dialect_name(f);
        EXPECT_EQ(sections[1].metadata["paragraph_count"], 2) << dialect_name(f);

        // Without headings, where HTML's heading chunks play no part.
        const Doc prose_only(doc.begin() + 1, doc.begin() + 3);
        Doc with_shift = prose_only;
        // Element 4 is the "However" paragraph; the heading "Beta" at 3 is passed over.
        with_shift.push_back(doc[4]);
        ChunkList semantic = chunks(f, render(f, with_shift), "semantic");
        ASSERT_EQ(semantic.size(), 2u) << dialect_name(f);
        // Two paragraphs need one join, so there is one reason and not two.
        EXPECT_EQ(semantic[0].metadata["merge_reasons"], Json::array({"cause_effect"})) << dialect_name(f);
        EXPECT_EQ(semantic[0].metadata["paragraph_count"], 2) << dialect_name(f);
        EXPECT_EQ(semantic[1].content, "However the coast also erodes where storms strike hardest.") << dialect_name(f);
        // Nothing was merged into this chunk, so its primary reason is "initial".
        EXPECT_EQ(semantic[1].metadata["primary_merge_reason"], "initial") << dialect_name(f);
        EXPECT_EQ(semantic[1].metadata["chunk_index"], 1) << dialect_name(f);
    }
}
