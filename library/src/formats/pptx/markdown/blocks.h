// The Markdown model of one slide: its title, its blocks (paragraphs, list items, tables,
// pictures) and the ids of its charts and diagrams; and the chart and diagram blocks appended to
// it after the slide is parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pptx/archive.h"

namespace brevora::pptx {

enum class SlideBlockKind : uint8_t { Paragraph = 0, ListItem = 1, Table = 2, Picture = 3 };

struct SlideBlock {
    std::string text;                            // empty for a Table
    std::vector<std::vector<std::string>> rows;  // Table only
    std::optional<std::string> image;            // Picture: the relationship id of its picture
    bool ordered = false;                        // ListItem: numbered rather than bulleted
    bool header = false;                         // Table: the first row is a header row
    SlideBlockKind kind = SlideBlockKind::Paragraph;
    uint8_t level = 0;                           // ListItem: 0 is the outermost level

    // A Picture block: "[Image: {alt trimmed}]", or "[Image]" without a usable alt text.
    static SlideBlock image_block(std::optional<std::string> alt, std::optional<std::string> image);
    static SlideBlock paragraph(std::string text);
    static SlideBlock table(std::vector<std::vector<std::string>> rows, bool header);
};

struct SlideMarkdownContent {
    std::vector<SlideBlock> blocks;
    std::vector<std::string> diagram_rel_ids;  // document order, repeats kept
    std::vector<std::string> chart_rel_ids;    // document order, repeats kept
    std::optional<std::string> title;
    std::optional<std::string> notes;  // set by the presentation renderer, never by the parser
};

// One Paragraph block per paragraph text of the slide's diagram data parts; an unreadable part
// adds nothing.
void append_diagram_blocks(Package& pkg, std::string_view slide_part, SlideMarkdownContent& slide);

// For each of the slide's chart parts with rows: a Paragraph "Chart", then a Table whose first row
// is the header. A chart that cannot be found, read or has no rows adds nothing.
void append_chart_blocks(Package& pkg, std::string_view slide_part, SlideMarkdownContent& slide);

}  // namespace brevora::pptx
