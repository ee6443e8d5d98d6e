#include "formats/entry.h"

#include <fmt/format.h>

#include "modes/mode.h"

namespace brevora::formats {

Status expect_extension(std::string_view path, std::string_view ext) {
    if (ends_with_ci(path, ext)) return ok_status();
    return ChunkError::invalid_argument(fmt::format("Expected {} file path, got: {}", ext, path));
}

Result<bool> expect_kind(bool accepted, std::string_view kind, const Format& format, std::string_view path) {
    if (accepted) return true;
    return ChunkError::invalid_argument(
        fmt::format("Expected a {} file ({}), got: {}", kind, format.dotted_list(), path));
}

Result<modes::Mode> document_mode(const modes::ModeParams& params, std::string_view label) {
    if (auto st = modes::validate(params); !st) return std::move(st).error();
    if (!modes::DOCUMENT_MODES.has(params.mode)) return modes::unknown_mode(label, params);
    return params.with_default(modes::Mode::Structural).mode;
}

Result<ChunkList> chunk_loaded(const Result<pipeline::Loaded>& loaded, const modes::ModeParams& params) {
    if (!loaded) return loaded.error();
    return pipeline::chunk(*loaded, params);
}

Result<ChunksWithImages> chunk_loaded_with_images(const Result<pipeline::Loaded>& loaded,
                                                  const modes::ModeParams& params) {
    if (!loaded) return loaded.error();
    return pipeline::chunk_with_images(*loaded, params);
}

Result<std::string> markdown_loaded(Result<pipeline::Loaded> loaded) {
    if (!loaded) return std::move(loaded).error();
    return std::move(loaded->text);
}

Result<MarkdownWithImages> markdown_loaded_with_images(Result<pipeline::Loaded> loaded) {
    if (!loaded) return std::move(loaded).error();
    return MarkdownWithImages{std::move(loaded->text), pipeline::dedup_images(std::move(loaded->images))};
}

}  // namespace brevora::formats
