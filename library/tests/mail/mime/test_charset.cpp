// Body charsets: labels, strict US-ASCII, guesses for missing or unknown labels, HTML.
#include <gtest/gtest.h>

#include <string>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Runs decode_charset over byte strings, each with an optional label and an HTML flag, then over a
// longer unlabelled Latin-1 text, and at last through parse on a whole message. The rows fix the
// order of trust: a known label decides, HTML without a label is read by its meta charset, and a
// missing, empty or unknown label means UTF-8 when the bytes are valid as such. The expected
// output is UTF-8 throughout.
struct CharsetCase {
    const char* what;
    std::string bytes;
    std::optional<std::string> label;
    bool html;
    std::string out;
};

// Strict ASCII replaces byte by byte: C3 A9 under us-ascii gives EF BF BD twice, one U+FFFD for
// each byte, although the pair is valid UTF-8. The UTF-16 rows pass an explicit length because
// their text holds NUL bytes, at which a plain C string would end.
const CharsetCase CHARSETS[] = {
    {"utf-8", "caf\xC3\xA9", "utf-8", false, "caf\xC3\xA9"},
    {"label in any case with blanks", "caf\xE9", " ISO-8859-1 ", false, "caf\xC3\xA9"},
    {"language suffix dropped", "caf\xE9", "iso-8859-1*fr", false, "caf\xC3\xA9"},
    {"windows-1252 quote", "\x93q\x94", "windows-1252", false, "\xE2\x80\x9Cq\xE2\x80\x9D"},
    {"us-ascii is strict", "caf\xC3\xA9", "us-ascii", false, "caf\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"ascii alias is strict", "a\xE9", "ANSI_X3.4-1968", false, "a\xEF\xBF\xBD"},
    {"missing: UTF-8 when valid", "caf\xC3\xA9", std::nullopt, false, "caf\xC3\xA9"},
    {"unknown: UTF-8 when valid", "caf\xC3\xA9", "x-unknown", false, "caf\xC3\xA9"},
    {"empty label counts as missing", "caf\xC3\xA9", "", false, "caf\xC3\xA9"},
    {"utf-16 with a big-endian mark", std::string("\xFE\xFF\0a\0b", 6), "utf-16", false, "ab"},
    {"utf-16le", std::string("a\0b\0", 4), "utf-16le", false, "ab"},
    {"shift_jis", "\x82\xA0", "shift_jis", false, "\xE3\x81\x82"},
    {"line ends become LF", "a\r\nb\rc", "utf-8", false, "a\nb\nc"},
    {"HTML without label reads its meta charset",
     "<meta charset=\"windows-1251\"><p>\xCF\xF0\xE8\xE2\xE5\xF2", std::nullopt, true,
     "<meta charset=\"windows-1251\"><p>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"HTML label wins over meta", "<meta charset=windows-1251>\xE9", "iso-8859-1", true,
     "<meta charset=windows-1251>\xC3\xA9"},
};

TEST(MimeCharset, Table) {
    for (const auto& c : CHARSETS) {
        SCOPED_TRACE(c.what);
        // Stays empty for a row without a label, so that "no label" and "empty label" reach the
        // decoder as different arguments.
        std::optional<std::string_view> label;
        if (c.label) label = *c.label;
        EXPECT_EQ(decode_charset(c.bytes, label, c.html), c.out);
    }
}

TEST(MimeCharset, UnlabelledLatin1TextIsGuessed) {
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" is one.
    std::string latin = "Die Stra\xDF" "e ist sch\xF6n und gr\xFCn, sagte der M\xFCller.";
    std::string out = decode_charset(latin, std::nullopt, false);
    EXPECT_NE(out.find("Stra\xC3\x9F" "e"), std::string::npos) << out;
}

TEST(MimeCharset, PartsDecodeWithTheirCharset) {
    // The CRLF that ends the body comes out as LF, so line ends are converted on the way through
    // parse as well.
    auto mail = parse("Content-Type: text/plain; charset=\"iso-8859-1\"\n\ncaf\xE9\r\n");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->root().parts[0].content, "caf\xC3\xA9\n");
}

}  // namespace
}  // namespace brevora::mail::mime
