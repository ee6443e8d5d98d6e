// Content-Type, Content-Disposition and Content-Transfer-Encoding values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// "type/subtype;k=v;k=v", "type;..." without subtype.
std::string flat(const ContentType& ct) {
    // The slash is written only when a subtype is present, so "text" stays apart from a type with
    // an empty subtype.
    std::string out = ct.type;
    if (ct.subtype) out += "/" + *ct.subtype;
    // Parameters are written in stored order and without quotes, so a row also checks their order.
    // A semicolon inside a value is printed as it is: the unclosed quote gives the one parameter
    // name with the value "abc; x=1".
    for (const auto& [k, v] : ct.params.items) out += ";" + k + "=" + v;
    return out;
}

struct TypeCase {
    const char* what;
    std::string in;
    std::string out;
};

// Extended pieces are joined as bytes before the charset is applied: %C3 from name*0* and %A9 from
// name*1* make one character, which neither piece could give alone. Pieces are ordered by number,
// not by position, and gaps are passed over: 0 and 999 give "ac", while 1000 is beyond the cap and
// dropped. The joined value also replaces a plain name given earlier in the header.
const TypeCase TYPES[] = {
    {"lower-cased", "Text/HTML; Charset=UTF-8", "text/html;charset=UTF-8"},
    {"no subtype", "text", "text"},
    {"no subtype with params", "image; name=a.png", "image;name=a.png"},
    {"blanks and comments", " text / plain (note) ; charset = \"us-ascii\" ", "text/plain;charset=us-ascii"},
    {"quoted escapes", "a/b; name=\"x\\\"y\\\\z\"", "a/b;name=x\"y\\z"},
    {"unquoted with blanks", "a/b; name=my file.txt ; x=1", "a/b;name=my file.txt;x=1"},
    {"first occurrence wins", "a/b; x=1; X=2", "a/b;x=1"},
    {"empty value", "a/b; name=\"\"", "a/b;name="},
    {"no value skipped", "a/b; junk; x=1", "a/b;x=1"},
    {"unclosed quote runs to the end", "a/b; name=\"abc; x=1", "a/b;name=abc; x=1"},
    {"encoded word in quoted value", "a/b; name=\"=?utf-8?q?caf=C3=A9?=.txt\"", "a/b;name=caf\xC3\xA9.txt"},
    {"RFC 2231 charset", "a/b; name*=iso-8859-1'fr'caf%E9.txt", "a/b;name=caf\xC3\xA9.txt"},
    {"RFC 2231 without charset", "a/b; name*=''a%20b", "a/b;name=a b"},
    {"RFC 2231 without quotes", "a/b; name*=a%20b", "a/b;name=a b"},
    {"continuations", "a/b; name*0=\"ab\"; name*1=\"cd\"; name*2=ef", "a/b;name=abcdef"},
    {"continuations out of order", "a/b; name*2=ef; name*0=ab; name*1=cd", "a/b;name=abcdef"},
    {"extended continuations", "a/b; name*0*=utf-8''%C3; name*1*=%A9; name*2=.txt", "a/b;name=\xC3\xA9.txt"},
    {"continuations without *0", "a/b; name*1=cd; name*2=ef", "a/b;name=cdef"},
    {"extended pieces without *0", "a/b; name*1*=%C3%A9", "a/b;name=\xC3\xA9"},
    {"continuations beat the plain form", "a/b; name=plain; name*0=con; name*1=t", "a/b;name=cont"},
    {"segment beyond the cap ignored", "a/b; name*0=a; name*1000=b; name*999=c", "a/b;name=ac"},
    {"bad %-escape kept", "a/b; name*=utf-8''100%zz", "a/b;name=100%zz"},
    {"star in a strange place is a name", "a/b; na*me=1", "a/b;na*me=1"},
    {"raw UTF-8 value", "a/b; name=\"J\xC3\xB6rg.txt\"", "a/b;name=J\xC3\xB6rg.txt"},
    {"empty", "", ""},
    {"unclosed comment before the type", "(text/plain; charset=x", ""},
    {"unclosed comment before a parameter", "a/b; (x=1", "a/b"},
    {"backslash ends an unclosed comment", "a/b; (\\", "a/b"},
};

TEST(MimeContentType, Table) {
    for (const auto& c : TYPES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(flat(parse_content_type(c.in)), c.out);
    }
}

TEST(MimeContentType, Disposition) {
    // The type is lower-cased, and get finds a name in any case, so "FILENAME" reads filename. A
    // name that is not there gives nullopt rather than an empty string, which a parameter such as
    // name="" can hold.
    ContentDisposition cd = parse_content_disposition("ATTACHMENT; filename=\"r.pdf\"; size=12");
    EXPECT_EQ(cd.type, "attachment");
    EXPECT_EQ(cd.params.get("FILENAME"), "r.pdf");
    EXPECT_EQ(cd.params.get("size"), "12");
    EXPECT_EQ(cd.params.get("name"), std::nullopt);
}

TEST(MimeContentType, TransferEncoding) {
    // Case and outer blanks do not matter. Whatever is neither base64 nor quoted-printable maps to
    // None, the unknown x-uuencode and the empty value included, so None does not tell a known
    // identity encoding from an unknown one.
    const std::pair<const char*, TransferEncoding> cases[] = {
        {"base64", TransferEncoding::Base64},
        {" BASE64 ", TransferEncoding::Base64},
        {"Quoted-Printable", TransferEncoding::QuotedPrintable},
        {"7bit", TransferEncoding::None},
        {"8bit", TransferEncoding::None},
        {"binary", TransferEncoding::None},
        {"x-uuencode", TransferEncoding::None},
        {"", TransferEncoding::None},
    };
    // The input is streamed into the failure message because this loop sets no trace.
    for (const auto& [in, out] : cases) EXPECT_EQ(parse_transfer_encoding(in), out) << in;
}

TEST(MimeContentType, MissingHeaderIsAbsentButText) {
    auto mail = parse("Subject: s\n\nbody");
    ASSERT_TRUE(mail);
    // With no header the part is still classed as text, but content_type stays empty. Code that
    // reads the type has to test the optional first, even when kind is Text.
    const Part& p = mail->root().parts[0];
    EXPECT_FALSE(p.content_type);
    EXPECT_FALSE(p.content_disposition);
    EXPECT_EQ(p.kind, BodyKind::Text);
}

}  // namespace
}  // namespace brevora::mail::mime
