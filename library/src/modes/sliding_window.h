// The "sliding_window" mode of the three text dialects: the document's blocks as units, windows
// of window_size consecutive units, each next window window_size - overlap units after the one
// before; the last window is the first that reaches the last unit. Headings are units like any
// other and no boundary; a window takes its heading data from its first unit.
//
// One engine; the dialects differ only in the rules below, side by side.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "modes/source.h"
#include "base/result.h"

namespace brevora::modes {

struct WindowRules {
    TextFormat dialect;
    // The unit a non-heading block gives; none when its text comes out empty.
    BodyText unit_text;
    // A heading's unit is its title trimmed. When false, a heading with an empty title gives no
    // unit (the stack changes all the same).
    bool empty_heading_is_unit;
    // The key of the number of units in the window.
    MetaKey count_key;
};

// The dialects side by side.
//                                              dialect            unit_text                   empty_heading_is_unit  count_key
inline constexpr WindowRules TXT_WINDOW_RULES  {TextFormat::Txt,  BodyText::Trimmed,          false,                 MetaKey::paragraph_count};
inline constexpr WindowRules MD_WINDOW_RULES   {TextFormat::Md,   BodyText::MarkdownStripped, true,                  MetaKey::block_count};
inline constexpr WindowRules HTML_WINDOW_RULES {TextFormat::Html, BodyText::Trimmed,          false,                 MetaKey::paragraph_count};

// One "sliding_window" record per window, in order, each spanning the blocks of its first and last
// unit. window_size is greater than 0 and overlap less than it, as the call's entry point checked
// them (modes/arg_rules.h). Any sizes up to 2^64 - 1 are safe: no step overflows, and the number of
// windows never exceeds the number of units. Windows past the output budget (scaled by the units'
// text) fail the call with its Parse error before they are joined.
Result<text::markdown::SpannedRecordList> build_window_records(ByteView data, uint64_t window_size, uint64_t overlap,
                                                   const WindowRules& rules);

// The same over blocks already read (as read_blocks gives them for rules.dialect).
Result<text::markdown::SpannedRecordList> build_window_records_from_blocks(std::vector<SourceBlock> blocks, uint64_t window_size,
                                                               uint64_t overlap, const WindowRules& rules);

}  // namespace brevora::modes
