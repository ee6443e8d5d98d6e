// The block scanner: decoded, comment-free HTML text cut into a flat list of headings, paragraphs,
// code, tables and lists. It never fails; any text gives some list, possibly empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_budget.h"

namespace brevora::text::html {

enum class HtmlBlockKind : uint8_t { Heading = 0, Paragraph = 1, Code = 2, Table = 3, List = 4 };

struct HtmlBlock {
    std::string text;  // never empty; lines separated by "\n" (table rows: cells joined by " | ")
    bool ordered = false;  // made from an ol element
    HtmlBlockKind kind = HtmlBlockKind::Paragraph;
    uint8_t level = 0;  // 1 to 6 for h1 to h6, else 0
    // A list's number for its first line: 1, or where the piece of a long list cut in pieces
    // starts, so that an ordered list counts on across its pieces.
    size_t first_number = 1;
    bool operator==(const HtmlBlock&) const = default;
};

// br, hr, dl, li, tr, td, th, div, main, form, body, header, footer, figure, dialog, center,
// section, article, details, caption, fieldset.
bool breaks_line_when_loose(std::string_view name);

// True when the trimmed text holds only "*", "-", ".", "=", "_" and "|" (empty counts as noise).
bool is_noise_text(std::string_view text);

// The blocks of a text that has gone through remove_comments. The content of script, style and
// template elements never gives text, wherever they stand. Headings and paragraphs longer than
// 1200 characters are cut into pieces, lists longer than that only between items; code and tables
// stay whole.
// With `counted`, each block is charged to it as it is made (a record and its text), and once it is
// spent the scan stops and gives no blocks: the caller, which sees `counted` exceeded, fails with its
// error. A reader of HTML inflated from a package hands its call's budget, so a chapter of millions
// of tiny paragraphs stops early instead of holding them all.
std::vector<HtmlBlock> parse_html_blocks(std::string_view text, OutputBudget* counted = nullptr);
// The same for a text the caller hands over: its raw-text elements are emptied in its own buffer
// instead of a copy of the page.
std::vector<HtmlBlock> parse_owned_html_blocks(std::string text, OutputBudget* counted = nullptr);

}  // namespace brevora::text::html
