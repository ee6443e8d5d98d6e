// Text-body, HTML-body and attachment lists, body kinds, and the first bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Checks how a parsed message is sorted into text bodies, HTML bodies and attachments, which kind
// each part gets, and which body is returned first. The helper here writes a raw multipart
// message: each part follows a "--Z" line and "--Z--" closes it, so a part must not contain such a
// line itself. The result goes through parse, and the tests read the lists and parts of the root
// message. List entries are indexes into its parts, numbered in document order with containers
// counted, so in a multipart message 0 is the container and the first leaf is 1.
std::string mixed(std::initializer_list<std::string> parts, const char* sub = "mixed") {
    std::string out = std::string("Content-Type: multipart/") + sub + "; boundary=Z\n\n";
    for (const auto& p : parts) out += "--Z\n" + p + "\n";
    return out + "--Z--\n";
}

// These parts are headers, an empty line and a body, without a final line break, because the
// multipart helper adds one. They can also be parsed alone, and then the single part has index 0.
const std::string PLAIN = "Content-Type: text/plain\n\nplain";
const std::string HTML = "Content-Type: text/html\n\n<p>html &amp; more</p>";
const std::string PNG = "Content-Type: image/png\n\nPNG";
const std::string PDF = "Content-Type: application/pdf\n\nPDF";
const std::string NAMED_TEXT = "Content-Type: text/plain; name=notes.txt\n\nnotes";
const std::string ATTACHED_TEXT = "Content-Type: text/plain\nContent-Disposition: attachment\n\nfile";

struct ListCase {
    const char* what;
    std::string raw;
    std::vector<size_t> text, html, att;
};

// In the row with the nested related part, 0 is the alternative container, 1 the plain text, 2 the
// related container, 3 the HTML and 4 the picture. That gives text {1}, html {3} and attachments
// {4}.
const ListCase LISTS[] = {
    {"single text", PLAIN, {0}, {0}, {}},
    {"single html", HTML, {0}, {0}, {}},
    {"single binary is an attachment", PDF, {}, {}, {0}},
    {"alternative", mixed({PLAIN, HTML}, "alternative"), {1}, {2}, {}},
    {"alternative with html only copies it to text", mixed({HTML}, "alternative"), {1}, {1}, {}},
    {"mixed text and attachment", mixed({PLAIN, PDF}), {1}, {1}, {2}},
    {"inline picture joins both lists", mixed({PLAIN, PNG}), {1, 2}, {1, 2}, {}},
    {"named text after the first is an attachment", mixed({PLAIN, NAMED_TEXT}), {1}, {1}, {2}},
    {"named text first is a body", mixed({NAMED_TEXT}), {1}, {1}, {}},
    {"disposition attachment", mixed({PLAIN, ATTACHED_TEXT}), {1}, {1}, {2}},
    {"related: only the first is inline", mixed({HTML, PNG}, "related"), {1}, {1}, {2}},
    {"related: a later text is an attachment", mixed({HTML, PLAIN}, "related"), {1}, {1}, {2}},
    {"alternative of text and related html with picture",
     mixed({PLAIN, "Content-Type: multipart/related; boundary=R\n\n--R\n" + HTML + "\n--R\n" + PNG + "\n--R--"},
           "alternative"),
     {1}, {3}, {4}},
    {"nested message is an attachment",
     mixed({PLAIN, "Content-Type: message/rfc822\n\nSubject: x\n\ny"}), {1}, {1}, {2}},
};

TEST(MimeStructure, Lists) {
    for (const auto& c : LISTS) {
        SCOPED_TRACE(c.what);
        auto mail = parse(c.raw);
        // Stops the test before a failed parse is dereferenced, so the rows after it do not run
        // either.
        ASSERT_TRUE(mail);
        const Message& m = mail->root();
        EXPECT_EQ(m.text_body, c.text);
        EXPECT_EQ(m.html_body, c.html);
        EXPECT_EQ(m.attachments, c.att);
    }
}

TEST(MimeStructure, InlinePicturesAreInlineBinary) {
    auto mail = parse(mixed({PLAIN, PNG, PDF}));
    ASSERT_TRUE(mail);
    const auto& parts = mail->root().parts;
    // Index 0 is the multipart container and 1 the plain text, so the picture is 2 and the PDF 3.
    EXPECT_EQ(parts[2].kind, BodyKind::InlineBinary);
    EXPECT_EQ(parts[3].kind, BodyKind::Binary);
}

TEST(MimeStructure, FirstBodies) {
    auto alt = parse(mixed({PLAIN, HTML}, "alternative"));
    EXPECT_EQ(first_text_body(alt->root()), "plain");
    EXPECT_EQ(first_html_body(alt->root()), "<p>html &amp; more</p>");

    auto html_only = parse(HTML);
    // The HTML part also stands in the text list, so its tags are dropped to make the text.
    EXPECT_EQ(first_text_body(html_only->root()), "html &amp; more");  // references left as written

    auto text_only = parse("Content-Type: text/plain\n\na < b\nc");
    // The reverse case: plain text standing in the HTML list is escaped, and its line break
    // becomes a br tag.
    EXPECT_EQ(first_html_body(text_only->root()), "a &lt; b<br>c");

    // Only the first list entry is looked at. Both lists are headed by the picture here, and the
    // plain text behind it is not used in its place.
    auto picture_first = parse(mixed({PNG, PLAIN}));
    EXPECT_EQ(first_text_body(picture_first->root()), std::nullopt);  // first is not text
    EXPECT_EQ(first_html_body(picture_first->root()), std::nullopt);

    // A lone PDF leaves both lists empty, which gives no body rather than an empty string.
    auto binary = parse(PDF);
    EXPECT_EQ(first_text_body(binary->root()), std::nullopt);
    EXPECT_EQ(first_html_body(binary->root()), std::nullopt);
}

TEST(MimeStructure, BodyKinds) {
    // The media type is matched without regard to case, and other text subtypes such as csv count
    // as plain text.
    const std::pair<std::string, BodyKind> cases[] = {
        {"Content-Type: text/plain\n\nx", BodyKind::Text},
        {"Content-Type: text/csv\n\nx", BodyKind::Text},
        {"Content-Type: TEXT/HTML\n\nx", BodyKind::Html},
        {"Content-Type: text\n\nx", BodyKind::Text},
        {"Content-Type: application/json\n\nx", BodyKind::Binary},
        {"Content-Type: image/png\n\nx", BodyKind::InlineBinary},
        // A type that is not type/subtype is text/plain, the default.
        {"Content-Type: garbage\n\nx", BodyKind::Text},
        {"Content-Type: BINARY; charset=us-ascii\n\nx", BodyKind::Text},
        {"Content-Type: /plain\n\nx", BodyKind::Text},
        {"Content-Type: image/\n\nx", BodyKind::Text},
        {"Content-Type:\n\nx", BodyKind::Text},
        {"Content-Type: message/delivery-status\n\nx", BodyKind::Binary},
        {"Content-Type: message/news\n\nSubject: article\n\nx", BodyKind::Message},
    };
    // None of these messages is a multipart, so part 0 is the content itself.
    for (const auto& [raw, kind] : cases) EXPECT_EQ(parse(raw)->root().parts[0].kind, kind) << raw;
}

}  // namespace
}  // namespace brevora::mail::mime
