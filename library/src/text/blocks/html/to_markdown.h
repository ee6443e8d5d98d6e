// The one HTML-to-Markdown renderer, shared by every reader that meets HTML (DOCX imported parts,
// EPUB chapters, e-mail and Outlook bodies): headings, paragraphs, fenced code, lists and pipe
// tables, blocks separated by one blank line. (The path and byte entry points html::to_markdown
// and html::to_markdown_from_bytes are in html.h.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/output_budget.h"
#include "text/blocks/html/blocks.h"

namespace brevora::text::html {

// How the page's literal text is written: escaped wherever a Markdown reader would take it for
// markup (a "<b>" the page wrote as "&lt;b&gt;", a line that starts "- "), or as it stands, for a
// caller that keeps the rendering as text and never reads it as Markdown again.
enum class Literal { Escaped, AsWritten };

// Markdown of decoded HTML text (see encoding::decode_html for bytes); text without blocks gives
// an empty string. With `counted`, the blocks and then the Markdown are charged to it as they are
// made: once it refuses, what is given back is empty and `counted` reads as spent past its limit.
std::string html_to_markdown_str(std::string_view html, Literal literal = Literal::Escaped,
                                 OutputBudget* counted = nullptr);

// The same for decoded HTML text the caller hands over: its comments and raw-text contents are
// taken out in its own buffer instead of in copies of it.
std::string owned_html_to_markdown(std::string html, Literal literal = Literal::Escaped, OutputBudget* counted = nullptr);

// Markdown of already scanned blocks, charged to `counted` as above.
std::string blocks_to_markdown(const std::vector<text::html::HtmlBlock>& blocks, Literal literal = Literal::Escaped,
                               OutputBudget* counted = nullptr);

}  // namespace brevora::text::html
