// The three dialects of the section mode side by side. Each says what it reads from its blocks
// and states, as a constant or a one-line rule, where it departs from the plain-text scheme:
//
//                         plain text        Markdown                 HTML
//   section before the    "Preamble"        no heading (null)        "Preamble"
//     first heading
//   heading char_count    yes               yes                      no
//   growth test           every part        paragraphs only          every part
//   over-long segment     kept whole        kept whole (spanned)     cut at sentences
//   part text             block text        inline syntax stripped   block text
//   result record         ChunkRecordInput  SpannedRecord            ChunkRecordInput
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/html/blocks.h"
#include "text/blocks/markdown/block.h"
#include "text/blocks/markdown/spanned_record.h"
#include "text/blocks/txt/txt_blocks.h"
#include "modes/section.h"
#include "modes/text_dialect.h"

namespace brevora::modes::section {

struct TxtDialect : TxtBlocks {
    static constexpr std::optional<std::string_view> preamble = "Preamble";
    static constexpr bool heading_char_count = true;
    static bool growth_tested(std::string_view) { return true; }
    static std::vector<Piece> pieces(std::vector<SectionPart> parts, std::string joined);

    static SectionItem read(Block& block);
};

struct MdDialect : MdBlocks {
    static constexpr std::optional<std::string_view> preamble = std::nullopt;
    static constexpr bool heading_char_count = true;
    // Lists, code blocks and tables join without the test, so a section may pass the limit.
    static bool growth_tested(std::string_view type_name) { return type_name == "paragraph"; }
    // text::markdown::split_at_paragraph_boundary_spanned: the plain-text packing, with block spans.
    static std::vector<Piece> pieces(std::vector<SectionPart> parts, std::string joined);

    // Paragraphs and lists with their inline syntax stripped (skipped when nothing is left), code
    // blocks and tables as written.
    static SectionItem read(Block& block);
};

struct HtmlDialect : HtmlBlocks {
    static constexpr std::optional<std::string_view> preamble = "Preamble";
    static constexpr bool heading_char_count = false;
    static bool growth_tested(std::string_view) { return true; }
    // A segment longer than the limit is cut with split_at_sentences.
    static std::vector<Piece> pieces(std::vector<SectionPart> parts, std::string joined);

    static SectionItem read(Block& block);
};

}  // namespace brevora::modes::section
