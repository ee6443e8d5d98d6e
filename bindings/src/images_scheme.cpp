/*
 * Builds a picture chunker from a plain function pointer, pairing eight Python parameters with a
 * body that forwards six of them.
 */
#include "images_scheme.h"

#include "engine.h"

namespace brevora::py {

FunctionDef wide_images_function(std::string name, PathImagesChunker chunk) {
    FunctionDef def;
    def.name = std::move(name);
    def.params = {{"file_path", ArgKind::Str},          {"mode", ArgKind::Str},
                  {"rows_per_chunk", ArgKind::U64},     {"window_size", ArgKind::U64},
                  {"overlap", ArgKind::U64},            {"sentences_per_chunk", ArgKind::U64},
                  {"paragraphs_per_page", ArgKind::U64}, {"max_chunk_chars", ArgKind::U64}};
    def.body = [chunk](Args& a) -> PyObject* {
        // Indexes 2 and 7 are skipped, so window_size, at 3, becomes the third argument of
        // `chunk`.
        return run_with_images([&] { return chunk(a.str(0), a.str(1), a.u64(3), a.u64(4), a.u64(5), a.u64(6)); });
    };
    return def;
}

}  // namespace brevora::py
