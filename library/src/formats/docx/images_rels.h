// Relationships and pictures of a Word package: the relationship readers, the main part's path,
// picture names, the picture marker, and a package opened for picture look-ups.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/chunk.h"
#include "base/result.h"
#include "codecs/zip_archive.h"

namespace brevora::docx {

using RelationshipMap = std::unordered_map<std::string, std::string>;

// The main part from "_rels/.rels": the Target (leading "/" removed) of the first internal
// officeDocument relationship; none when there is no such part or relationship.
std::optional<std::string> resolve_main_part(zip::Archive& archive);

// Every internal relationship (Id -> Target as written) of the relationships part at `path`.
RelationshipMap parse_rels_targets(zip::Archive& archive, std::string_view path);

// The picture relationships of a relationships text, targets made package paths under "word/"
// ("../x" -> "word/x", "word/x" stays, "/x" from the package root, else "word/" + target).
RelationshipMap parse_rels_xml_images(std::string_view xml_text);

// Content-derived picture name from the bytes and the lower-cased path; none for another type
// than png, jpg, jpeg, gif or webp.
std::optional<std::string> image_hash_name(ByteView bytes, std::string_view path);

// The text with "[Image: {}]" or "[Image]" after it on its own line (alone when the text is
// blank); unchanged without a picture.
std::string text_with_image_marker(std::string text, bool has_picture, const std::optional<std::string>& alt);

// "[Image: {}]" with the trimmed description, or "[Image]".
std::string image_marker(const std::optional<std::string>& alt);

// A package opened for picture look-ups, with its picture relationships. Each picture entry is
// inflated at most once per call; the pictures named are collected once per name.
class PicturePackage {
public:
    // "Not a valid DOCX ZIP: {}" when the bytes are no ZIP archive.
    static Result<PicturePackage> open(ByteView bytes, zip::DecompressionBudget& budget);
    PicturePackage(zip::Archive archive, RelationshipMap rels) : archive_(std::move(archive)), rels_(std::move(rels)) {}

    // The name of the picture the relationship id leads to (reading and collecting it the first
    // time); none when it cannot be resolved, read or named.
    std::optional<std::string> picture_name(const std::optional<std::string>& rel_id);

    const RelationshipMap& rels() const { return rels_; }
    ImageList take_images() { return std::move(images_); }

private:
    zip::Archive archive_;
    RelationshipMap rels_;
    std::unordered_map<std::string, std::optional<std::string>> name_by_path_;
    std::unordered_set<std::string> names_;
    ImageList images_;
};

// A picture reference of the paragraph modes: relationship id and description.
struct PictureRef {
    std::optional<std::string> rel_id;
    std::optional<std::string> alt;
};

// One picture chunk-to-be: the picture's name and {"image_name", "alt_text"}.
struct PictureRecord {
    std::string content;
    Meta metadata;
};

// {"image_name": name, "alt_text": alt}.
PictureRecord picture_record(const std::string& name, std::string alt);

// The description inside a picture-only text "[Image: {}]", else "".
std::string alt_from_marker_text(std::string_view text);

// One record per reference that resolves to a named picture, in order (several references to
// one picture give several records); the package collects each distinct picture once.
std::vector<PictureRecord> collect_image_chunks_from_items(std::vector<PictureRef> refs, PicturePackage& pictures);

// The records as "image" chunks.
void append_picture_chunks(ChunkList& out, std::vector<PictureRecord> records);

}  // namespace brevora::docx
