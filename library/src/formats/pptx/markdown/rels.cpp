/*
 * Gathers what the Markdown renderings need from the parts around a slide. The title reader walks
 * the XML of the document properties, the notes reader follows the slide's relationship to its
 * notes page and runs that page through parse_slide_for_markdown, and the relationship reader
 * sorts links and pictures into two maps. The functions share no state, and a part that cannot be
 * read gives an empty result rather than an error.
 */
#include "formats/pptx/markdown/rels.h"

#include <utility>

#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "base/file_io.h"
#include "codecs/image_naming.h"
#include "codecs/encoding/encoding.h"
#include "codecs/opc/rels.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"

namespace brevora::pptx::md_rels {

namespace {

using xml::EventKind;
using xml::local_name;

// A blank piece leaves the title as it was, so of several title elements the last one with text
// wins.
void keep_title(std::string& piece, std::optional<std::string>& title) {
    std::string_view t = unicode::trim(piece);
    if (!t.empty()) title = std::string(t);
    piece.clear();
}

}  // namespace

std::optional<std::string> extract_presentation_title(Package& pkg) {
    auto text = pkg.archive.read_text("docProps/core.xml", limits::PPTX_PART_MAX_BYTES);
    if (!text) return std::nullopt;
    std::optional<std::string> title;
    std::string piece;
    bool in_title = false;
    xml::Reader reader(*text);
    xml::Event ev;
    while (reader.next(ev) && ev.kind != EventKind::Eof) {
        switch (ev.kind) {
            case EventKind::Start:
                if (local_name(ev.name) == "title") {
                    in_title = true;
                    piece.clear();
                }
                break;
            case EventKind::End:
                if (local_name(ev.name) == "title" && in_title) {
                    keep_title(piece, title);
                    in_title = false;
                }
                break;
            case EventKind::Text:
                if (in_title) piece.append(ev.content);
                break;
            case EventKind::CData:
                if (in_title) piece.append(encoding::decode_utf8_lossy(ev.content));
                break;
            case EventKind::Reference:
                if (in_title) piece.append(encoding::resolve_entity(ev.name));
                break;
            default: break;
        }
    }
    // A title cut short by the end of the part or an XML error keeps what it had.
    if (in_title) keep_title(piece, title);
    return title;
}

std::optional<std::string> extract_notes_text(Package& pkg, std::string_view slide_part) {
    if (slide_part.find('/') == std::string_view::npos) return std::nullopt;
    auto rels = read_rels_text(pkg, slide_part);
    if (!rels) return std::nullopt;
    std::optional<std::string> target;
    for (std::string_view piece : relationship_pieces(*rels)) {
        if (piece.find("notesSlide") == std::string_view::npos ||
            piece.find("notesSlideLayout") != std::string_view::npos)
            continue;
        target = decoded_attribute(piece, "Target");
        break;
    }
    if (!target) return std::nullopt;
    auto bytes = read_zip_entry(pkg, resolve_relative_path(part_directory(slide_part), *target));
    if (!bytes) return std::nullopt;
    // With an empty link map no relationship id is found, so linked text in the notes comes out
    // without its address; bold and italic marks stay.
    auto notes = parse_slide_for_markdown(*bytes, HyperlinkMap{}, xml_walk::PartKind::NotesPage);
    if (!notes) return std::nullopt;
    std::string out;
    for (const SlideBlock& b : notes->blocks) {
        // Tables and pictures are left out here. So is the first title shape with text, because
        // the parser puts that in `title` and not in `blocks`.
        if (b.kind != SlideBlockKind::Paragraph && b.kind != SlideBlockKind::ListItem) continue;
        if (unicode::is_blank(b.text)) continue;
        if (!out.empty()) out.push_back('\n');
        out.append(b.text);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

SlideRels parse_slide_rels_with_images(Package& pkg, std::string_view slide_part) {
    SlideRels out;
    if (slide_part.find('/') == std::string_view::npos) return out;
    auto rels = read_rels_text(pkg, slide_part);
    if (!rels) return out;
    const std::string_view dir = part_directory(slide_part);
    opc::for_each_relationship(*rels, [&](opc::Relationship& r) {
        // An entry lacking its id, target or type is passed over and the read goes on. The checks
        // must come first, since the branches below dereference all three.
        if (!r.id || r.id->empty() || !r.target || r.target->empty() || !r.type) return;
        const bool external = r.target_mode == "External";
        // A hyperlink leads out of the package and keeps its target as written; a picture's target
        // becomes a package path, so that the part can be looked up.
        if (external && r.type->find("hyperlink") != std::string::npos)
            out.hyperlinks.insert_or_assign(std::move(*r.id), std::move(*r.target));
        else if (r.type->ends_with("/image"))
            out.pictures.insert_or_assign(std::move(*r.id), resolve_relative_path(dir, *r.target));
    }, opc::RepeatedAttribute::First);
    return out;
}

std::optional<std::string> image_hash_name(ByteView bytes, std::string_view path) {
    // Lower-casing the path lets "photo.PNG" be named like "photo.png".
    return image_naming::name_for_path(bytes, ascii_lower(path));
}

}  // namespace brevora::pptx::md_rels
