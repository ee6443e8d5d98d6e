/*
 * Renders paragraphs as Markdown, either alone or with references to the document's pictures set
 * among them. Both paths escape body and list text first, then hand one flat list to the shared
 * renderer. With pictures, the main story is merged with the placed ones by unit index; pictures
 * without a position come next, and the side paragraphs last.
 */
#include "formats/doc/to_markdown.h"

#include <algorithm>

#include "formats/doc/doc.h"
#include "formats/doc/images.h"
#include "modes/office97/markdown.h"
#include "codecs/unicode.h"
#include "text/markdown_escape.h"

namespace brevora::doc {

using modes::office97::DocParagraph;
using modes::office97::render_paragraphs_markdown;

void escape_body_text(DocParagraph& paragraph) {
    using Tag = modes::office97::ParagraphKind::Tag;
    // A table's text is already Markdown by now, so it must pass unchanged.
    if (!paragraph.kind.is(Tag::Normal) && !paragraph.kind.is(Tag::ListItem)) return;
    paragraph.text = text::md_escape::literal_block(unicode::trim(paragraph.text));
}

std::string render_markdown(std::vector<DocParagraph> paragraphs) {
    for (DocParagraph& p : paragraphs) escape_body_text(p);
    return render_paragraphs_markdown(std::move(paragraphs));
}

Result<MarkdownWithImages> to_markdown_with_images_bytes(ByteView bytes) {
    auto loaded = load_doc_paragraphs_indexed_bytes(bytes);
    if (!loaded) return std::move(loaded).error();
    auto [main, side] = std::move(loaded.value());
    // Escaped before the picture references join them: those are Markdown already.
    for (auto& unit : main) escape_body_text(unit.second);
    for (DocParagraph& p : side) escape_body_text(p);
    auto pictures = images::extract_doc_images_bytes(bytes);
    const std::vector<images::DocImage> none;
    // When the pictures can't be read, the text is still rendered, without references.
    const std::vector<images::DocImage>& found = pictures ? pictures->images : none;

    std::vector<const images::DocImage*> placed;
    for (const auto& image : found)
        if (image.position) placed.push_back(&image);
    // Stable, so pictures at the same position keep the order they were found in.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto* a, const auto* b) { return *a->position < *b->position; });
    std::vector<DocParagraph> paragraphs;
    paragraphs.reserve(main.size() + found.size() + side.size());
    size_t next = 0;
    for (auto& [unit, paragraph] : main) {
        // A picture follows the paragraph whose unit it shares: with paragraphs at units 0, 3 and
        // 7, pictures at 3 and 5 both land before 7.
        for (; next < placed.size() && *placed[next]->position < unit; ++next)
            paragraphs.push_back(DocParagraph::normal(odraw::picture_reference(placed[next]->name)));
        paragraphs.push_back(std::move(paragraph));
    }
    // What is left lies at or past the last paragraph's unit, or the main story is empty.
    for (; next < placed.size(); ++next)
        paragraphs.push_back(DocParagraph::normal(odraw::picture_reference(placed[next]->name)));
    for (const auto& image : found)
        if (!image.position) paragraphs.push_back(DocParagraph::normal(odraw::picture_reference(image.name)));
    for (auto& p : side) paragraphs.push_back(std::move(p));
    return MarkdownWithImages{render_paragraphs_markdown(std::move(paragraphs)), odraw::unique_images(found)};
}

}  // namespace brevora::doc
