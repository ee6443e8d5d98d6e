/*
 * Finds the pictures each slide shows by joining two scans: the relationship text maps ids to
 * parts, and the slide XML gives the ids in document order with their alt texts.
 * collect_all_slide_images runs both, looks up each id and has the PictureStore name the part;
 * picture_chunks then makes a chunk of each occurrence. A picture shown twice thus gives two
 * records but one stored image.
 */
#include "formats/pptx/slide_images.h"

#include "codecs/encoding/entities.h"
#include "base/file_io.h"
#include "formats/pptx/slide_model.h"
#include "codecs/encoding/encoding.h"
#include "codecs/opc/alternate_content.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"

namespace brevora::pptx {

namespace {

using xml::EventKind;
using xml::local_name;

// Names a tool gives pictures by default; they say nothing about the picture.
bool generic_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    // The trailing space keeps real words apart: "Picture 3" is generic, "Picturesque valley" is
    // not. The last prefix has no such space, so it also matches when nothing follows it.
    for (std::string_view prefix : {"picture ", "image ", "graphic ", "content placeholder"})
        if (lower.starts_with(prefix)) return true;
    return false;
}

// The alt text of a picture's non-visual properties: its description, else a name that is not
// generic. Values are decoded like every other attribute the reader shows.
std::optional<std::string> alt_text_of(const xml::Attributes& attributes) {
    std::optional<std::string> name, descr;
    for (const xml::Attribute& a : attributes) {
        if (!a.ok()) continue;
        std::string_view local = local_name(a.name);
        if (local != "name" && local != "descr") continue;
        std::string value(unicode::trim(encoding::decode_attr_value(a.value)));
        // A blank value is not stored, so an empty descr still lets the name serve as alt text.
        if (!value.empty()) (local == "name" ? name : descr) = std::move(value);
    }
    if (descr) return descr;
    if (name && !generic_name(*name)) return name;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> blip_embed_rid(const xml::Attributes& attributes) {
    auto raw = xml::attribute_value(attributes, "embed");
    if (!raw) return std::nullopt;
    std::string value(unicode::trim(encoding::decode_utf8_lossy(*raw)));
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::string> extract_attr(std::string_view entry, std::string_view name) {
    auto value = decoded_attribute(entry, name);
    if (!value) return std::nullopt;
    std::string_view t = unicode::trim(*value);
    // A blank attribute counts as missing, which lets parse_slide_image_rids drop the entry with
    // one test.
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::unordered_map<std::string, std::string> parse_slide_image_rids(Package& pkg, std::string_view slide_part) {
    std::unordered_map<std::string, std::string> out;
    if (slide_part.find('/') == std::string_view::npos) return out;
    auto rels = read_rels_text(pkg, slide_part);
    if (!rels) return out;
    const std::string_view dir = part_directory(slide_part);
    for (std::string_view entry : relationship_pieces(*rels)) {
        if (entry.find("/image") == std::string_view::npos) continue;
        auto id = extract_attr(entry, "Id");
        auto target = extract_attr(entry, "Target");
        // Targets are relative to the slide's directory: from ppt/slides, "../media/image1.png"
        // means ppt/media/image1.png. When an id occurs twice, the later entry replaces the
        // earlier one.
        if (id && target) out.insert_or_assign(std::move(*id), resolve_relative_path(dir, *target));
    }
    return out;
}

PictureRefs extract_slide_pic_rids(ByteView slide_xml) {
    PictureRefs out;
    // These flags tell whose blip is being read. A blip outside both elements, such as a shape's
    // picture fill, is ignored.
    bool in_picture = false, in_background = false;
    std::optional<std::string> picture_rid, background_rid, alt;
    opc::AlternateContent alts;
    xml::Reader reader(slide_xml);
    xml::Event ev;
    while (reader.next(ev) && ev.kind != EventKind::Eof) {
        // Comes before everything else, so that events in a branch not chosen cannot change the
        // picture state.
        if (alts.skipping(ev, reader.depth())) continue;
        const std::string_view name = local_name(ev.name);
        if (ev.kind == EventKind::Start) {
            if (alts.start(name, reader.depth(), out.size())) continue;
            if (name == "pic") {
                in_picture = true;
                picture_rid.reset();
                alt.reset();
            } else if (name == "bg") {
                in_background = true;
                background_rid.reset();
            }
        }
        if (ev.kind == EventKind::Start || ev.kind == EventKind::Empty) {
            if (name == "blip") {
                auto rid = blip_embed_rid(ev.attributes());
                // A later blip with an id replaces an earlier one, while a blip without an id
                // leaves the earlier one in place.
                if (rid && in_picture) picture_rid = std::move(rid);
                else if (rid && in_background) background_rid = std::move(rid);
            } else if (name == "cNvPr" && in_picture && !alt) {
                // A cNvPr that yields no text leaves alt unset, so a later one inside the same
                // picture may still supply it.
                alt = alt_text_of(ev.attributes());
            }
        } else if (ev.kind == EventKind::End) {
            if (alts.end(name, reader.depth(), out.size())) continue;
            if (name == "bg") {
                // Unlike a picture element, a background is listed only when it has an id, so a
                // plain color fill adds nothing. It has no alt text.
                if (in_background && background_rid) out.emplace_back(std::move(background_rid), std::nullopt);
                in_background = false;
                background_rid.reset();
            } else if (name == "pic") {
                // Listed even without an id, which keeps one entry per picture element;
                // collect_all_slide_images passes over those without one.
                if (in_picture) out.emplace_back(std::move(picture_rid), std::move(alt));
                in_picture = false;
                picture_rid.reset();
                alt.reset();
            }
        }
    }
    return out;
}

std::vector<SlideImageInfo> collect_all_slide_images(Package& pkg, const SlideList& slides, PictureStore& pictures) {
    std::vector<SlideImageInfo> out;
    for (const SlideName& slide : slides) {
        const auto rids = parse_slide_image_rids(pkg, slide.part);
        // Without image relationships no id could be resolved, so reading and parsing the slide is
        // spared.
        if (rids.empty()) continue;
        auto bytes = read_zip_entry(pkg, slide.part);
        if (!bytes) continue;
        for (auto& [rid, alt] : extract_slide_pic_rids(*bytes)) {
            if (!rid) continue;
            auto part = rids.find(*rid);
            if (part == rids.end()) continue;
            // The name comes from the picture's content, so occurrences are still recorded for a
            // picture already in the store; only the stored list is free of repeats.
            auto name = pictures.name_of(part->second);
            if (!name) continue;
            out.push_back(SlideImageInfo{std::move(*name), std::move(alt), slide.number});
        }
    }
    return out;
}

// total_slides is the size of the whole deck, including slides without pictures, and is the same
// in every chunk.
ChunkList picture_chunks(const std::vector<SlideImageInfo>& infos, uint64_t total_slides) {
    ChunkList out;
    out.reserve(infos.size());
    for (const SlideImageInfo& info : infos) {
        Meta meta = std::move(Meta::object(4)
                                  .add(MetaKey::slide_number, info.slide_number)
                                  .add(MetaKey::image_name, info.image_name)
                                  .add(MetaKey::alt_text, info.alt_text)
                                  .add(MetaKey::document_metadata, pptx_document_metadata(total_slides)));
        // The name serves as both content and metadata, so it is copied from info, not moved.
        out.push_back(Chunk{info.image_name, "image", std::move(meta)});
    }
    return out;
}

}  // namespace brevora::pptx
