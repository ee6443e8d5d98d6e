// The extraction pass: control words, groups and destinations, as RTF in and Markdown out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/rtf/extract.h"
#include "formats/rtf/lists.h"
#include "formats/rtf/meta.h"

namespace extract = brevora::rtf::extract;
namespace enc = brevora::rtf::encoding;

namespace {

using namespace std::literals;

// Feeds RTF snippets to extract and compares the Markdown that to_markdown makes of the result. A
// row holds a name for the failure message, the input and the exact output, and run_cases takes a
// whole table of them, so a new rule usually needs only a new row. The groups go from characters
// and paragraphs through code pages, destinations, headings, lists, tables and links to document
// info and extreme nesting. In the inputs, the single space that ends a control word belongs to
// the word and is not text.
struct Case {
    const char* name;
    std::string rtf;
    std::string markdown;
};

// EXPECT lets the remaining rows run after a failure, and the name tells which row failed.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(extract::to_markdown(extract::extract(c.rtf)), c.markdown) << c.name;
}

// The fonts cover three ways to choose a decoding: f1 is a symbol font by its charset, f3 only by
// its name, and f2 has the Cyrillic charset.
const std::string SYMBOL_FONTS =
    "{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset2 Symbol;}{\\f2\\fcharset204 Arial Cyr;}"
    "{\\f3\\fcharset0 Wingdings;}}";

TEST(RtfExtract, Emphasis) {
    // Markdown markers must touch the text they enclose, so a space at the end of a bold run moves
    // outside them and a run of white space gets none. A parameter too large to hold reads as 0,
    // so \b99999999999 switches bold off. Bold or italic set inside a group ends with it.
    run_cases({
        {"groups", "{\\rtf1 {\\b bold} and {\\i italic}\\par}", "**bold** and *italic*"},
        {"trailing space moves out", "{\\rtf1 {\\b bold }next}", "**bold** next"},
        {"white space alone", "{\\rtf1 {\\b  }x}", "x"},
        {"both", "{\\rtf1 \\b\\i both\\b0\\i0}", "***both***"},
        {"plain ends both", "{\\rtf1 \\b\\i x\\plain  y}", "***x*** y"},
        {"zero parameter", "{\\rtf1 \\b x\\b0 y}", "**x**y"},
        {"overflowing parameter reads as 0", "{\\rtf1 \\b\\b99999999999 x}", "x"},
        {"group end restores", "{\\rtf1 a{\\i b}c}", "a*b*c"},
    });
}

TEST(RtfExtract, TextAndSymbols) {
    // A bare line break in the source is only layout, but one after a backslash ends the
    // paragraph. A literal backslash is doubled in the output. In \lang1033 followed by two
    // spaces, the first ends the word and the second is text, which keeps a and b apart.
    run_cases({
        {"line breaks in the source are ignored", "{\\rtf1 Hel\r\nlo}", "Hello"},
        {"escapes", "{\\rtf1 a\\\\b\\{c\\}}", "a\\\\b{c}"},
        {"tab", "{\\rtf1 a\\tab b}", "a\tb"},
        {"named characters", "{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote  c\\emdash d\\endash e}",
         "\xE2\x80\x98" "a\xE2\x80\x99 \xE2\x80\x9C" "b\xE2\x80\x9D c\xE2\x80\x94" "d\xE2\x80\x93" "e"},
        {"non-breaking hyphen and space", "{\\rtf1 a\\_b\\~c}", "a-b\xC2\xA0" "c"},
        {"other symbols ignored", "{\\rtf1 a\\-b\\:c\\|d}", "abcd"},
        {"backslash line feed breaks the line", "{\\rtf1 a\\\nb\\\rc}", "a\n\nb\n\nc"},
        {"lone backslash at the end", "{\\rtf1 a}\\", "a"},
        {"unknown words ignored, their space too", "{\\rtf1 \\fs24 \\cf1 a\\lang1033  b}", "a b"},
        {"bullet word", "{\\rtf1 \\bullet x}", "- x"},
        {"paragraph words", "{\\rtf1 a\\par b\\line c\\page d\\sect e\\softline f}", "a\n\nb\nc\n\nd\n\ne\nf"},
        {"empty paragraphs add no blank line", "{\\rtf1 a\\par\\par\\par\\par\\par\\par b}", "a\n\nb"},
        {"nor do empty list markers", "{\\rtf1 a\\par{\\pntext 1.}\\par\\par b}", "a\n\nb"},
        {"a pntext marker makes a list item", "{\\rtf1{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}a\\par"
         "{\\pntext 2)\\tab}{\\pn\\pnlvlbody{\\pntxta )}}b\\par}", "- a\n2) b"},
        {"leading spaces of lines go", "{\\rtf1 a\\par    b}", "a\n\nb"},
    });
}

