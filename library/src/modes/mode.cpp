#include "modes/mode.h"

namespace brevora::modes {

namespace {

constexpr auto UNKNOWN = static_cast<unsigned>(Mode::Unknown);

}  // namespace

Mode mode_of(std::string_view name) {
    for (unsigned m = 0; m < UNKNOWN; ++m)
        if (mode_name(static_cast<Mode>(m)) == name) return static_cast<Mode>(m);
    return Mode::Unknown;
}

ModeParams parse(std::string_view name, uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                 uint64_t paragraphs_per_page) {
    return ModeParams{mode_of(name), window_size, overlap, sentences_per_chunk, paragraphs_per_page, name};
}

Status validate(const ModeParams& p) {
    switch (p.mode) {
        case Mode::Sentence:
            if (p.sentences_per_chunk == 0)
                return ChunkError::invalid_argument("sentences_per_chunk must be greater than 0");
            break;
        case Mode::PageAware:
            if (p.paragraphs_per_page == 0)
                return ChunkError::invalid_argument("paragraphs_per_page must be greater than 0");
            break;
        case Mode::SlidingWindow:
            if (p.window_size == 0) return ChunkError::invalid_argument("window_size must be greater than 0");
            if (p.overlap >= p.window_size) return ChunkError::invalid_argument("overlap must be less than window_size");
            break;
        default: break;
    }
    return ok_status();
}

std::string quoted_names(ModeSet modes) {
    std::string out = "[";
    for (unsigned m = 0; m < UNKNOWN; ++m) {
        if (!modes.has(static_cast<Mode>(m))) continue;
        if (out.size() > 1) out += ", ";
        out.append("\"").append(mode_name(static_cast<Mode>(m))).append("\"");
    }
    out += "]";
    return out;
}

ChunkError unknown_mode(std::string_view family, const ModeParams& p) {
    std::string text = "Unknown ";
    text.append(family).append(" mode: ").append(p.name);
    return ChunkError::invalid_argument(std::move(text));
}

}  // namespace brevora::modes
