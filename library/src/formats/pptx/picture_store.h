// The pictures one call returns: each picture part read and named once (cached by part path),
// the list in order of first reference with each name once, and a name index beside it, so a
// picture referenced many times costs one read and no search.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "base/chunk.h"
#include "formats/pptx/archive.h"

namespace brevora::pptx {

class PictureStore {
public:
    explicit PictureStore(Package& pkg) : pkg_(pkg) {}

    // The picture's content-derived name (md_rels::image_hash_name), its bytes added to the list
    // at the first use of the name. None for a part that is missing, unreadable (over
    // limits::PPTX_PART_MAX_BYTES or past the package's inflate budget) or of another type.
    std::optional<std::string> name_of(const std::string& part);

    ImageList take() { return std::move(images_); }

private:
    Package& pkg_;
    ImageList images_;
    std::unordered_map<std::string, std::optional<std::string>> by_part_;
    std::unordered_map<std::string, size_t> by_name_;
};

}  // namespace brevora::pptx