TEST(RtfExtract, ParagraphEnds) {
    // The space at the end closes the last \par. Without it, appended text such as after would be
    // read as part of the control word.
    const std::string items = "{\\listtext 1.\\tab}A\\par{\\listtext 2.\\tab}B\\par ";
    // One complete row with a single cell, so it can be repeated to build a table.
    const std::string row = "\\trowd\\cellx1\\pard\\intbl x\\cell\\row ";
    // A paragraph end gives a blank line and \line a single newline. Items of one list and rows of
    // one table stay on adjacent lines, because a blank line would split them, and a blank line
    // returns where ordinary text begins. A paragraph with only a tab between two items does not
    // part them.
    run_cases({
        {"paragraphs apart", "{\\rtf1\\ansi First paragraph here.\\par Second paragraph here.\\par}",
         "First paragraph here.\n\nSecond paragraph here."},
        {"a line break stays in the paragraph", "{\\rtf1 a\\line b\\softline c\\par d}", "a\nb\nc\n\nd"},
        {"page and section ends", "{\\rtf1 a\\page b\\sect c}", "a\n\nb\n\nc"},
        {"list items adjacent, apart from paragraphs", "{\\rtf1 before\\par " + items + "after}",
         "before\n\n1. A\n2. B\n\nafter"},
        {"bullets written as words", "{\\rtf1 {\\pard\\bullet\\tab A\\par}{\\pard\\bullet\\tab B\\par}{\\pard C\\par}}",
         "- \tA\n- \tB\n\nC"},
        {"rows adjacent, apart from paragraphs", "{\\rtf1 before\\par " + row + row + "\\pard after\\par}",
         "before\n\n| x |\n| --- |\n| x |\n\nafter"},
        {"white space between items says nothing", "{\\rtf1 {\\listtext 1.\\tab}A\\par \\tab {\\listtext 2.\\tab}B}",
         "1. A\n2. B"},
        {"a tab opening a paragraph stays", "{\\rtf1 a\\par\\tab b}", "a\n\n\tb"},
        {"a link opening a paragraph", "{\\rtf1 a\\par{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt l}}}",
         "a\n\n[l](u)"},
    });
}

