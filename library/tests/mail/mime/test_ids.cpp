// Message-ID, In-Reply-To and References.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Checks how identifiers are taken out of header values, one by parse_message_id and several by
// parse_ids, and then through the accessors on a parsed message. The result of parse_ids depends
// on the count: one identifier gives a string, more give a vector. The accessors keep an absent
// header apart from an empty one.
struct IdCase {
    const char* in;
    std::string out;
};

// Blanks inside the brackets are removed, so "<a b\t@x>" gives "ab@x". Without a closing bracket
// the value is returned with its opening one.
const IdCase MESSAGE_IDS[] = {
    {"<abc@x>", "abc@x"},
    {"  <abc@x>  (comment)", "abc@x"},
    {"<a b\t@x>", "ab@x"},
    {"<first@x> <second@x>", "first@x"},
    {"<>", ""},
    {"  bare-id@x  ", "bare-id@x"},
    {"<unclosed@x", "<unclosed@x"},
    {"", ""},
};

TEST(MimeIds, MessageId) {
    for (const auto& c : MESSAGE_IDS) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(parse_message_id(c.in), c.out);
    }
}

struct IdsCase {
    const char* in;
    HeaderIds out;
};

// Text outside the brackets is ignored once a bracketed identifier is found, and used whole when
// there is none. Unlike parse_message_id, an unclosed last entry loses its bracket: "<open" gives
// "open".
const IdsCase IDS[] = {
    {"<a@x>", std::string("a@x")},
    {"<a@x> <b@y>\t<c@z>", std::vector<std::string>{"a@x", "b@y", "c@z"}},
    {"<a@x>,<b@y>", std::vector<std::string>{"a@x", "b@y"}},
    {"junk <a@x> junk", std::string("a@x")},
    {"  no brackets  ", std::string("no brackets")},
    {"<a@x> <open", std::vector<std::string>{"a@x", "open"}},
    {"<>", std::string("")},
};

TEST(MimeIds, IdLists) {
    for (const auto& c : IDS) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(parse_ids(c.in), c.out);
    }
}

TEST(MimeIds, HeaderFields) {
    // "<>" is present but empty and gives "", while the missing In-Reply-To gives monostate.
    auto mail = parse("Message-ID: <>\nReferences: <r1@x>\n <r2@x>\n\n");
    ASSERT_TRUE(mail);
    const Message& m = mail->root();
    EXPECT_EQ(message_id(m), "");
    EXPECT_EQ(header_ids(m, Field::References), (HeaderIds{std::vector<std::string>{"r1@x", "r2@x"}}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(header_ids(m, Field::InReplyTo)));
    EXPECT_EQ(message_id(parse("Subject: s\n\n")->root()), std::nullopt);
}

}  // namespace
}  // namespace brevora::mail::mime
