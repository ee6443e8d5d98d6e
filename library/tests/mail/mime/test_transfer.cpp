// base64 and quoted-printable body decoding.
#include <gtest/gtest.h>

#include <string>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Checks the decoding of base64 and quoted-printable, first through the two decoders and then
// through parse. Tables of Case rows cover damaged and unusual input, for which both decoders
// still return a result instead of failing. The last test shows that parse picks the decoder from
// the transfer encoding header and stores the decoded bytes as the part's content.
struct Case {
    const char* what;
    std::string in;
    std::string out;
};

// Padding ends the current group and the next character starts a new one. In "aGV=sbG8=" the first
// three characters give "he" with two bits dropped, then "sbG8" decodes by itself to B1 B1 BC.
const Case BASE64[] = {
    {"plain", "aGVsbG8=", "hello"},
    {"line breaks", "aGVs\r\nbG8=\r\n", "hello"},
    {"garbage skipped", "a G!V*s\tb@G#8", "hello"},
    {"unpadded partial quantum", "aGVsbG8", "hello"},
    {"one-byte partial quantum", "aA", "h"},
    {"lone sixth bits give nothing", "aGVsb", "hel"},
    {"early padding, then more", "aA==aQ==", "hi"},
    {"padding in the middle of a quantum", "aGV=sbG8=", "he\xB1\xB1\xBC"},
    {"stray padding", "==aGVsbG8=", "hello"},
    {"empty", "", ""},
    {"only garbage", "!!!\n", ""},
};

TEST(MimeTransfer, Base64) {
    for (const auto& c : BASE64) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_base64(c.in), c.out);
    }
}

TEST(MimeTransfer, Base64AllBytes) {
    std::string all;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // The standard encoding of 0..255, written out by hand would be long: check a round trip of
    // the fast path against the slow one instead (line breaks force the slow path).
    const std::string enc =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZH"
        "SElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6P"
        "kJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX"
        "2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
    EXPECT_EQ(decode_base64(enc), all);
    std::string broken;
    // A line break follows characters 0, 3, 6, 9 and so on. Three does not divide into groups of
    // four, so the breaks fall at each position within a group.
    for (size_t i = 0; i < enc.size(); ++i) broken += std::string(1, enc[i]) + (i % 3 == 0 ? "\n" : "");
    EXPECT_EQ(decode_base64(broken), all);
}

// An equals sign followed by blanks is a soft break only when a line end or the end of the input
// comes next, so "end=  " loses it while "a = b" keeps it.
const Case QUOTED_PRINTABLE[] = {
    {"hex pairs", "caf=E9 =3D", "caf\xE9 ="},
    {"lower-case hex", "=e9=c3", "\xE9\xC3"},
    {"soft break LF", "long=\nline", "longline"},
    {"soft break CRLF", "long=\r\nline", "longline"},
    {"soft break with trailing blanks", "long= \t\r\nline", "longline"},
    {"bad hex stays", "=ZZ", "=ZZ"},
    {"half hex stays", "=E", "=E"},
    {"equals before text stays", "a = b", "a = b"},
    {"final equals is a soft break", "end=", "end"},
    {"final equals with blanks", "end=  ", "end"},
    {"hard breaks kept", "a\r\nb\n", "a\r\nb\n"},
    {"lone CR after equals stays", "a=\rb", "a=\rb"},
};

TEST(MimeTransfer, QuotedPrintable) {
    for (const auto& c : QUOTED_PRINTABLE) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_quoted_printable(c.in), c.out);
    }
}

TEST(MimeTransfer, PartsAreDecoded) {
    auto mail = parse(
        "Content-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Transfer-Encoding: BASE64\nContent-Type: application/octet-stream\n\nAAEC\n"
        "--b\nContent-Transfer-Encoding: quoted-printable\nContent-Type: text/plain; charset=utf-8\n\n"
        "caf=C3=A9=\n!\n--b--\n");
    ASSERT_TRUE(mail);
    const auto& parts = mail->root().parts;
    // The container and its two parts. The assertion guards the indexing below.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].transfer_encoding, TransferEncoding::Base64);
    // The length is given because the content starts with a NUL byte, at which a plain literal
    // would end.
    EXPECT_EQ(parts[1].content, std::string("\0\1\2", 3));
    EXPECT_EQ(parts[2].transfer_encoding, TransferEncoding::QuotedPrintable);
    // The soft break pulls "!" up to the word, and the line break before the closing boundary does
    // not belong to the content.
    EXPECT_EQ(parts[2].content, "caf\xC3\xA9!");
}

}  // namespace
}  // namespace brevora::mail::mime