TEST(RtfExtract, CodePagesAndFonts) {
    // The same byte e9 shows which code page is in force: é by default, й under 1251 or a Cyrillic
    // font. Bytes written as separate escapes are gathered before decoding, or 82 and a0 could not
    // form one character. In a symbol font bytes and private use characters are dropped, such as
    // 61623, which is U+F0B7, while the ordinary bullet 8226 is kept. An escape with invalid
    // digits vanishes whole; one cut off by the end of input leaves its digit as text.
    run_cases({
        {"windows-1252 by default", "{\\rtf1\\ansi caf\\'e9}", "caf\xC3\xA9"},
        {"document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", "\xD0\xB9"},
        {"font charset", "{\\rtf1" + SYMBOL_FONTS + "\\f2 \\'e9\\f0 \\'e9}", "\xD0\xB9\xC3\xA9"},
        {"font ends with its group", "{\\rtf1" + SYMBOL_FONTS + "{\\f2 \\'e9}\\'e9}", "\xD0\xB9\xC3\xA9"},
        {"unknown font changes nothing", "{\\rtf1\\ansicpg1251" + SYMBOL_FONTS + "\\f9 \\'e9}", "\xD0\xB9"},
        {"double-byte characters", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}", "\xE3\x81\x82\xE3\x81\x84"},
        {"code page switched in the body", "{\\rtf1 \\ansicpg1253 \\'e1}", "\xCE\xB1"},
        {"symbol font text is dropped", "{\\rtf1" + SYMBOL_FONTS + "a{\\f1 \\'b7xyz}b}", "ab"},
        {"symbol font private use dropped, other kept",
         "{\\rtf1" + SYMBOL_FONTS + "{\\f3\\u61623?\\u8226?}}", "\xE2\x80\xA2"},
        {"invalid hex adds nothing", "{\\rtf1 a\\'zzb}", "ab"},
        {"cut hex escape", "{\\rtf1 a\\'4", "a4"},
        {"UTF-8 mark starts a run", "{\\rtf1 \\'ef\\'bb\\'bf\\'c3\\'a9}", "\xC3\xA9"},
    });
}

TEST(RtfExtract, UnicodeCharacters) {
    // Negative values get 65536 added: -3908 becomes 61628, which is U+F0BC. -10179 and -8704
    // become D83D and DE00, which pair up as U+1F600. A half without its partner is dropped, and
    // text or a zero in between breaks the pair. Values outside 32 bits count as 0 and give
    // nothing, whereas INT32_MAX fits but is no character, so the replacement character stands in
    // for it.
    run_cases({
        {"fallback skipped", "{\\rtf1 \\u8212?x}", "\xE2\x80\x94x"},
        {"two fallback bytes", "{\\rtf1 \\uc2\\u8212\\'97\\'97x}", "\xE2\x80\x94x"},
        {"no fallback", "{\\rtf1 \\uc0\\u8212 x}", "\xE2\x80\x94x"},
        {"negative uc is 0", "{\\rtf1 \\uc-3\\u8212 x}", "\xE2\x80\x94x"},
        {"uc is per group", "{\\rtf1 {\\uc0 }\\u8212?x}", "\xE2\x80\x94x"},
        {"negative value", "{\\rtf1 \\u-3908?}", "\xEF\x82\xBC"},  // U+F0BC
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?x}", "\xF0\x9F\x98\x80x"},
        {"surrogate pair at the end", "{\\rtf1 \\u-10179\\u-8704}", "\xF0\x9F\x98\x80"},
        {"lone high surrogate dropped", "{\\rtf1 \\u-10179? text}", "text"},
        {"lone low surrogate dropped", "{\\rtf1 a\\u-8704?b}", "ab"},
        {"text between halves forgets the high one", "{\\rtf1 \\u-10179?x\\u-8704?}", "x"},
        // A value that counts as 0 gives no character; its fallback is still skipped.
        {"zero", "{\\rtf1 a\\u0?b}", "ab"},
        {"beyond the range counts as 0", "{\\rtf1 a\\u99999999999?b}", "ab"},
        {"below the range counts as 0", "{\\rtf1 a\\u-99999999999?b}", "ab"},
        {"just past INT32_MAX counts as 0", "{\\rtf1 a\\u2147483648?b}", "ab"},
        {"-65536 wraps to 0", "{\\rtf1 a\\u-65536?b}", "ab"},
        {"two fallback bytes after zero", "{\\rtf1 \\uc2\\u0\\'41\\'42c}", "c"},
        {"zero forgets a pending high surrogate", "{\\rtf1 \\u-10179?\\u0?\\u-8704?x}", "x"},
        {"INT32_MAX is no scalar value", "{\\rtf1 \\u2147483647?}", "\xEF\xBF\xBD"},
        {"fallback counts escaped bytes", "{\\rtf1 \\uc1\\u233\\'e9x}", "\xC3\xA9x"},
        {"in a skipped group", "{\\rtf1 {\\*\\x \\u233?}y}", "y"},
    });
}

