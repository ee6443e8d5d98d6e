// Classification, long-text splitting and the slide text of the presentation modes.
#include <gtest/gtest.h>

#include <string>

#include "formats/pptx/modes/classify.h"
#include "formats/pptx/slide_model.h"
#include "formats/pptx/modes/text_split.h"

using namespace brevora::pptx;

namespace {

// Pins the limits of text classification, then the line tests for bullets, numbering and headings,
// then how long text is split, and last the text and metadata made from a slide. Most checks come
// in pairs on either side of a limit, so a changed threshold shows up as one failing row. All
// lengths, in the classifier as in the splitter, are bytes of UTF-8.
TEST(PptxClassify, ContentTypes) {
    struct Case {
        std::string text;
        const char* kind;
    };
    // A line starting with Table: decides first, even below a bullet, but not when it is indented.
    // A heading may have seven words, not eight. 89 bytes are still short, 90 to 900 are plain,
    // and 901 is long.
    const Case cases[] = {
        {"", "plain_paragraph"},
        {"   ", "short_disconnected_paragraph"},
        {"Table: Q1 | Q2", "table"},
        {"- a\nTable: x", "table"},
        {"  Table: x", "short_disconnected_paragraph"},
        {"- Alpha\n\n- Beta", "bullet_list"},
        {"\u2022 One\n2) Two", "bullet_list"},
        {"1. Intro", "bullet_list"},
        {"INTRODUCTION", "heading"},
        {"Agenda:", "heading"},
        {"Market Overview", "heading"},
        {"Q&A", "heading"},
        {"THANK YOU!", "heading"},
        {"Market overview", "short_disconnected_paragraph"},
        {"Thank You!", "short_disconnected_paragraph"},
        {"Q3", "short_disconnected_paragraph"},
        {"One Two Three Four Five Six Seven", "heading"},
        {"One Two Three Four Five Six Seven Eight", "short_disconnected_paragraph"},
        {"A\nB\nC\nD\nE:", "short_disconnected_paragraph"},
        {std::string(89, 'x'), "short_disconnected_paragraph"},
        {std::string(90, 'x'), "plain_paragraph"},
        {std::string(900, 'x'), "plain_paragraph"},
        {std::string(901, 'x'), "long_single_paragraph"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record_kind_name(classify_chunk(c.text)), c.kind) << c.text;
    // Lengths count bytes: 30 three-byte characters are 90 bytes.
    std::string thirty;
    // Counted as characters this would be 30 and fall on the short side of the limit.
    for (int i = 0; i < 30; ++i) thirty += "\u20ac";
    EXPECT_EQ(record_kind_name(classify_chunk(thirty)), "plain_paragraph");
    // A 13-word all-capital line is never a heading.
    EXPECT_EQ(record_kind_name(classify_chunk("A B C D E F G H I J K L M")), "short_disconnected_paragraph");
}

TEST(PptxClassify, LineTests) {
    // The bullet character needs neither a space nor text after it, while a hyphen or asterisk
    // needs both; otherwise emphasis such as *bold* would count as a bullet.
    for (const char* yes : {"- x", "* x", "\u2022", "\u2022x", "  \u25B8 item"})
        EXPECT_TRUE(is_bullet_line(yes)) << yes;
    for (const char* no : {"-", "- ", "-x", "*bold*", ""}) EXPECT_FALSE(is_bullet_line(no)) << no;
    for (const char* yes : {"1. A", "12) Go", "3.ab"}) EXPECT_TRUE(is_numbered_line(yes)) << yes;
    // 1.x fails although 3.ab passes: without a space, one character after the mark is not enough.
    for (const char* no : {"1.", "1.x", "1234. Item", "1 - x", "a) x"}) EXPECT_FALSE(is_numbered_line(no)) << no;
    EXPECT_TRUE(is_heading_style("Stra\u00dfe"));
    EXPECT_TRUE(is_heading_style("STRASSE \u00c4\u00d6"));
    EXPECT_FALSE(is_heading_style("123"));
}

TEST(PptxSplit, Pieces) {
    using text_split::split_large_text;
    EXPECT_EQ(split_large_text("  a. b.  ", 9), (std::vector<std::string>{"a. b."}));
    // Blank input gives one empty piece, not an empty list.
    EXPECT_EQ(split_large_text(std::string(5000, ' '), 10), (std::vector<std::string>{""}));
    const std::string s1200 = std::string(1199, 'a') + ".";
    // Together the sentences take 1200 + 1 + 1200 = 2401 bytes, over the bound, so each gets its
    // own piece.
    EXPECT_EQ(split_large_text(s1200 + " " + s1200, 2000).size(), 2u);
    const std::string s600 = std::string(599, 'b') + ".";
    auto three = split_large_text(s600 + " " + s600 + " " + s600, 2000);
    ASSERT_EQ(three.size(), 1u);
    // Three sentences of 600 bytes and two joining spaces fit in one piece.
    EXPECT_EQ(three[0].size(), 1802u);
    auto run = split_large_text(std::string(4500, 'c'), 2000);
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[0].size(), 2000u);
    EXPECT_EQ(run[2].size(), 500u);
    // Multi-byte characters are never cut inside.
    std::string wide;
    for (int i = 0; i < 1500; ++i) wide += "\u20ac";
    // 2000 is not a multiple of 3, so the longest piece that ends on a whole character is 1998
    // bytes.
    for (const std::string& p : split_large_text(wide, 2000)) {
        EXPECT_LE(p.size(), 2000u);
        EXPECT_EQ(p.size() % 3, 0u);
    }
    // Line breaks between sentences become one space; the tail of a long sentence takes the next.
    auto joined = split_large_text("One.\nTwo. " + std::string(30, 'x') + " word Three.", 20);
    EXPECT_EQ(joined.front(), "One. Two.");
    // A bound below one character still advances.
    auto tiny = split_large_text("\u20ac\u20ac", 1);
    EXPECT_EQ(tiny.size(), 2u);
    EXPECT_EQ(split_large_text("abc", 0).size(), 3u);
}

TEST(PptxSlideModel, AllTextAndMetadata) {
    SlideContent s;
    s.title = "Quarterly results";
    s.lines = {"Revenue up\nCosts down", "  ", "A | B"};
    s.has_table = true;
    // The index counts the stored lines, including the blank one at index 1 that all_text leaves
    // out.
    s.first_table_line = 2;
    EXPECT_EQ(s.all_text(), "Quarterly results\nRevenue up\nCosts down\nTable: A | B");
    s.notes = "  ";
    EXPECT_EQ(s.all_text(), "Quarterly results\nRevenue up\nCosts down\nTable: A | B");
    SlideContent only_notes;
    only_notes.notes = " Say hi ";
    // Without a title or lines the separator before the notes stays, so the text starts with two
    // newlines.
    EXPECT_EQ(only_notes.all_text(), "\n\n[Notes]\nSay hi");

    auto m = pptx_metadata(7, std::string("Roadmap"), std::nullopt, 12);
    EXPECT_EQ(m.dump(), R"({"slide_number":7,"slide_range":[7,7],"slide_title":"Roadmap","section_heading":null,)"
                        R"("document_metadata":{"source_type":"pptx","total_slides":12}})");
    // An empty title stays an empty string; only an absent value, like the section heading above,
    // becomes null.
    EXPECT_EQ(pptx_metadata(1, std::string(""), std::nullopt, 1)["slide_title"], "");
}

}  // namespace
