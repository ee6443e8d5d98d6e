// Encoded words in unstructured text, and raw 8-bit header text.
#include <gtest/gtest.h>

#include <string>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Checks how decode_unstructured turns header text into UTF-8, first by table and then through
// parse and subject. A well-formed encoded word is decoded wherever it stands, even inside another
// word, and a malformed one stays as written. Blanks vanish only between two words that both
// decode. Raw 8-bit text is kept when it is valid UTF-8 and guessed otherwise.
struct WordCase {
    const char* what;
    std::string in;
    std::string out;
};

const WordCase WORDS[] = {
    {"plain", "hello", "hello"},
    {"B word", "=?UTF-8?B?w6k=?=", "\xC3\xA9"},
    {"Q word with underscore", "=?iso-8859-1?q?caf=E9_au_lait?=", "caf\xC3\xA9 au lait"},
    {"Q hex in lower case", "=?utf-8?Q?=c3=a9?=", "\xC3\xA9"},
    {"blanks between adjacent words dropped", "=?utf-8?q?a?= \t =?utf-8?q?b?=", "ab"},
    {"blanks before plain text kept", "=?utf-8?q?a?= b", "a b"},
    {"inside a word", "pre=?utf-8?q?X?=post", "preXpost"},
    {"character split across two B words", "=?utf-8?B?4oI=?= =?utf-8?B?rA==?=", "\xE2\x82\xAC"},
    {"character split across two Q words", "=?UTF-8?Q?=E2=82?= =?utf-8?Q?=AC?=", "\xE2\x82\xAC"},
    {"different charsets decoded apart", "=?utf-8?q?=C3=A9?= =?iso-8859-1?q?=E9?=", "\xC3\xA9\xC3\xA9"},
    {"language suffix", "=?utf-8*en?q?hi?=", "hi"},
    {"unknown charset: UTF-8 when valid", "=?x-nonsense?q?=C3=A9?=", "\xC3\xA9"},
    {"unknown charset: guess otherwise", "=?x-nonsense?q?caf=E9?=", "caf\xC3\xA9"},
    {"bad base64 stays literal", "=?utf-8?b?a!b?=", "=?utf-8?b?a!b?="},
    {"unterminated stays literal", "=?utf-8?q?abc", "=?utf-8?q?abc"},
    {"unknown encoding letter", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
    {"empty charset", "=??q?abc?=", "=??q?abc?="},
    {"blank inside the text", "=?utf-8?q?a b?=", "=?utf-8?q?a b?="},
    {"literal then a word", "=?broken =?utf-8?q?ok?=", "=?broken ok"},
    {"word after a malformed one keeps the gap", "=?utf-8?b?!?= =?utf-8?q?x?=", "=?utf-8?b?!?= x"},
    {"raw UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"raw latin-1", "Voil\xE0 le caf\xE9 tr\xE8s fran\xE7" "ais, d\xE9j\xE0 pr\xEAt",
     "Voil\xC3\xA0 le caf\xC3\xA9 tr\xC3\xA8s fran\xC3\xA7" "ais, d\xC3\xA9j\xC3\xA0 pr\xC3\xAAt"},
    {"empty word", "=?utf-8?q?" "?=", ""},
};

TEST(MimeEncodedWords, Table) {
    for (const auto& c : WORDS) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_unstructured(c.in), c.out);
    }
}

TEST(MimeEncodedWords, SubjectGoesThroughThem) {
    // The fold lies between two encoded words, so its line break and blank are both dropped. The
    // space before "aus" comes from the underscore in the second word.
    auto mail = parse("Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\n =?utf-8?q?_aus_Bern?=\n\n");
    ASSERT_TRUE(mail);
    EXPECT_EQ(subject(mail->root()), "Gr\xC3\xBC\xC3\x9F" "e aus Bern");
}

}  // namespace
}  // namespace brevora::mail::mime
