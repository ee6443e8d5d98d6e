#include "formats/pptx/slide_model.h"

#include "modes/meta_object.h"
#include "codecs/unicode.h"

namespace brevora::pptx {

std::string SlideContent::all_text() const {
    std::string out;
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

Json pptx_document_metadata(uint64_t total_slides) {
    return std::move(modes::MetaObject(2).add("source_type", "pptx").add("total_slides", total_slides)).take();
}

Json pptx_metadata(uint64_t slide_number, std::optional<std::string> title, std::optional<std::string> section_heading,
                   uint64_t total_slides) {
    return std::move(modes::MetaObject(5)
                         .add("slide_number", slide_number)
                         .add("slide_range", Json::array({slide_number, slide_number}))
                         .add("slide_title", title ? Json(std::move(*title)) : Json(nullptr))
                         .add("section_heading", section_heading ? Json(std::move(*section_heading)) : Json(nullptr))
                         .add("document_metadata", pptx_document_metadata(total_slides)))
        .take();
}

}  // namespace brevora::pptx
