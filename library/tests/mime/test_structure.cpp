// Text-body, HTML-body and attachment lists, body kinds, and the first bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mime/message.h"

namespace brevora::mime {
namespace {

// Parses small hand-written mails and checks how their parts are sorted into text bodies, HTML
// bodies and attachments. This helper wraps given parts in a multipart with the fixed boundary
// "Z", so a multipart nested inside needs a different one. The expected lists hold positions in
// the message's part list, where the multipart itself is 0 and its children follow in document
// order. Later tests check the kind given to each part and the text returned for the first body.
std::string mixed(std::initializer_list<std::string> parts, const char* sub = "mixed") {
    std::string out = std::string("Content-Type: multipart/") + sub + "; boundary=Z\n\n";
    // The line break before a boundary belongs to the boundary, not to the part, which is why the
    // plain part reads back as "plain" with no newline at its end.
    for (const auto& p : parts) out += "--Z\n" + p + "\n";
    return out + "--Z--\n";
}

const std::string kPlain = "Content-Type: text/plain\n\nplain";
const std::string kHtml = "Content-Type: text/html\n\n<p>html &amp; more</p>";
const std::string kPng = "Content-Type: image/png\n\nPNG";
const std::string kPdf = "Content-Type: application/pdf\n\nPDF";
// Has a file name but no disposition, so its place in the mail decides whether it is a body or an
// attachment.
const std::string kNamedText = "Content-Type: text/plain; name=notes.txt\n\nnotes";
const std::string kAttachedText = "Content-Type: text/plain\nContent-Disposition: attachment\n\nfile";

struct ListCase {
    const char* what;
    std::string raw;
    // Positions of parts, not counts. A mail without a multipart has one part, number 0; one part
    // may stand in both text and html, as when a lone text body serves for both.
    std::vector<size_t> text, html, att;
};

// Numbering goes depth first. In the alternative with related HTML, 0 is the alternative, 1 the
// plain text, 2 the related container, 3 the HTML and 4 the picture, giving text {1}, html {3} and
// attachments {4}. Containers take a number but appear in no list.
const ListCase kLists[] = {
    {"single text", kPlain, {0}, {0}, {}},
    {"single html", kHtml, {0}, {0}, {}},
    {"single binary is an attachment", kPdf, {}, {}, {0}},
    {"alternative", mixed({kPlain, kHtml}, "alternative"), {1}, {2}, {}},
    {"alternative with html only copies it to text", mixed({kHtml}, "alternative"), {1}, {1}, {}},
    {"mixed text and attachment", mixed({kPlain, kPdf}), {1}, {1}, {2}},
    {"inline picture joins both lists", mixed({kPlain, kPng}), {1, 2}, {1, 2}, {}},
    {"named text after the first is an attachment", mixed({kPlain, kNamedText}), {1}, {1}, {2}},
    {"named text first is a body", mixed({kNamedText}), {1}, {1}, {}},
    {"disposition attachment", mixed({kPlain, kAttachedText}), {1}, {1}, {2}},
    {"related: only the first is inline", mixed({kHtml, kPng}, "related"), {1}, {1}, {2}},
    {"related: a later text is an attachment", mixed({kHtml, kPlain}, "related"), {1}, {1}, {2}},
    {"alternative of text and related html with picture",
     mixed({kPlain, "Content-Type: multipart/related; boundary=R\n\n--R\n" + kHtml + "\n--R\n" + kPng + "\n--R--"},
           "alternative"),
     {1}, {3}, {4}},
    {"nested message is an attachment",
     mixed({kPlain, "Content-Type: message/rfc822\n\nSubject: x\n\ny"}), {1}, {1}, {2}},
};

TEST(MimeStructure, Lists) {
    for (const auto& c : kLists) {
        SCOPED_TRACE(c.what);
        auto mail = parse(c.raw);
        ASSERT_TRUE(mail);
        const Message& m = mail->root();
        EXPECT_EQ(m.text_body, c.text);
        EXPECT_EQ(m.html_body, c.html);
        EXPECT_EQ(m.attachments, c.att);
    }
}

TEST(MimeStructure, InlinePicturesAreInlineBinary) {
    auto mail = parse(mixed({kPlain, kPng, kPdf}));
    ASSERT_TRUE(mail);
    const auto& parts = mail->root().parts;
    // Part 0 is the multipart and part 1 the plain text, so the picture is 2 and the PDF 3.
    EXPECT_EQ(parts[2].kind, BodyKind::InlineBinary);
    EXPECT_EQ(parts[3].kind, BodyKind::Binary);
}

TEST(MimeStructure, FirstBodies) {
    auto alt = parse(mixed({kPlain, kHtml}, "alternative"));
    EXPECT_EQ(first_text_body(alt->root()), "plain");
    EXPECT_EQ(first_html_body(alt->root()), "<p>html &amp; more</p>");

    auto html_only = parse(kHtml);
    // With no plain part, the HTML body stands in and is converted, which drops its tags.
    EXPECT_EQ(first_text_body(html_only->root()), "html &amp; more");  // references left as written

    auto text_only = parse("Content-Type: text/plain\n\na < b\nc");
    // The other way round: plain text is escaped and its line break becomes "<br>".
    EXPECT_EQ(first_html_body(text_only->root()), "a &lt; b<br>c");

    // Only the first entry of the list is looked at; the plain part behind the picture is not
    // tried.
    auto picture_first = parse(mixed({kPng, kPlain}));
    EXPECT_EQ(first_text_body(picture_first->root()), std::nullopt);  // first is not text
    EXPECT_EQ(first_html_body(picture_first->root()), std::nullopt);

    // A lone PDF is an attachment, so both body lists are empty and there is no first body to
    // return.
    auto binary = parse(kPdf);
    EXPECT_EQ(first_text_body(binary->root()), std::nullopt);
    EXPECT_EQ(first_html_body(binary->root()), std::nullopt);
}

TEST(MimeStructure, BodyKinds) {
    // The type is compared without regard to case, and a bare "text" with no subtype still counts
    // as text. An unreadable type such as "garbage" becomes Binary and not Text.
    const std::pair<std::string, BodyKind> cases[] = {
        {"Content-Type: text/plain\n\nx", BodyKind::Text},
        {"Content-Type: text/csv\n\nx", BodyKind::Text},
        {"Content-Type: TEXT/HTML\n\nx", BodyKind::Html},
        {"Content-Type: text\n\nx", BodyKind::Text},
        {"Content-Type: application/json\n\nx", BodyKind::Binary},
        {"Content-Type: image/png\n\nx", BodyKind::InlineBinary},
        {"Content-Type: garbage\n\nx", BodyKind::Binary},
        {"Content-Type: message/delivery-status\n\nx", BodyKind::Binary},
    };
    // A mail without a multipart is its own single part, so its kind is found at position 0.
    for (const auto& [raw, kind] : cases) EXPECT_EQ(parse(raw)->root().parts[0].kind, kind) << raw;
}

}  // namespace
}  // namespace brevora::mime
