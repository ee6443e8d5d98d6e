/*
 * Maps a paragraph's kind to the fixed text that names its record's type, leaving a heading's
 * level out of it.
 */
#include "modes/office97/paragraph.h"

namespace brevora::modes::office97 {

std::string_view kind_name(ParagraphKind kind) {
    switch (kind.tag) {
        case ParagraphKind::Tag::Heading: return "heading";
        case ParagraphKind::Tag::Normal: return "normal";
        case ParagraphKind::Tag::Table: return "table";
        case ParagraphKind::Tag::ListItem: return "list_item";
        case ParagraphKind::Tag::PageBreak: return "page_break";
    }
    // Reached only by a tag value outside the enumerators.
    return "normal";
}

}  // namespace brevora::modes::office97