TEST(RtfExtract, Destinations) {
    run_cases({
        {"ignorable destination", "{\\rtf1 {\\*\\mydest text}x}", "x"},
        {"upr and ud", "{\\rtf1 {\\upr{ansi text}{\\*\\ud{unicode text}}}}", "unicode text"},
        {"tables and info", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\stylesheet{\\s1 h1;}}"
                            "{\\info{\\title T}{\\author A}}body}",
         "# T\n\nbody"},
        {"headers, footers, pictures",
         "{\\rtf1 {\\header H}{\\footer F}{\\pict\\pngblip 89504e47}{\\*\\generator G;}x}", "x"},
        {"bin skips braces and backslashes", "{\\rtf1 a\\bin4 {}\\\\b}", "ab"},
        {"bin with a negative length", "{\\rtf1 a\\bin-4 b}", "ab"},
        {"bin beyond the end", "{\\rtf1 a\\bin999999999 xyz", "a"},
        {"bin length overflowing 32 bits", "{\\rtf1 a\\bin99999999999 b}", "ab"},
        {"ud inside info stays skipped", "{\\rtf1 {\\info{\\ud hidden}}x}", "x"},
    });
}

TEST(RtfExtract, Headings) {
    // Styles 1 and 2 are headings by name. Style 3 is one only through its outline level, which
    // counts from 0 and so gives a single hash mark.
    const std::string sheet = "{\\stylesheet{\\ql Normal;}{\\s1 heading 1;}{\\s2 heading 2;}{\\s3\\outlinelevel0 Big;}}";
    // Each line of a heading gets its own prefix, since a Markdown heading ends at the newline.
    // Bold is left out inside it but works again in the next paragraph. Either \pard or a style
    // that is no heading ends it, and the document title comes before everything else.
    run_cases({
        {"heading style", "{\\rtf1" + sheet + "\\pard\\s2 Title\\par\\pard Body\\par}", "## Title\n\nBody"},
        {"no emphasis inside headings", "{\\rtf1" + sheet + "\\pard\\s1 {\\b Bold} title\\par}", "# Bold title"},
        {"every line of a heading", "{\\rtf1" + sheet + "\\pard\\s1 A\\line B\\par\\pard C}", "# A\n# B\n\nC"},
        {"outline level", "{\\rtf1" + sheet + "\\pard\\s3 T\\par}", "# T"},
        {"non-heading style ends it", "{\\rtf1" + sheet + "\\s1 A\\par\\s0 B}", "# A\n\nB"},
        {"emphasis back after the heading", "{\\rtf1" + sheet + "\\pard\\s1 A\\par\\pard\\b B\\par}", "# A\n\n**B**"},
        {"style in the stylesheet group has no effect", "{\\rtf1" + sheet + "x}", "x"},
        {"title first", "{\\rtf1{\\info{\\title Report}}" + sheet + "\\s1 Intro\\par\\pard text}",
         "# Report\n\n# Intro\n\ntext"},
    });
}

