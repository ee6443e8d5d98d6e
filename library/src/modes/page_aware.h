// The page-aware mode of the three text dialects: estimated pages of at most paragraphs_per_page
// blocks, every heading a record of its own that ends the page under way. A page opened by a
// heading is a "heading_boundary" page, one opened after a full page or before any heading
// "estimated".
//
// One engine; the dialects differ only in the rules below, side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/core_limits.h"
#include "text/blocks/markdown/spanned_record.h"
#include "modes/source.h"
#include "base/result.h"

namespace brevora::modes {

struct PageRules {
    TextFormat dialect;
    // The text a non-heading block puts on a page. A block whose text comes out empty is skipped
    // altogether: it is not counted and opens no page.
    BodyText block_text;
    // Pages longer than this many bytes are cut at blank lines into several records with the
    // page's metadata; none: a page's content is never cut.
    std::optional<size_t> piece_limit;
    // "section_level" also on page records (always on headings).
    bool section_level_on_pages;
};

// The dialects side by side.
//                                          dialect            block_text                  piece_limit                   section_level_on_pages
inline constexpr PageRules TXT_PAGE_RULES  {TextFormat::Txt,  BodyText::Raw,              std::nullopt,                 false};
inline constexpr PageRules MD_PAGE_RULES   {TextFormat::Md,   BodyText::MarkdownStripped, limits::PAGE_PIECE_MAX_BYTES, true};
inline constexpr PageRules HTML_PAGE_RULES {TextFormat::Html, BodyText::Raw,              std::nullopt,                 false};

// Heading and page records in document order, each with the span of its blocks. paragraphs_per_page
// is greater than 0, as the call's entry point checked it (modes/arg_rules.h). A page holds at most
// paragraphs_per_page blocks and never more than the document has, whatever the number given.
Result<text::markdown::SpannedRecordList> build_page_records(ByteView data, uint64_t paragraphs_per_page, const PageRules& rules);

// The same over blocks already read (as read_blocks gives them for rules.dialect).
Result<text::markdown::SpannedRecordList> build_page_records_from_blocks(std::vector<SourceBlock> blocks,
                                                             uint64_t paragraphs_per_page, const PageRules& rules);

}  // namespace brevora::modes
