// Page Markdown: headings, paragraphs with bold, italic and links, list items, pipe tables, fenced
// code and picture references; and the author-block mending of a whole document's Markdown.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/pdf/layout/blocks.h"

namespace brevora::pdf {

struct Item {
    std::variant<Block, std::string> value;  // a block, or a picture name
};

namespace markdown {
std::string page(const std::vector<Item>& items);
std::string emphasised(const std::vector<Span>& spans);
std::string wrap(std::string_view text, std::string_view marker);
std::string table(const std::vector<std::vector<std::string>>& rows);
}  // namespace markdown

namespace author_block {
// Small pipe tables listing contacts in columns become one line per column.
std::string normalize(std::string text);
}

}  // namespace brevora::pdf