TEST(RtfExtract, Lists) {
    // A symbol font bullet leaves no marker text, and an empty marker becomes a hyphen. Resets and
    // styles inside the \listtext group must not touch the paragraph around it: \s1 set before the
    // group still makes T a heading, although the group contains \pard and \plain. On a heading
    // the list marker is dropped.
    run_cases({
        {"symbol bullet", "{\\rtf1" + SYMBOL_FONTS + "{\\listtext\\pard\\plain\\f1 \\'b7\\tab}Item\\par}", "- Item"},
        {"numbers", "{\\rtf1 {\\listtext 1.\\tab}First\\par{\\listtext 2.\\tab}Second\\par}", "1. First\n2. Second"},
        {"letter", "{\\rtf1 {\\listtext a)\\tab}x}", "a) x"},
        {"roman two letters", "{\\rtf1 {\\listtext iv.\\tab}x}", "iv. x"},
        {"roman three letters", "{\\rtf1 {\\listtext xiv.\\tab}x}", "- x"},
        {"unicode bullet", "{\\rtf1 {\\listtext\\u8226\\'95\\tab}x}", "- x"},
        {"marker text never reaches the body", "{\\rtf1 {\\listtext 3.\\tab}}\\par y}", "y"},
        {"heading prefix wins", "{\\rtf1{\\stylesheet{\\s1 heading 1;}}\\s1 {\\listtext 1.\\tab}T}", "# T"},
        {"numbered heading as LibreOffice writes it",
         "{\\rtf1{\\stylesheet{\\s1 heading 1;}}\\pard\\plain\\s1\\b{\\listtext\\pard\\plain \\tab}\\ls1 {T}\\par\\pard\\plain\\s0 x}",
         "# T\n\nx"},
        {"numbered heading as Word writes it",
         "{\\rtf1{\\stylesheet{\\s1 heading 1;}{\\s5 List;}}\\pard\\plain\\s1 {\\listtext\\pard\\plain\\s1 1.\\tab}T\\par"
         "\\pard\\plain\\s5 {\\listtext\\pard\\plain\\s5 2.\\tab}x}",
         "# T\n\n2. x"},
        {"emphasised item", "{\\rtf1 {\\listtext 1.\\tab}{\\b x}}", "1. **x**"},
    });
}

TEST(RtfLists, Markers) {
    // Up to twelve digits or two letters count as numbering, with an optional bracket or full
    // stop. Thirteen digits, three letters, 1.1 or punctuation alone fall back to a hyphen. White
    // space around the text, the non-breaking space included, is trimmed, and every marker ends in
    // exactly one space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.", "1. "},   {"(2)", "(2) "},  {"a)", "a) "},    {"iv.", "iv. "},   {"10", "10 "},
        {" 7. \t", "7. "}, {"\xC2\xA0" "3)", "3) "}, {"123456789012.", "123456789012. "},
        {"1234567890123.", "- "}, {"xiv.", "- "}, {"1.1", "- "}, {"", "- "}, {"\xE2\x80\xA2", "- "},
        {"o", "o "},  // a lone letter counts as numbering, as in "o" bullets written as text
        {"()", "- "}, {".", "- "},
    };
    for (const auto& [text, marker] : cases) EXPECT_EQ(brevora::rtf::lists::marker_for(text), marker) << text;
}

TEST(RtfExtract, Tables) {
    // Both rows have two cells, so joined directly they make one table, and with a paragraph
    // between them two.
    const std::string row1 = "\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\cell\\row ";
    const std::string row2 = "\\trowd\\cellx1000\\cellx2000\\pard\\intbl C\\cell D\\cell\\row ";
    // The separator line follows the first row of each table and has as many columns as that row;
    // a shorter row later, such as C alone, is not padded. Paragraph and line ends inside a cell
    // become spaces, because a Markdown row cannot span lines. List and heading prefixes are held
    // back inside a row and return after it. A cell closed in one group still belongs to the row
    // that \row ends in another.
    run_cases({
        {"two rows", "{\\rtf1 " + row1 + row2 + "\\pard\\par}", "| A | B |\n| --- | --- |\n| C | D |"},
        {"second table after a paragraph",
         "{\\rtf1 " + row1 + "\\pard after\\par " + row2 + "}",
         "| A | B |\n| --- | --- |\n\nafter\n\n| C | D |\n| --- | --- |"},
        {"rows without \\trowd", "{\\rtf1 \\intbl A\\cell B\\cell\\row\\intbl C\\cell\\row}",
         "| A | B |\n| --- | --- |\n| C |"},
        {"Word repeats the row definition at the row end",
         "{\\rtf1 \\trowd\\cellx1\\pard\\intbl {A\\cell}{\\trowd\\cellx1\\row}\\pard\\intbl {B\\cell}{\\trowd\\cellx1\\row}}",
         "| A |\n| --- |\n| B |"},
        {"paragraph before the table", "{\\rtf1 intro\\par\\trowd\\pard\\intbl x\\cell\\row}", "intro\n\n| x |\n| --- |"},
        {"cells in a skipped group", "{\\rtf1 {\\*\\nesttableprops\\trowd x\\nestcell\\nestrow}y}", "y"},
        {"emphasis inside a cell", "{\\rtf1 \\trowd\\pard\\intbl {\\b A}\\cell\\row}", "| **A** |\n| --- |"},
        {"paragraphs of a cell stay on the row",
         "{\\rtf1 \\trowd\\pard\\intbl One.\\par Two.\\line Three\\\nFour\\cell B\\cell\\row}",
         "| One. Two. Three Four | B |\n| --- | --- |"},
        {"no list or heading prefix inside a row",
         "{\\rtf1{\\stylesheet{\\s1 heading 1;}}\\trowd\\pard\\intbl{\\listtext 1.\\tab}A\\cell\\pard\\intbl\\s1 H\\cell\\row"
         "\\pard\\s1 After\\par}",
         "| A | H |\n| --- | --- |\n\n# After"},
    });
}

