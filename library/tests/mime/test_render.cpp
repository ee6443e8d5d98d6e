// HTML to text and text to HTML.
#include <gtest/gtest.h>

#include <string>

#include "formats/eml/mime/message.h"

namespace brevora::eml::mime {
namespace {

// Checks the two conversions between HTML and plain text used for mail bodies. A table of named
// cases drives the HTML to text direction, and a short test covers the way back. The two are not
// exact inverses: character references stay as written going to text, but special characters are
// escaped going to HTML.
struct RenderCase {
    const char* what;
    std::string in;
    std::string out;
};

// Block edges decide the breaks: a div edge gives one line break and a paragraph edge a blank
// line, so the "blocks break" case gives "a\nb\n\nc\n\nd". Neighbouring breaks merge to two at
// most, which is why empty paragraphs leave no extra gap.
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
        // Adds the case's label to a failure message, since the loop runs all rows through one
        // check.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(html_to_text(c.in), c.out);
    }
}

TEST(MimeRender, TextToHtml) {
    EXPECT_EQ(text_to_html("a & b <c> \"d\"\ne"), "a &amp; b &lt;c&gt; &quot;d&quot;<br>e");
    EXPECT_EQ(text_to_html(""), "");
}

}  // namespace
}  // namespace brevora::eml::mime
