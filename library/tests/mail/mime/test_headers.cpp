// Lines, header fields, folding and the start of the body; input that holds no message.
#include <gtest/gtest.h>

#include <string>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Checks how raw input is divided into header fields and body, and which input gives no message at
// all. Each row goes through parse and is judged by the subject and by the text of the root part.
// Blank lines and an mbox separator ahead of the fields are passed over, while the first line that
// is no field starts the body and stays in it. The later tests fix the byte offsets and the null
// result for blank input.
struct HeaderCase {
    const char* what;
    std::string raw;
    // nullopt means that no Subject field was found, while an empty string means one with an empty
    // value.
    std::optional<std::string> subject;
    std::string body;  // the root part's text
};

// Unfolding removes the line break and keeps the blank after it, so "two\r\n\tthree" becomes
// "two\tthree". A leading blank has two meanings: after a field it continues that field, so "
// Subject: s" below To is no subject, and before the first field it may be passed over or may
// start the body, as the rows show.
const HeaderCase HEADERS[] = {
    {"LF lines", "Subject: hi\nFrom: a@b\n\nbody\n", "hi", "body\n"},
    {"CRLF lines", "Subject: hi\r\n\r\nbody\r\n", "hi", "body\n"},
    {"folded with CRLF", "Subject: one\r\n two\r\n\tthree\r\n\r\nb", "one two\tthree", "b"},
    {"folded with LF", "Subject: one\n two\n\nb", "one two", "b"},
    {"mixed line ends", "Subject: one\r\n two\n three\r\n\nb", "one two three", "b"},
    {"name in any case", "SUBJECT: up\n\nb", "up", "b"},
    {"blanks before the colon", "Subject \t: spaced\n\nb", "spaced", "b"},
    {"first occurrence wins", "Subject: first\nSubject: second\n\nb", "first", "b"},
    {"a second occurrence's folds are not appended", "Subject: first\nSubject: second\n more\n\nb", "first", "b"},
    {"mbox separator skipped", "From someone@x Mon Jan  1 00:00:00 2024\nSubject: s\n\nb", "s", "b"},
    {"From field is a field", "From : a@b\nSubject: s\n\nb", "s", "b"},
    {"a non-field line starts the body", "Subject: s\nnot a field\nmore", "s", "not a field\nmore"},
    {"no blank line, no body", "Subject: s", "s", ""},
    {"no headers at all", "just text\n", std::nullopt, "just text\n"},
    {"a line opening with a blank starts no field", " leading\nSubject: x", std::nullopt, " leading\nSubject: x"},
    {"blanks before the first field passed over", " \tSubject: s\nTo: t\n\nb", "s", "b"},
    {"blanks before a later line continue a field", "To: t\n Subject: s\n\nb", std::nullopt, "b"},
    {"field name stops at a control byte", "Sub\x01ject: s\n\nb", std::nullopt, "Sub\x01ject: s\n\nb"},
    {"empty value", "Subject:\n\nb", "", "b"},
    {"only the first empty line is dropped", "Subject: s\n\n\nb", "s", "\nb"},
    {"blank lines before the headers passed over", "\n\r\n \t\n\nSubject: s\n\nb", "s", "b"},
    {"blank lines before an mbox separator", "\n\nFrom x@y Mon Jan  1 00:00:00 2024\nSubject: s\n\nb", "s", "b"},
    {"blank lines before a body without headers", "\n \nno field here\n", std::nullopt, "no field here\n"},
};

TEST(MimeHeaders, Table) {
    for (const auto& c : HEADERS) {
        SCOPED_TRACE(c.what);
        auto mail = parse(c.raw);
        ASSERT_TRUE(mail);
        const Message& m = mail->root();
        EXPECT_EQ(subject(m), c.subject);
        // Fatal, because the next checks index parts[0].
        ASSERT_FALSE(m.parts.empty());
        EXPECT_EQ(m.parts[0].kind, BodyKind::Text);
        EXPECT_EQ(m.parts[0].content, c.body);
    }
}

TEST(MimeHeaders, Offsets) {
    const std::string raw = "From x\nSubject: s\r\n\r\nbody";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    const Part& p = mail->root().parts[0];
    EXPECT_EQ(p.header_start, 0u);  // the separator line is part of the header block
    EXPECT_EQ(p.body_start, raw.find("body"));
    EXPECT_EQ(p.end, raw.size());
    EXPECT_EQ(mail->root().raw.data(), raw.data());  // a view, not a copy
}

TEST(MimeHeaders, NoMessage) {
    // Form feed and vertical tab count as blank too. The null result means that a caller has to
    // test the pointer before using root.
    for (const char* raw : {"", " ", "\r\n\r\n", "\t \n\f\v"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(parse(raw), nullptr);
    }
    // A single byte that is not blank is enough for a message, even after empty lines.
    EXPECT_NE(parse("x"), nullptr);
    EXPECT_NE(parse("\n\nx"), nullptr);
}

}  // namespace
}  // namespace brevora::mail::mime