TEST(RtfExtract, Hyperlinks) {
    // Both arguments are raw RTF, so a field switch needs an escaped backslash, which takes four
    // in a C++ literal.
    auto field = [](std::string inst, std::string result) {
        return "{\\rtf1 {\\field{\\*\\fldinst " + inst + "}{\\fldrslt " + result + "}}}";
    };
    // The keyword must be in capitals, and the target is the first argument, quoted or bare; later
    // switches and their quoted values are ignored. With only a bookmark there is no target, so
    // just the text remains, and with no text the target stands alone. The instruction may be
    // spread over inner groups, of which \datafield is skipped. A list marker or heading prefix
    // goes before the link, not inside its brackets.
    run_cases({
        {"quoted target", field("HYPERLINK \"docs/page.html\"", "link text"), "[link text](docs/page.html)"},
        {"empty result gives the bare target", field("HYPERLINK \"docs/page.html\"", ""), "docs/page.html"},
        {"bookmark only", field("HYPERLINK \\\\l \"bm\"", "see here"), "see here"},
        {"other fields", field("PAGE", "3"), "3"},
        {"lower case is not the keyword", field("hyperlink \"x\"", "t"), "t"},
        {"switches after the target", field("HYPERLINK \"http://x.org/\" \\\\o \"tip\"", "t"), "[t](http://x.org/)"},
        {"bare target", field("HYPERLINK http://x.org/", "t"), "[t](http://x.org/)"},
        {"bare target with a switch", field("HYPERLINK http://x.org/ \\\\t \"_blank\"", "t"), "[t](http://x.org/)"},
        {"result in several runs", field("HYPERLINK \"u\"", "{\\b Ex}{ample}"), "[**Ex**ample](u)"},
        {"Word writes the instruction in inner groups",
         "{\\rtf1 {\\field{\\*\\fldinst {\\rtlch  HYPERLINK \"http://a.b/\" }{\\rtlch {\\*\\datafield 00d0c9ea}}}"
         "{\\fldrslt {\\rtlch\\ul\\cf2 Example}}} after}",
         "[Example](http://a.b/) after"},
        {"escaped backslashes stay in the instruction",
         field("HYPERLINK \"C:\\\\\\\\dir\\\\\\\\a.doc\"", "doc"), "[doc](C:\\\\\\dir\\\\\\a.doc)"},
        {"text around the link", "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt here}} now}",
         "see [here](u) now"},
        {"result without a pending link", "{\\rtf1 {\\field{\\fldrslt plain}}}", "plain"},
        {"link opening a list item goes after the marker",
         "{\\rtf1 {\\listtext 1.\\tab}{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt l}}\\par{\\listtext 2.\\tab}x}",
         "1. [l](u)\n2. x"},
        {"link opening a heading",
         "{\\rtf1{\\stylesheet{\\s1 heading 1;}}\\pard\\s1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt l}}\\par}",
         "# [l](u)"},
    });
}

