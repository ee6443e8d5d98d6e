// Slide text: decoding, pieces, noise, the heading guess, merging, the choice of sources and the
// slide numbering, over hand-built record streams.
#include <gtest/gtest.h>

#include <string>

#include "../support/ppt_records.h"
#include "formats/ppt/persist.h"
#include "formats/ppt/text_extractor.h"

namespace brevora::ppt::text_extractor {
namespace {

namespace w = testing::ppt;
using Tag = modes::office97::ParagraphKind::Tag;

// "H:text" heading, "L:text" list item, "N:text" normal, "---" page break; "@n" the page.
std::vector<std::string> show(const std::vector<DocParagraph>& ps, bool pages = false) {
    std::vector<std::string> out;
    for (const auto& p : ps) {
        std::string s;
        if (p.kind.is(Tag::PageBreak)) s = "---";
        else if (p.kind.is(Tag::Heading)) s = "H:" + p.text;
        else if (p.kind.is(Tag::ListItem)) s = "L:" + p.text;
        else s = "N:" + p.text;
        if (pages) s += "@" + (p.page ? std::to_string(*p.page) : std::string("-"));
        out.push_back(s);
    }
    return out;
}
using V = std::vector<std::string>;

std::vector<DocParagraph> resolved_paragraphs(const w::Deck& d) {
    return extract_paragraphs_live(d.stream, persist::resolve(d.stream, d.current_user));
}

TEST(PptText, Decoding) {
    EXPECT_EQ(decode_utf16le(std::string("A\0B\0C", 5)), "AB");
    EXPECT_EQ(decode_utf16le(std::string("\x00\xD8" "A\0", 4)), "\xEF\xBF\xBD" "A");  // lone surrogate
    EXPECT_EQ(decode_ansi("\x93hi\x94"), "\xE2\x80\x9Chi\xE2\x80\x9D");
    EXPECT_EQ(decode_ansi(std::string("\xFF\xFEH\0i\0", 6)), "Hi");
    EXPECT_EQ(decode_ansi(std::string("\xFE\xFF\0H\0i", 6)), "Hi");
    EXPECT_EQ(decode_ansi("\xEF\xBB\xBF\xC3\xA9t\xC3"), "\xC3\xA9t\xEF\xBF\xBD");
    EXPECT_EQ(decode_ansi("\xEF\xBB"), "\xC3\xAF\xC2\xBB");
    EXPECT_EQ(decode_ansi(""), "");
}

TEST(PptText, PiecesNoiseAndNorm) {
    EXPECT_EQ(split_runs("Line one\x0BLine two"), V{"Line one Line two"});
    EXPECT_EQ(split_runs("A\rB\r\r  \rC\x01\x7F" "D\t"), (V{"A", "B", "CD"}));
    EXPECT_EQ(split_runs("x\xC2\x85y\ta\nb"), V{"xy\ta\nb"});
    struct Case {
        const char* text;
        bool noise;
    };
    for (const Case& c : {Case{"Click to add text", true}, Case{"  CLICK TO EDIT Master title style", true},
                          Case{"12", true}, Case{"123", true}, Case{"12345", false}, Case{"\xE2\x80\xA2", true},
                          Case{"  ", true}, Case{"Click here", false}, Case{"\xC3\xA9", false}, Case{"a", false}})
        EXPECT_EQ(is_noise_paragraph(c.text), c.noise) << c.text;
    EXPECT_EQ(norm("  HELLO \t  World\xC3\x89 "), "hello world\xC3\x89");
}

TEST(PptText, SlideFromRuns) {
    struct Case {
        const char* name;
        std::vector<text_extractor::Run> runs;
        V expected;
    };
    const Case cases[] = {
        {"title and three body lines", {{"Plan", 0}, {"One\rTwo\rThree", 1}}, {"H:Plan", "L:One", "L:Two", "L:Three"}},
        {"single body line after title", {{"Plan", 6}, {"Just one.", 1}}, {"H:Plan", "N:Just one."}},
        {"title run with several lines", {{"Big\rSub", 0}, {"Second", 0}}, {"H:Big", "N:Sub", "H:Second"}},
        {"guessed heading", {{"Quarterly results", 1}, {"Body", 1}}, {"H:Quarterly results", "N:Body"}},
        {"sentence is no heading", {{"Revenue grew strongly.", 1}}, {"N:Revenue grew strongly."}},
        {"thirteen words", {{"a b c d e f g h i j k l m", std::nullopt}}, {"N:a b c d e f g h i j k l m"}},
        {"no letter", {{"2024", 1}}, {"N:2024"}},
        {"noise first", {{"Click to add title", 0}, {"12", 1}, {"Agenda", 1}}, {"H:Agenda"}},
        {"list run, no guess", {{"A\rB", std::nullopt}}, {"L:A", "L:B"}},
    };
    for (const auto& c : cases) EXPECT_EQ(show(build_slide_from_runs(c.runs)), c.expected) << c.name;
}

TEST(PptText, MergeSkipsWhatTheSlideHas) {
    SlideParagraphs slide = build_slide_from_runs({text_extractor::Run{"Hello World", 0}});
    merge_freeform(slide, {"  HELLO   World ", "Extra\rlines\rhere", "Click to add notes", "Extra"});
    EXPECT_EQ(show(slide), (V{"H:Hello World", "N:Extra", "N:lines", "N:here"}));
}

TEST(PptText, SlideListPathWithFreeTextBoxes) {
    auto d = w::build_deck({
        {{{0, "Welcome"}, {1, "First\rSecond\rThird"}}, {"Welcome", "Free box"}},
        {{}, {"Only a box"}},
        {{{0, "End"}}, {}},
    });
    // Slide 1 has no slide-list text but keeps its number and its text box.
    const V expected{"H:Welcome@0", "L:First@0", "L:Second@0", "L:Third@0", "N:Free box@0", "---@0",
                     "N:Only a box@1",  "---@1",     "H:End@2"};
    EXPECT_EQ(show(resolved_paragraphs(d), true), expected);
    // Unresolved: same numbering (every entry counts), merged since the counts agree.
    EXPECT_EQ(show(extract_paragraphs_live(d.stream, std::nullopt), true), expected);
}

TEST(PptText, EmptyMiddleSlideKeepsItsNumber) {
    auto d = w::build_deck({{{{0, "A"}}, {}}, {{}, {}}, {{{0, "C"}}, {}}});
    EXPECT_EQ(show(resolved_paragraphs(d), true), (V{"H:A@0", "---@0", "H:C@2"}));
    auto drawing = w::build_deck({{{}, {"A"}}, {{}, {}}, {{}, {"C"}}}, false);
    EXPECT_EQ(show(resolved_paragraphs(drawing), true), (V{"H:A@0", "---@0", "H:C@2"}));
}

TEST(PptText, DrawingOnlyPath) {
    auto d = w::build_deck({{{}, {"Agenda", "One\rTwo\rThree"}}, {{}, {"Quarterly results."}}}, false);
    EXPECT_EQ(show(resolved_paragraphs(d), true),
              (V{"H:Agenda@0", "L:One@0", "L:Two@0", "L:Three@0", "---@0", "N:Quarterly results.@1"}));
    // An empty deck and an empty stream give nothing.
    EXPECT_TRUE(extract_paragraphs_live("", std::nullopt).empty());
    EXPECT_TRUE(resolved_paragraphs(w::build_deck({})).empty());
}

TEST(PptText, UnresolvedCountMismatchMergesNothing) {
    auto d = w::build_deck({{{{0, "A"}}, {"box a"}}, {{{0, "B"}}, {"box b"}}});
    // A stray Slide record left by an earlier save: three drawings against two list slides.
    std::string s = d.stream + w::container(0x03EE, w::chars_atom("old"));
    EXPECT_EQ(show(extract_paragraphs_live(s, std::nullopt)), (V{"H:A", "---", "H:B"}));
    // Resolved, each slide still gets its own record's boxes.
    EXPECT_EQ(show(extract_paragraphs_live(s, persist::resolve(s, d.current_user))),
              (V{"H:A", "N:box a", "---", "H:B", "N:box b"}));
}

TEST(PptText, ResolvedEntriesNamingNoSlideKeepTheirTextWithThePreviousSlide) {
    // Entry 2 names persist id 77 (unmapped): its text stays with slide 0, and slide 1 is still
    // the second Slide record.
    std::string list = w::slide_persist(2) + w::text_header(0) + w::chars_atom("A") + w::slide_persist(77) +
                       w::text_header(1) + w::chars_atom("a, continued.") + w::slide_persist(3) + w::text_header(0) +
                       w::chars_atom("B");
    std::string s = w::container(0x03E8, w::container(0x0FF0, list));
    const uint32_t s1 = w::append(s, w::container(0x03EE, w::chars_atom("box one")));
    const uint32_t s2 = w::append(s, w::container(0x03EE, w::chars_atom("box two")));
    auto r = persist::resolve(s, w::commit(s, 1, {0, s1, s2}));
    ASSERT_TRUE(r);
    EXPECT_EQ(show(extract_paragraphs_live(s, r), true),
              (V{"H:A@0", "N:a, continued.@0", "N:box one@0", "---@0", "H:B@1", "N:box two@1"}));
}

TEST(PptText, ManyEntriesNamingOneSlideReadItOnce) {
    std::string list;
    for (int i = 0; i < 100000; ++i) list += w::slide_persist(2);
    std::string s = w::container(0x03E8, w::container(0x0FF0, w::text_header(0) + w::chars_atom("Title") + list));
    const uint32_t slide = w::append(s, w::container(0x03EE, w::chars_atom(std::string(1000, 'x'))));
    auto r = persist::resolve(s, w::commit(s, 1, {0, slide}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slide_offsets.size(), 100000u);
    auto ps = extract_paragraphs_live(s, r);
    EXPECT_EQ(show(ps), (V{"H:Title", "N:" + std::string(1000, 'x')}));
}

TEST(PptText, DeepNestingAndTheTextCap) {
    // Text atoms nested 40 containers deep inside a Slide: those below depth 32 are not reached.
    std::string inner = w::chars_atom("deep");
    for (int i = 0; i < 40; ++i) inner = w::container(0xF00D, inner);
    std::string shallow = w::container(0xF00D, w::chars_atom("shallow"));
    std::string s = w::container(0x03EE, shallow + inner);
    EXPECT_EQ(show(extract_paragraphs_live(s, std::nullopt)), (V{"H:shallow"}));
    // A slide list nested 40 deep is not found either.
    std::string list = w::container(0x0FF0, w::slide_persist(1) + w::text_header(0) + w::chars_atom("L"));
    for (int i = 0; i < 40; ++i) list = w::container(0x1000, list);
    EXPECT_TRUE(extract_paragraphs_live(list, std::nullopt).empty());

    // The text cap: the slide that passes it and every later one come out empty.
    auto d = w::build_deck({{{{0, "aaaa"}}, {}}, {{{0, "bbbb"}}, {}}, {{{0, "c"}}, {}}});
    auto slides = extract_slides_live(d.stream, persist::resolve(d.stream, d.current_user), 6);
    ASSERT_EQ(slides.size(), 3u);
    EXPECT_EQ(slides[0].size(), 1u);
    EXPECT_TRUE(slides[1].empty());
    EXPECT_TRUE(slides[2].empty());
}

TEST(PptText, OddAtoms) {
    // Odd-length and lone-surrogate chars atoms, a BOM-led bytes atom with invalid UTF-8, a text
    // header with a short body, and text before the first entry.
    std::string odd = w::rec(0x0FA0, std::string("H\0i\0!", 5));
    std::string lone = w::rec(0x0FA0, std::string("\x00\xDC" "x\0", 4));
    std::string list = w::rec(0x0F9F, "\x01") + odd + w::slide_persist(1) + lone +
                       w::bytes_atom("\xEF\xBB\xBF" "ok\xFF");
    std::string s = w::container(0x0FF0, list);
    EXPECT_EQ(show(extract_paragraphs_live(s, std::nullopt)), (V{"H:Hi", "N:\xEF\xBF\xBDx", "N:ok\xEF\xBF\xBD"}));
}

}  // namespace
}  // namespace brevora::ppt::text_extractor
