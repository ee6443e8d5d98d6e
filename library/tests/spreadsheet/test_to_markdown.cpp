// Escaping of cell text in Markdown tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "formats/spreadsheet/to_markdown.h"

namespace brevora::spreadsheet::to_markdown {
namespace {

// Byte by byte: "|" as "\|", CR and LF each as one space.
std::string escaped_byte_by_byte(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\r' || c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

// Every special byte and its near neighbours, alone and in runs, at every offset of texts around
// the eight-byte steps the escaping reads in, with ASCII and high-bit filler.
TEST(XlsxMarkdownEscape, EveryOffsetAndLength) {
    const char specials[] = {'|', '\r', '\n', '{', '}', '\t', '\v', '\f', '\x0e', '\xfc', '\x8a'};
    const std::string fillers[] = {"a", "\xc3\xa9", "\xff", std::string(1, '\0')};
    for (const std::string& filler : fillers) {
        for (size_t length = 0; length <= 25; ++length) {
            std::string base;
            while (base.size() < length) base += filler;
            base.resize(length);
            EXPECT_EQ(escape_md_cell(base), escaped_byte_by_byte(base)) << length;
            for (size_t at = 0; at < length; ++at) {
                for (char special : specials) {
                    std::string text = base;
                    text[at] = special;
                    EXPECT_EQ(escape_md_cell(text), escaped_byte_by_byte(text)) << length << " " << at;
                    std::fill(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), special);
                    EXPECT_EQ(escape_md_cell(text), escaped_byte_by_byte(text)) << length << " " << at;
                }
            }
        }
    }
    EXPECT_EQ(escape_md_cell("a|b\r\nc||"), "a\\|b  c\\|\\|");
}

}  // namespace
}  // namespace brevora::spreadsheet::to_markdown
