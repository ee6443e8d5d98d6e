#include "formats/pptx/picture_store.h"

#include <utility>

#include "formats/pptx/markdown/rels.h"

namespace brevora::pptx {

std::optional<std::string> PictureStore::name_of(const std::string& part) {
    if (auto it = by_part_.find(part); it != by_part_.end()) return it->second;
    std::optional<std::string> name;
    // A part of another type is never read: its name could not be one of a picture.
    if (md_rels::image_hash_name({}, part)) {
        if (auto bytes = read_zip_entry(pkg_, part)) {
            name = md_rels::image_hash_name(*bytes, part);
            if (name && by_name_.emplace(*name, images_.size()).second)
                images_.push_back(NamedImage{*name, std::move(bytes).value()});
        }
    }
    by_part_.emplace(part, name);
    return name;
}

}  // namespace brevora::pptx
