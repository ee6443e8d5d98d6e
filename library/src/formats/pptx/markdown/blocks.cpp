/*
 * Makes the blocks a slide is rendered from and adds those whose content lives in other parts. For
 * diagrams and charts, the ids gathered on the slide are resolved through its relationships, each
 * part is read and parsed, and the result goes to the end of slide.blocks. The order of the two
 * append calls is therefore the order of their output.
 */
#include "formats/pptx/markdown/blocks.h"

#include <utility>

#include "formats/pptx/chart.h"
#include "formats/pptx/diagram.h"
#include "codecs/unicode.h"

namespace brevora::pptx {

SlideBlock SlideBlock::image_block(std::optional<std::string> alt, std::optional<std::string> image) {
    SlideBlock b;
    b.kind = SlideBlockKind::Picture;
    // Blank alt text counts as none: " Logo " gives "[Image: Logo]", spaces alone give "[Image]".
    std::string_view a = alt ? unicode::trim(*alt) : std::string_view();
    b.text = a.empty() ? std::string("[Image]") : "[Image: " + std::string(a) + "]";
    b.image = std::move(image);
    return b;
}

SlideBlock SlideBlock::paragraph(std::string text) {
    SlideBlock b;
    b.text = std::move(text);
    return b;
}

SlideBlock SlideBlock::table(std::vector<std::vector<std::string>> rows, bool header) {
    SlideBlock b;
    b.kind = SlideBlockKind::Table;
    b.rows = std::move(rows);
    b.header = header;
    return b;
}

namespace {

// The bytes of each part that `resolve` finds among the slide's relationships for these ids, in
// order; a part that does not read is passed over.
template <typename Resolve, typename Take>
void read_related_parts(Package& pkg, std::string_view slide_part, const std::vector<std::string>& ids,
                        Resolve resolve, Take take) {
    // Saves reading the relationships of a slide that refers to nothing.
    if (ids.empty()) return;
    auto rels = read_rels_text(pkg, slide_part);
    if (!rels) return;
    for (const std::string& part : resolve(*rels, slide_part, ids)) {
        auto bytes = read_zip_entry(pkg, part);
        // The bytes live only for this round, so the callback must copy what it keeps.
        if (bytes) take(*bytes);
    }
}

}  // namespace

void append_diagram_blocks(Package& pkg, std::string_view slide_part, SlideMarkdownContent& slide) {
    read_related_parts(pkg, slide_part, slide.diagram_rel_ids, diagram::resolve_diagram_parts, [&](const auto& bytes) {
        for (std::string& text : diagram::parse_diagram_xml(bytes)) slide.blocks.push_back(SlideBlock::paragraph(std::move(text)));
    });
}

void append_chart_blocks(Package& pkg, std::string_view slide_part, SlideMarkdownContent& slide) {
    read_related_parts(pkg, slide_part, slide.chart_rel_ids, chart::resolve_chart_parts, [&](const auto& bytes) {
        chart::Rows rows = chart::parse_chart_xml(bytes);
        // Leaves before the "Chart" line, so a chart without values adds no lone caption.
        if (rows.empty()) return;
        slide.blocks.push_back(SlideBlock::paragraph("Chart"));
        // Marked as having a header because the first row holds "Category" and the series names.
        slide.blocks.push_back(SlideBlock::table(std::move(rows), true));
    });
}

}  // namespace brevora::pptx
