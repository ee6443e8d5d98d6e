// Multipart bodies: delimiter lines, offsets, missing and reused boundaries, nested messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// One string per part: kind letter, then the decoded content (or the nested message's subject).
std::vector<std::string> shape(const Message& m) {
    // Entries follow the order of parts, where a multipart comes before its children. A nested
    // message is a single entry, as its own parts are not walked here.
    std::vector<std::string> out;
    for (const Part& p : m.parts) {
        switch (p.kind) {
        case BodyKind::Text: out.push_back("T:" + p.content); break;
        case BodyKind::Html: out.push_back("H:" + p.content); break;
        case BodyKind::Binary: out.push_back("B:" + p.content); break;
        case BodyKind::InlineBinary: out.push_back("I:" + p.content); break;
        case BodyKind::Multipart: out.push_back("M"); break;
        // The pointer is read without a test, so this relies on every part of kind Message having
        // one. "-" marks a nested message without a subject.
        case BodyKind::Message: out.push_back("R:" + subject(*p.message).value_or("-")); break;
        }
    }
    return out;
}

struct TreeCase {
    const char* what;
    std::string raw;
    // Multiparts count as entries too, so two text leaves under one root make three.
    std::vector<std::string> parts;
};

// The line break before a delimiter belongs to the delimiter: a closed part gives "one", an
// unclosed one "one\n". An outer delimiter also ends every multipart open inside it. When a child
// reuses its parent's boundary, the inner one takes the line first, so "--A--" closes the child
// and the next "--A" opens a part of the parent. A multipart whose boundary is missing or never
// seen becomes a text leaf and loses nothing. Digest children without a type are read as messages,
// but a stated type wins.
const TreeCase TREES[] = {
    {"two parts, preamble and epilogue dropped",
     "Content-Type: multipart/mixed; boundary=XX\n\npreamble\n--XX\n\none\n--XX\n\ntwo\n--XX--\nepilogue\n",
     {"M", "T:one", "T:two"}},
    {"CRLF", "Content-Type: multipart/mixed; boundary=XX\r\n\r\n--XX\r\n\r\none\r\n--XX--\r\n", {"M", "T:one"}},
    {"trailing blanks on delimiters",
     "Content-Type: multipart/mixed; boundary=XX\n\n--XX \t\n\none\n--XX--  \n", {"M", "T:one"}},
    {"a longer line is no delimiter",
     "Content-Type: multipart/mixed; boundary=XX\n\n--XX\n\n--XXY\n--XX x\n--XX--\n", {"M", "T:--XXY\n--XX x"}},
    {"never closed: ends at the message end", "Content-Type: multipart/mixed; boundary=XX\n\n--XX\n\none\n",
     {"M", "T:one\n"}},
    {"no boundary parameter: a text leaf", "Content-Type: multipart/mixed\n\n--XX\n\none\n", {"T:--XX\n\none\n"}},
    {"no delimiter ever: a text leaf", "Content-Type: multipart/mixed; boundary=XX\n\nplain text\n",
     {"T:plain text\n"}},
    {"empty parts", "Content-Type: multipart/mixed; boundary=XX\n\n--XX\n--XX\n\n--XX--\n", {"M", "T:", "T:"}},
    {"headers without a blank line before the delimiter",
     "Content-Type: multipart/mixed; boundary=XX\n\n--XX\nContent-Type: text/html\n--XX--\n", {"M", "H:"}},
    {"nested multiparts",
     "Content-Type: multipart/mixed; boundary=A\n\n--A\nContent-Type: multipart/alternative; boundary=B\n\n"
     "--B\n\nplain\n--B\nContent-Type: text/html\n\n<b>x</b>\n--B--\n--A\nContent-Type: image/png\n\nPNG\n--A--\n",
     {"M", "M", "T:plain", "H:<b>x</b>", "I:PNG"}},
    {"inner never closed: the outer delimiter ends it",
     "Content-Type: multipart/mixed; boundary=A\n\n--A\nContent-Type: multipart/mixed; boundary=B\n\n"
     "--B\n\ninner\n--A\n\nouter\n--A--\n",
     {"M", "M", "T:inner", "T:outer"}},
    {"boundary reused by a child",
     "Content-Type: multipart/mixed; boundary=A\n\n--A\nContent-Type: multipart/mixed; boundary=A\n\n"
     "--A\n\ninner\n--A--\n--A\n\nouter\n--A--\n",
     {"M", "M", "T:inner", "T:outer"}},
    {"inner multipart cut short in its header",
     "Content-Type: multipart/mixed; boundary=A\n\n--A\nContent-Type: multipart/mixed; boundary=B\n--A--\n",
     {"M", "T:"}},
    {"a part opening with a blank line-start has no header",
     "Content-Type: multipart/mixed; boundary=A\n\n--A\n folded?\nContent-Type: text/html\n--A--\n",
     {"M", "T: folded?\nContent-Type: text/html"}},
    {"lines after the close are epilogue",
     "Content-Type: multipart/mixed; boundary=A\n\n--A\n\nx\n--A--\n--A\n\ny\n", {"M", "T:x"}},
    {"nested message",
     "Content-Type: multipart/mixed; boundary=A\n\n--A\nContent-Type: message/rfc822\n\nSubject: inner\n\nhi\n--A--\n",
     {"M", "R:inner"}},
    {"nested message, base64",
     "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nU3ViamVjdDogYjY0Cgpib2R5Cg==\n",
     {"R:b64"}},
    {"message/global", "Content-Type: message/global\n\nSubject: g\n\nx", {"R:g"}},
    {"empty nested message is binary", "Content-Type: message/rfc822\n\n \n", {"B: \n"}},
    {"digest parts default to messages",
     "Content-Type: multipart/digest; boundary=D\n\n--D\n\nSubject: d1\n\nx\n"
     "--D\nContent-Type: text/plain\n\nt\n--D--\n",
     {"M", "R:d1", "T:t"}},
    {"boundary with specials", "Content-Type: multipart/mixed; boundary=\"a:b (c)\"\n\n--a:b (c)\n\nx\n--a:b (c)--\n",
     {"M", "T:x"}},
};

