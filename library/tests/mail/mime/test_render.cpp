// HTML to text and text to HTML.
#include <gtest/gtest.h>

#include <string>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Checks the text converters of the mail reader against exact expected strings. Three tables of
// RenderCase rows feed html_to_text, decode_flowed and enriched_to_text, and text_to_html is
// checked with direct calls. The rows share no state, so their order does not matter and a row can
// be added alone.
struct RenderCase {
    const char* what;
    std::string in;
    std::string out;
};

// Breaks do not add up. In the "blocks break" row a div boundary gives one line break and a p
// boundary a blank line, and no break is left at either end of a result.
const RenderCase HTML_TO_TEXT[] = {
    {"tags dropped", "<b>bold</b> <i>it</i>", "bold it"},
    {"comments dropped", "a<!-- hidden <p> -->b", "ab"},
    {"unclosed comment drops the rest", "a<!-- hidden", "a"},
    {"script and style dropped", "<script>var x = '<p>';</script>a<STYLE>p{}</Style>b", "ab"},
    {"head dropped", "<html><head><title>T</title></head><body>text</body></html>", "text"},
    {"unclosed script drops the rest", "a<script>x", "a"},
    {"br breaks", "a<br>b<BR/>c", "a\nb\nc"},
    {"blocks break", "<div>a</div><div>b</div><p>c</p>d", "a\nb\n\nc\n\nd"},
    {"blank runs collapsed", "a  \n\t b", "a b"},
    {"break runs collapsed", "<p>a</p><p></p><p></p><p>b</p>", "a\n\nb"},
    {"references kept", "a &amp; b &lt;", "a &amp; b &lt;"},
    {"lone angle is text", "a < b", "a < b"},
    {"doctype dropped", "<!DOCTYPE html>x", "x"},
    {"unclosed tag drops the rest", "a<b", "a"},
    {"list items", "<ul><li>one</li><li>two</li></ul>", "one\ntwo"},
};

TEST(MimeRender, HtmlToText) {
    for (const auto& c : HTML_TO_TEXT) {
        // Names the row in a failure, and EXPECT_EQ lets the later rows still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(html_to_text(c.in), c.out);
    }
}

// A blank at a line's end marks a soft break. In "a \n\nb" that break joins the line to the empty
// one after it, so a single line break is left before "b".
const RenderCase FLOWED[] = {
    {"soft breaks joined", "one \ntwo \nthree\nfour\n", "one two three\nfour\n"},
    {"a flowed last line", "one \ntwo ", "one two "},
    {"space-stuffing removed", " From me\n  two blanks\n", "From me\n two blanks\n"},
    {"quotes joined at one depth", "> a \n> b\n>> c \n>>d\n", "> a b\n>> c d\n"},
    {"a depth change ends the paragraph", "> a \n>> b\nc", "> a \n>> b\nc"},
    {"a quote's soft break does not join unquoted text", "> a \nb", "> a \nb"},
    {"signature separator stays fixed", "text\n-- \nsig \nline", "text\n-- \nsig line"},
    {"empty lines stand", "a \n\nb", "a \nb"},
    {"empty quoted line", ">\n> x", ">\n> x"},
    {"empty text", "", ""},
};

TEST(MimeRender, Flowed) {
    for (const auto& c : FLOWED) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_flowed(c.in, false), c.out);
    }
    // With true, the one blank before a soft break is deleted: "para \ngraph" gives "paragraph",
    // while "and  \nmore" has two blanks and keeps one.
    EXPECT_EQ(decode_flowed("para \ngraph and  \nmore", true), "paragraph and more");
    // The signature separator also ends in a blank, yet it is neither joined nor shortened in this
    // mode.
    EXPECT_EQ(decode_flowed("-- \nsig", true), "-- \nsig");
}

const RenderCase ENRICHED[] = {
    {"commands dropped", "<bold>b</bold> <Italic>i</Italic>", "b i"},
    {"a doubled angle is one", "a <<b> c", "a <b> c"},
    {"parameters dropped", "<color><param>red</param>x</color>", "x"},
    {"nested parameters", "<x><param>a<param>b</param>c</param>y</x>", "y"},
    {"one break is a blank", "a\nb", "a b"},
    {"n breaks are n - 1", "a\n\nb\n\n\nc", "a\nb\n\nc"},
    {"nofill keeps breaks", "<nofill>a\nb</nofill>\nc", "a\nb c"},
    {"a stray angle is text", "a < b <not a command> <x", "a < b <not a command> <x"},
    {"unbalanced closing commands", "</param></nofill>a\nb", "a b"},
};

TEST(MimeRender, Enriched) {
    for (const auto& c : ENRICHED) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enriched_to_text(c.in), c.out);
    }
}

TEST(MimeRender, TextToHtml) {
    // Quotes are escaped as well as angles and ampersands, and the line break turns into a br tag.
    EXPECT_EQ(text_to_html("a & b <c> \"d\"\ne"), "a &amp; b &lt;c&gt; &quot;d&quot;<br>e");
    EXPECT_EQ(text_to_html(""), "");
}

}  // namespace
}  // namespace brevora::mail::mime
