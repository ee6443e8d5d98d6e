/*
 * Follows relationship ids to picture bytes and turns pictures into text markers, names and
 * chunks. A PicturePackage opens the archive, reads the image relationships once, then resolves
 * ids on demand, caching a name for each path and collecting the bytes as it goes. The pictures it
 * holds are therefore those asked for so far, and its owner must resolve the references before
 * taking them. The remaining functions write and read back the "[Image: ...]" marker and build
 * picture records.
 */
#include "formats/docx/images_rels.h"

#include "base/ascii.h"
#include "base/core_limits.h"
#include "formats/docx/side_parts.h"
#include "codecs/opc/content_types.h"
#include "codecs/opc/rels.h"
#include "formats/docx/xml_text.h"
#include "codecs/image_naming.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"

namespace brevora::docx {

namespace {

using opc::Relationship;

// Every Relationship element up to the per-part cap (a repeated attribute: the last one counts).
template <typename F>
void for_each_relationship(std::string_view text, F&& visit) {
    opc::for_each_relationship(text, visit, opc::RepeatedAttribute::Last, limits::DOCX_MAX_RELATIONSHIPS);
}

// A relationship without a target mode counts as internal.
bool is_external(const Relationship& r) { return r.target_mode && ascii_lower(*r.target_mode) == "external"; }

// Any read failure, such as a missing or oversized part, becomes nullopt, and the callers carry on
// without relationships.
std::optional<std::string> read_small_text(zip::Archive& archive, std::string_view name) {
    auto r = archive.read_text(name, limits::DOCX_SIDE_PART_MAX_BYTES);
    if (!r) return std::nullopt;
    return std::move(r).value();
}

}  // namespace

std::optional<std::string> resolve_main_part(zip::Archive& archive) { return opc::office_document_part(archive); }

RelationshipMap parse_rels_targets(zip::Archive& archive, std::string_view path) {
    RelationshipMap map;
    std::optional<std::string> text = read_small_text(archive, path);
    if (!text) return map;
    for_each_relationship(*text, [&](const Relationship& r) {
        // External targets lie outside the package, so there is no part to read for them.
        if (is_external(r) || !r.id || !r.target || r.id->empty() || r.target->empty()) return;
        // A repeated id overwrites the earlier entry, so the last one counts. Targets are stored
        // as written and the caller resolves them.
        map[*r.id] = *r.target;
    });
    return map;
}

RelationshipMap parse_rels_xml_images(std::string_view xml_text) {
    RelationshipMap map;
    for_each_relationship(xml_text, [&](const Relationship& r) {
        // Only the end of the type is compared, so the namespace in front of it does not matter.
        if (!r.type || r.type->size() < 6 || !r.type->ends_with("/image") || !r.id || !r.target ||
            r.target->empty())
            return;
        const std::string& t = *r.target;
        std::string path;
        if (t.compare(0, 3, "../") == 0) path = "word/" + t.substr(3);
        else if (t.compare(0, 5, "word/") == 0) path = t;
        else if (t.front() == '/') {
            // Absolute targets name a path from the package root.
            size_t k = t.find_first_not_of('/');
            // "/word/media/a.png" becomes "word/media/a.png", since part names in the archive
            // carry no leading slash; a target of slashes alone gives an empty path.
            path = k == std::string::npos ? std::string() : t.substr(k);
        }
        else path = "word/" + t;
        // Other targets are taken relative to the main part's folder: "media/a.png" becomes
        // "word/media/a.png".
        map[*r.id] = std::move(path);
    });
    return map;
}

std::optional<std::string> image_hash_name(ByteView bytes, std::string_view path) {
    return image_naming::name_for_path(bytes, ascii_lower(path));
}

std::string image_marker(const std::optional<std::string>& alt) {
    if (alt) {
        // A description of white space alone counts as none and gives the bare "[Image]".
        std::string_view a = unicode::trim(*alt);
        if (!a.empty()) return "[Image: " + std::string(a) + "]";
    }
    return "[Image]";
}

std::string text_with_image_marker(std::string text, bool has_picture, const std::optional<std::string>& alt) {
    if (!has_picture) return text;
    std::string marker = image_marker(alt);
    // Blank text is replaced by the marker, so the result does not open with an empty line.
    if (unicode::is_blank(text)) return marker;
    text.push_back('\n');
    text.append(marker);
    return text;
}

Result<PicturePackage> PicturePackage::open(ByteView bytes, zip::DecompressionBudget& budget) {
    auto archive = zip::Archive::open(bytes, budget, zip::Names::Parts);
    if (!archive) return ChunkError{package_open_failure(bytes, "Not a valid DOCX ZIP: ", archive.error().message)};
    RelationshipMap rels;
    // A package without this part still opens; its map stays empty and every picture lookup then
    // gives nullopt.
    if (std::optional<std::string> text = read_small_text(*archive, "word/_rels/document.xml.rels"))
        rels = parse_rels_xml_images(*text);
    return PicturePackage(std::move(archive).value(), std::move(rels));
}

std::optional<std::string> PicturePackage::picture_name(const std::optional<std::string>& rel_id) {
    if (!rel_id || rels_.empty()) return std::nullopt;
    auto rel = rels_.find(*rel_id);
    if (rel == rels_.end()) return std::nullopt;
    const std::string& path = rel->second;
    // The cache is keyed by path, so several ids pointing at one part read it once.
    auto cached = name_by_path_.find(path);
    if (cached != name_by_path_.end()) return cached->second;
    std::optional<std::string> name;
    std::optional<size_t> index = archive_.find(path);
    // The stored size is checked first, so an oversized picture is skipped without being read; the
    // read has the same limit.
    if (index && archive_.info(*index).size <= limits::DOCX_MAX_PICTURE_BYTES) {
        auto bytes = archive_.read(*index, limits::DOCX_MAX_PICTURE_BYTES);
        if (bytes) {
            name = image_hash_name(*bytes, path);
            // Parts at different paths can get the same name; the first one's bytes are kept, and
            // later ones return the name without storing another copy.
            if (name && names_.insert(*name).second) images_.push_back({*name, std::move(bytes).value()});
        }
    }
    // Failures are cached too, so a picture that could not be read or named is not tried again.
    name_by_path_.emplace(path, name);
    return name;
}

PictureRecord picture_record(const std::string& name, std::string alt) {
    return {name, std::move(Meta::object(2).add(MetaKey::image_name, name).add(MetaKey::alt_text, std::move(alt)))};
}

std::string alt_from_marker_text(std::string_view text) {
    constexpr std::string_view open = "[Image: ";
    // Undoes image_marker: "[Image: a cat]" has 14 bytes, the opening takes 8 and the bracket 1,
    // leaving the 5 of "a cat". The bare "[Image]" is too short and gives an empty string.
    if (text.size() > open.size() && text.substr(0, open.size()) == open && text.back() == ']')
        return std::string(text.substr(open.size(), text.size() - open.size() - 1));
    return {};
}

// Records follow the order of the references, and a picture referenced twice gets two records
// although its bytes are stored once. References that do not resolve are dropped.
std::vector<PictureRecord> collect_image_chunks_from_items(std::vector<PictureRef> refs, PicturePackage& pictures) {
    std::vector<PictureRecord> out;
    if (pictures.rels().empty()) return out;
    for (PictureRef& ref : refs)
        if (std::optional<std::string> name = pictures.picture_name(ref.rel_id))
            out.push_back(picture_record(*name, ref.alt.value_or(std::string())));
    return out;
}

void append_picture_chunks(ChunkList& out, std::vector<PictureRecord> records) {
    for (PictureRecord& r : records) out.push_back({std::move(r.content), "image", std::move(r.metadata)});
}

}  // namespace brevora::docx
