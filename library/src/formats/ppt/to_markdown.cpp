// PowerPoint Markdown: the deck's paragraphs through the Word binaries' renderer; the slide count
// is not needed.
#include "modes/office97/markdown.h"
#include "formats/ppt/ppt.h"
#include "formats/ppt/structural.h"

namespace brevora::ppt {

Result<std::string> to_markdown(std::string_view path) {
    if (auto ok = structural::validate_ppt_path(path); !ok) return std::move(ok).error();
    auto loaded = structural::load_ppt_paragraphs(path);
    if (!loaded) return std::move(loaded).error();
    return modes::office97::render_paragraphs_markdown(std::move(loaded->paragraphs));
}

Result<std::string> to_markdown_from_bytes(ByteView data) {
    auto loaded = structural::load_ppt_paragraphs_bytes(data);
    if (!loaded) return std::move(loaded).error();
    return modes::office97::render_paragraphs_markdown(std::move(loaded->paragraphs));
}

}  // namespace brevora::ppt
