/*
 * Runs the same walk as the plain builder but handles picture elements itself. A picture that
 * resolves gives its own record at once, and the element's text joins the surrounding text either
 * way.
 */
#include "formats/docx/structural/build_images.h"

namespace brevora::docx {

Result<RecordList> build_chunks_from_elements_with_images(std::vector<DocumentElement> elements,
                                                          const Json& document_metadata, const NotesMap& footnotes,
                                                          const NotesMap& endnotes, PicturePackage& pictures,
                                                          OutputBudget& output) {
    StructuralBuilder b(document_metadata, footnotes, endnotes, output);
    for (size_t i = 0; i < elements.size() && !b.over_budget();) {
        if (elements[i].kind != RecordKind::Image) {
            i = b.visit(elements, i);
            continue;
        }
        DocumentElement& e = elements[i];
        // Keeps earlier shorts ahead of the picture record. In an open section the picture record
        // instead precedes the section's record, which is flushed later.
        if (!b.section_open()) b.flush_outside_shorts();
        if (std::optional<std::string> name = pictures.picture_name(e.image_rel_id)) {
            PictureRecord r = picture_record(*name, alt_from_marker_text(e.content));
            b.records().push_back({std::move(r.content), std::move(r.metadata), RecordKind::Image});
        }
        // Moved last, since the lookup and the alt text above read it.
        b.add_as_short(std::move(e));
        ++i;
    }
    return b.finish();
}

}  // namespace brevora::docx
