// The Document family: chunk_{f} in the default mode and chunk_{f}_{mode} for each other mode of
// the format's set, {f}_to_markdown, stream_{f}_chunks, then the picture pair where the format
// has pictures, then its aliases.
#include "formats/format.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::families {

namespace {

using formats::Format;
using modes::Mode;

// The mode chunkers: every mode of the set in the table's order; "structural", the default's
// other name, has none of its own.
bool register_chunkers(Registrar& r, const Format& f) {
    const std::string base = "chunk_" + std::string(f.name);
    for (auto m = static_cast<unsigned>(Mode::Default); m < static_cast<unsigned>(Mode::Unknown); ++m) {
        const auto mode = static_cast<Mode>(m);
        if (mode == Mode::Structural || !f.modes.has(mode)) continue;
        std::string name = mode == Mode::Default ? base : base + mode_suffix(mode);
        FunctionDef def = f.path.produce ? produced_mode_function(std::move(name), mode, f.path.produce,
                                                                  f.bytes.produce_min_bytes)
                                         : mode_function(std::move(name), mode, f.path.chunk);
        if (!r.add_function(std::move(def))) return false;
    }
    return true;
}

bool register_stream(Registrar& r, const Format& f) {
    std::string name = "stream_" + std::string(f.name) + "_chunks";
    return r.add_function(f.path.live_stream ? live_stream_function(std::move(name), f.path.live_stream)
                                             : stream_function(std::move(name), f.path.stream));
}

bool register_pictures(Registrar& r, const Format& f) {
    if (!f.path.chunk_pictures) return true;
    if (f.python.picture_args == formats::PictureArgs::Sheet)
        return register_picture_pair(r, f.name, f.path.chunk_pictures, f.path.markdown_pictures);
    const std::string name(f.name);
    return r.add_function(images_function("chunk_" + name + "_with_images", f.path.chunk_pictures)) &&
           r.add_function(markdown_images_function(name + "_to_markdown_with_images", f.path.markdown_pictures));
}

}  // namespace

bool register_document(Registrar& r, const Format& f) {
    return register_chunkers(r, f) &&
           r.add_function(markdown_function(std::string(f.name) + "_to_markdown", f.path.markdown)) &&
           register_stream(r, f) && register_pictures(r, f) && register_aliases(r, f);
}

}  // namespace brevora::py::families
