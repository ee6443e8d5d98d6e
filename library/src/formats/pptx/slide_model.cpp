/*
 * Builds the one text of a slide that gets chunked, and the metadata that ties a chunk to its
 * slide and deck. The text is put together anew on each call, so later changes to the slide's
 * lines or notes show up in the next one.
 */
#include "formats/pptx/slide_model.h"

#include "modes/meta_object.h"
#include "codecs/unicode.h"

namespace brevora::pptx {

std::string SlideContent::all_text() const {
    std::string out;
    // Tracks whether a piece was added, so that the newline goes between pieces and not before the
    // first.
    bool any = false;
    auto add = [&](std::string_view prefix, std::string_view part) {
        if (any) out.push_back('\n');
        out.append(prefix);
        out.append(part);
        any = true;
    };
    if (title) add("", *title);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view t = unicode::trim(lines[i]);
        if (t.empty()) continue;
        // The index counts blank entries too, so skipping them does not shift the mark: with
        // first_table_line 2 and lines[0] blank, lines[2] still gets it.
        add(first_table_line && *first_table_line == i ? "Table: " : "", t);
    }
    if (notes) {
        std::string_view n = unicode::trim(*notes);
        if (!n.empty()) {
            out.append("\n\n[Notes]\n");
            out.append(n);
        }
    }
    return out;
}

MetaValue pptx_document_metadata(uint64_t total_slides) {
    return MetaValue(MetaTree(std::move(modes::MetaObject(2).add("source_type", "pptx").add("total_slides", total_slides)).take()));
}

Meta pptx_metadata(uint64_t slide_number, std::optional<std::string> title, std::optional<std::string> section_heading,
                   uint64_t total_slides) {
    return std::move(Meta::object(5)
                         .add(MetaKey::slide_number, slide_number)
                         .add(MetaKey::slide_range, MetaPair{slide_number, slide_number})
                         .add(MetaKey::slide_title, std::move(title))
                         .add(MetaKey::section_heading, std::move(section_heading))
                         .add(MetaKey::document_metadata, pptx_document_metadata(total_slides)));
}

}  // namespace brevora::pptx
