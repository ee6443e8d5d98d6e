/*
 * Builds the records of a document in which pictures get records of their own. Other elements go
 * to the shared builder, while a picture the package can name yields an Image record and then
 * joins the builder's shorts.
 */
#include "formats/docx/structural_build_images.h"

#include "modes/meta_object.h"

namespace brevora::docx {

namespace {

// The description inside a picture-only element's "[Image: {}]" content, else "".
std::string alt_from_content(const std::string& content) {
    constexpr std::string_view open = "[Image: ";
    // The size test keeps the length below from wrapping: "[Image: ]" has 9 bytes, so 9 - 8 - 1
    // gives an empty description.
    if (content.size() > open.size() && content.compare(0, open.size(), open) == 0 && content.back() == ']')
        return content.substr(open.size(), content.size() - open.size() - 1);
    return {};
}

}  // namespace

StructuralRecords build_chunks_from_elements_with_images(std::vector<DocumentElement> elements,
                                                         const Json& document_metadata, const NotesMap& footnotes,
                                                         const NotesMap& endnotes, PicturePackage& pictures) {
    StructuralBuilder b(document_metadata, footnotes, endnotes);
    for (size_t i = 0; i < elements.size();) {
        if (elements[i].kind != ElementKind::Image) {
            // The builder returns the index to go on from, so the loop has no step of its own.
            i = b.visit(elements, i);
            continue;
        }
        DocumentElement& e = elements[i];
        if (!b.section_open()) b.flush_outside_shorts();
        if (std::optional<std::string> name = pictures.picture_name(e.image_rel_id)) {
            Json meta = std::move(modes::MetaObject(2).add("image_name", *name).add("alt_text", alt_from_content(e.content))).take();
            b.records().push_back({*name, std::move(meta), ElementKind::Image});
        }
        // The element is moved away here, so its relationship id and content have to be read
        // first.
        b.add_as_short(std::move(e));
        ++i;
    }
    return b.finish();
}

}  // namespace brevora::docx