TEST(RtfExtract, TitleAndAuthor) {
    struct MetaCase {
        const char* name;
        std::string rtf;
        // No value means that the document counts as having no title or author, which is not the
        // same as an empty string.
        std::optional<std::string> title, author;
    };
    const std::vector<MetaCase> cases = {
        {"plain", "{\\rtf1{\\info{\\title My Report}{\\author Jane Doe}}}", "My Report", "Jane Doe"},
        {"fallback only", "{\\rtf1{\\info{\\title ???}{\\author  ? ? }}}", std::nullopt, std::nullopt},
        {"nested group", "{\\rtf1{\\info{\\title A {\\b B}}}}", std::nullopt, std::nullopt},
        {"longer word is passed over", "{\\rtf1{\\info{\\titlepg x}{\\title Real}}}", "Real", std::nullopt},
        {"escapes and code page", "{\\rtf1\\ansicpg1251{\\info{\\title \\'cf\\'f0\\'e8 \\{x\\}}}}",
         "\xD0\x9F\xD1\x80\xD0\xB8 {x}", std::nullopt},
        {"unicode with fallback", "{\\rtf1{\\info{\\title Caf\\u233?s}}}", "Caf\xC3\xA9s", std::nullopt},
        {"unicode space is a fallback byte", "{\\rtf1{\\info{\\title A\\u233 B}}}", "A\xC3\xA9" "B", std::nullopt},
        {"uc sets the fallback count", "{\\rtf1{\\info{\\title \\uc2\\u233\\'e9\\'e9x}}}", "\xC3\xA9x", std::nullopt},
        {"surrogate pair", "{\\rtf1{\\info{\\title \\u-10179?\\u-8704?}}}", "\xF0\x9F\x98\x80", std::nullopt},
        {"other words dropped, a lone backslash too", "{\\rtf1{\\info{\\title \\lang1033 Hi\\~there}}}", "Hi~there",
         std::nullopt},
        {"line breaks kept inside", "{\\rtf1{\\info{\\title a\r\nb}}}", "a\r\nb", std::nullopt},
        {"unclosed at the end", "{\\rtf1{\\info{\\title Cut", "Cut", std::nullopt},
        {"first group only", "{\\rtf1{\\info{\\author }{\\author Second}}}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Title and author are fields of the result, so they are compared without going through
        // Markdown.
        extract::RtfDoc doc = extract::extract(c.rtf);
        EXPECT_EQ(doc.title, c.title) << c.name;
        EXPECT_EQ(doc.author, c.author) << c.name;
    }
    EXPECT_EQ(extract::to_markdown(extract::extract("{\\rtf1{\\info{\\title My Report}}Body}")), "# My Report\n\nBody");
    // A title that counts as missing leaves no empty heading behind.
    EXPECT_EQ(extract::to_markdown(extract::extract("{\\rtf1{\\info{\\title ???}}Body}")), "Body");
}

TEST(RtfExtract, DeepNesting) {
    // Far past the depth cap: nothing exhausts, the text still comes through.
    const size_t depth = 1'000'000;
    // One call per group would need a million stack frames here. The c after the closing braces
    // shows that the groups are still matched up on the way out.
    std::string doc = "{\\rtf1 a" + std::string(depth, '{') + "b" + std::string(depth, '}') + "c}";
    EXPECT_EQ(extract::to_markdown(extract::extract(doc)), "abc");
    // Only opening braces.
    EXPECT_EQ(extract::to_markdown(extract::extract("{\\rtf1 x" + std::string(depth, '{') + "y")), "xy");
    // Surplus closing braces are harmless.
    EXPECT_EQ(extract::to_markdown(extract::extract("{\\rtf1 x}}}}}} y")), "x y");
    // Below the cap a destination still ends with its group; groups beyond it share its state.
    std::string nested = "{\\rtf1 " + std::string(1000, '{') + "{\\*\\d hidden}shown" + std::string(1000, '}') + "}";
    // If the skipped state were not restored when its group closes, shown would be lost together
    // with hidden.
    EXPECT_EQ(extract::to_markdown(extract::extract(nested)), "shown");
}

}  // namespace