TEST(MimeMultipart, Table) {
    for (const auto& c : TREES) {
        SCOPED_TRACE(c.what);
        // The row's string lives as long as the table, which the message needs because it views
        // the raw bytes.
        auto mail = parse(c.raw);
        ASSERT_TRUE(mail);
        EXPECT_EQ(shape(mail->root()), c.parts);
    }
}

TEST(MimeMultipart, Offsets) {
    // CRLF is used here so that an offset wrong by one byte shows up: a line end counted as a
    // single byte would move every later position.
    const std::string raw =
        "Content-Type: multipart/mixed; boundary=XX\r\n\r\n--XX\r\nContent-Type: text/plain\r\n\r\none\r\n"
        "--XX\r\n\r\ntwo\r\n--XX--\r\n";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    const auto& parts = mail->root().parts;
    // Fatal, because the checks below index up to parts[2].
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].header_start, 0u);
    // The root covers the closing delimiter and its line end as well, not only its children.
    EXPECT_EQ(parts[0].end, raw.size());
    // parent is an index into the same parts vector, here that of the root.
    EXPECT_EQ(parts[1].parent, 0u);
    EXPECT_EQ(parts[1].header_start, raw.find("Content-Type: text/plain"));
    EXPECT_EQ(parts[1].body_start, raw.find("one"));
    EXPECT_EQ(parts[1].end, raw.find("one") + 3);  // the CRLF before "--XX" belongs to it
    // This part has no fields, so its header block is just the empty line after the delimiter, and
    // the body starts two bytes later.
    EXPECT_EQ(raw.substr(parts[2].header_start, 2), "\r\n");
    EXPECT_EQ(parts[2].body_start, raw.find("two"));
    EXPECT_EQ(parts[2].end, raw.find("two") + 3);
}

TEST(MimeMultipart, NestedMessageOffsetsAreItsOwn) {
    // The nested message has no transfer encoding, so its raw text can be a view into this string,
    // which has to outlive it.
    const std::string raw =
        "Content-Type: multipart/mixed; boundary=A\n\n--A\nContent-Type: message/rfc822\n\n"
        "Subject: in\n\nbody\n--A--\n";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    // Index 0 is the multipart itself, and the message part comes after it.
    const Part& outer = mail->root().parts[1];
    ASSERT_EQ(outer.kind, BodyKind::Message);
    const Message& in = *outer.message;
    // The newline before "--A--" belongs to the delimiter, so the nested text ends with "body".
    EXPECT_EQ(in.raw, "Subject: in\n\nbody");
    EXPECT_EQ(in.raw.data(), raw.data() + raw.find("Subject: in"));  // a view when not encoded
    EXPECT_EQ(in.parts[0].body_start, 13u);
    EXPECT_EQ(in.parts[0].end, in.raw.size());
    EXPECT_EQ(in.parts[0].content, "body");
}

}  // namespace
}  // namespace brevora::mail::mime
