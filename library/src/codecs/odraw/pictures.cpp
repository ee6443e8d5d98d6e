/*
 * Names decoded pictures within a byte budget, then turns the placed ones into returned images and
 * metadata chunks. PictureNamer remembers spans it has named, so repeated uses need no new hash.
 * unique_images copies the bytes of the first picture of each name, while picture_chunks writes a
 * chunk for each use.
 */
#include "codecs/odraw/pictures.h"

#include <algorithm>
#include <unordered_set>

#include "base/core_limits.h"
#include "codecs/image_naming.h"

namespace brevora::odraw {

// The input size is widened to 64 bits before the multiplication, so the product cannot wrap in a
// 32-bit size_t.
PictureNamer::PictureNamer(size_t input_size)
    : remaining_(std::max<uint64_t>(limits::OFFICE_PICTURE_BYTES_FLOOR,
                                    uint64_t{input_size} * limits::OFFICE_PICTURE_BYTES_PER_INPUT_BYTE)) {}

std::optional<std::string> PictureNamer::name(const DecodedBlip& blip) {
    // The key is address and length, not content, so the buffers behind the spans must stay alive
    // and unchanged while the namer is used.
    const auto key = std::make_pair(blip.bytes.data(), blip.bytes.size());
    // A known span costs no budget and is still answered after the budget is spent.
    if (auto it = names_.find(key); it != names_.end()) return it->second;
    if (blip.bytes.size() > remaining_) {
        remaining_ = 0;  // later pictures are skipped too
        return std::nullopt;
    }
    // Only a few same-size candidates are compared, so many distinct pictures of one size stay linear.
    constexpr size_t COMPARED = 4;
    auto& same_size = by_size_[blip.bytes.size()];
    std::optional<std::string> name;
    // The same bytes under another extension need their own name. The length test keeps `size() -
    // 4` from wrapping.
    for (const auto& [bytes, known] : same_size)
        if (known.size() > 4 && known.compare(known.size() - 4, 4, blip.ext) == 0 && bytes == blip.bytes) {
            name = known;
            break;
        }
    if (!name) name = image_naming::name_with_ext(blip.bytes, blip.ext);
    if (!name) return std::nullopt;
    // Copies recognised by comparison are charged too; a picture that got no name is not.
    remaining_ -= blip.bytes.size();
    if (same_size.size() < COMPARED) same_size.emplace_back(blip.bytes, *name);
    names_.emplace(key, *name);
    return name;
}

ImageList unique_images(const std::vector<PlacedPicture>& pictures) {
    ImageList out;
    // The views point into `pictures`, which stays unchanged during the loop.
    std::unordered_set<std::string_view> seen;
    for (const PlacedPicture& p : pictures)
        if (seen.insert(p.name).second) out.push_back(NamedImage{p.name, std::string(p.bytes)});
    return out;
}

ChunkList picture_chunks(std::string_view source, const std::vector<PlacedPicture>& pictures, uint64_t total,
                         PositionKey key) {
    ChunkList out;
    out.reserve(total);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& position = pictures[i].position;
        Meta m = Meta::object(8);
        m.add(MetaKey::source, source)
            .add(MetaKey::chunk_index, uint64_t{i})
            .add(MetaKey::total_chunks, total)
            .add(MetaKey::paragraph_type, "image")
            .add(MetaKey::heading_level, nullptr);
        // Position 0 is written as paragraph_index 0 for the first key, but as page_number 1 for
        // the other.
        if (key == PositionKey::ParagraphIndex) {
            m.add(MetaKey::page_number, nullptr);
            m.add(MetaKey::paragraph_index, position ? MetaValue(uint64_t{*position}) : MetaValue());
        } else {
            m.add(MetaKey::page_number, position ? MetaValue(uint64_t{*position} + 1) : MetaValue());
        }
        m.add(MetaKey::image_name, pictures[i].name);
        out.push_back(Chunk{pictures[i].name, "image", std::move(m)});
    }
    return out;
}

std::string picture_reference(std::string_view name) { return "![](" + std::string(name) + ")"; }

}  // namespace brevora::odraw
