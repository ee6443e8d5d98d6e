/*
 * Checks that decode_html() settles on the right encoding for a page and returns its text as UTF-8
 * with LF line ends. Each row of one table pairs raw bytes with the expected text, and a single
 * loop runs them all. Rows with UTF-16 input are built by a small helper. The rows cover the
 * precedence of byte order marks, valid UTF-8 and meta declarations, and which declarations count.
 */
#include <gtest/gtest.h>

#include "codecs/encoding/html_charset.h"

namespace brevora::encoding {
namespace {

// Puts a zero high byte after each character, so "<p" becomes 3C 00 70 00. This is right for ASCII
// only, and no mark is added: a row that wants FF FE puts it in front itself.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

TEST(HtmlDecoding, Cases) {
    struct Case {
        const char* name;
        // A plain literal converts to std::string only up to its first NUL, so UTF-16 rows need
        // utf16le() rather than \0 escapes.
        std::string bytes;
        std::string text;
    };
    // The markup comes back as it was, declaration included; only non-ASCII bytes and line ends
    // change. B1 tells which declaration was used: it gives C4 85 under iso-8859-2 but C2 B1 under
    // windows-1252. Alone it is not valid UTF-8, so those rows can't pass as UTF-8 before a
    // declaration is consulted.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"utf-8 mark", "\xEF\xBB\xBF<p>caf\xC3\xA9</p>", "<p>caf\xC3\xA9</p>"},
        {"utf-16le mark wins over meta", "\xFF\xFE" + utf16le("<meta charset=windows-1252><p>a</p>"),
         "<meta charset=windows-1252><p>a</p>"},
        {"utf-16le without mark", utf16le("<p>hello</p>"), "<p>hello</p>"},
        {"valid utf-8 ignores its meta", "<meta charset=windows-1252><p>caf\xC3\xA9</p>", "<meta charset=windows-1252><p>caf\xC3\xA9</p>"},
        {"content attribute declares windows-1252",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><p>caf\xE9</p>",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><p>caf\xC3\xA9</p>"},
        {"quoted value, spaces around =", "<META CHARSET = 'ISO-8859-2'>\xB1", "<META CHARSET = 'ISO-8859-2'>\xC4\x85"},
        {"unknown label falls through to the next meta", "<meta charset=bogus><meta charset=\"windows-1252\">\xE9",
         "<meta charset=bogus><meta charset=\"windows-1252\">\xC3\xA9"},
        {"a readable utf-16 declaration means utf-8", "<meta charset=utf-16>a\xE9z", "<meta charset=utf-16>a\xEF\xBF\xBDz"},
        {"line ends normalised", "a\r\nb\rc", "a\nb\nc"},
        {"line ends normalised after meta decoding", "<meta charset=windows-1252>\xE9\r\n", "<meta charset=windows-1252>\xC3\xA9\n"},
        // Declarations are read tag by tag, as browsers read them.
        {"declaration after the first 1024 bytes", "<!--" + std::string(2000, 'x') + "--><meta charset=iso-8859-2>\xB1",
         "<!--" + std::string(2000, 'x') + "--><meta charset=iso-8859-2>\xC4\x85"},
        {"declaration in a comment ignored", "<!--<meta charset=iso-8859-2>--><meta charset=windows-1252>\xB1",
         "<!--<meta charset=iso-8859-2>--><meta charset=windows-1252>\xC2\xB1"},
        {"declaration in a quoted attribute ignored", "<p title=\"<meta charset=iso-8859-2>\"><meta charset=windows-1252>\xB1",
         "<p title=\"<meta charset=iso-8859-2>\"><meta charset=windows-1252>\xC2\xB1"},
        {"content charset needs http-equiv", "<meta content=\"text/html; charset=iso-8859-2\"><meta charset=windows-1252>\xB1",
         "<meta content=\"text/html; charset=iso-8859-2\"><meta charset=windows-1252>\xC2\xB1"},
        {"content charset after http-equiv", "<meta content='text/html; charset=iso-8859-2' http-equiv=Content-Type>\xB1",
         "<meta content='text/html; charset=iso-8859-2' http-equiv=Content-Type>\xC4\x85"},
        {"first of two declarations wins", "<meta charset=iso-8859-2><meta charset=windows-1252>\xB1",
         "<meta charset=iso-8859-2><meta charset=windows-1252>\xC4\x85"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_html(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace brevora::encoding
