/*
 * Connects the Word readers to the format table. FORMAT holds the path check, the chunkers and the
 * Markdown renderers as template arguments, each chunker and renderer in a plain and a
 * picture-carrying form. A call passes its mode parameters and output budget through these
 * adapters to the reader, and the reader's failure comes back as a Parse error.
 */
#include "formats/docx/docx.h"

#include <type_traits>

#include <fmt/format.h>

#include "formats/entry.h"
#include "formats/docx/modes/paragraph_pictures.h"
#include "formats/docx/path_check.h"
#include "formats/docx/modes/page_aware.h"
#include "formats/docx/modes/section.h"
#include "formats/docx/modes/semantic.h"
#include "formats/docx/modes/sentence.h"
#include "formats/docx/modes/sliding_window.h"
#include "formats/docx/structural/structural.h"
#include "formats/docx/to_markdown.h"
#include "modes/mode.h"

namespace brevora::docx {

namespace {

using modes::Mode;

// The mode's reader over the bytes, with the pictures or without, on the call's output budget; a
// reader's failure is a Parse error.
template <bool Pictures>
Result<std::conditional_t<Pictures, ChunksWithImages, ChunkList>> chunk_in_mode(ByteView bytes,
                                                                               const modes::ModeParams& params,
                                                                               CallContext& call) {
    // Structural stands in when the caller names no mode.
    const Mode m = params.with_default(Mode::Structural).mode;
    OutputBudget& output = call.output;
    // Both readers of a mode are passed in, but only the branch matching Pictures is compiled,
    // because the two return different result types. The trailing sizes reach the reader in the
    // order given, so they must match its parameters.
    auto run = [bytes, &output](auto plain, auto with_pictures, auto... sizes) {
        if constexpr (Pictures) return formats::parse_failure(with_pictures(bytes, output, sizes...));
        else return formats::parse_failure(plain(bytes, output, sizes...));
    };
    // Section and semantic share one block chunker and differ only in the mode object handed to
    // it.
    auto blocks = [bytes, &output](const auto& mode) {
        if constexpr (Pictures) return formats::parse_failure(chunk_block_mode_with_images(bytes, output, mode));
        else return formats::parse_failure(chunk_block_mode(bytes, output, mode));
    };
    switch (m) {
        case Mode::Structural: return run(structural::chunk, structural::chunk_with_images);
        case Mode::Section: return blocks(section::MODE);
        case Mode::Semantic: return blocks(semantic::MODE);
        case Mode::Sentence: return run(sentence::chunk, sentence::chunk_with_images, params.sentences_per_chunk);
        case Mode::PageAware: return run(page_aware::chunk, page_aware::chunk_with_images, params.paragraphs_per_page);
        case Mode::SlidingWindow:
            return run(sliding_window::chunk, sliding_window::chunk_with_images, params.window_size, params.overlap);
        default: return modes::refuse_mode(modes::Refusal::Docx, params.name);
    }
}

// The Markdown of `Render` on the call's output budget; its failure is a Parse error.
template <auto Render>
auto markdown_in_call(ByteView bytes, CallContext& call) {
    // Render is fixed at compile time, which lets each instance be named as a plain function
    // address in FORMAT below.
    return formats::parse_failure(Render(bytes, call.output));
}

// FORMAT is used here ahead of its definition, which works because the header declares it extern.
Result<bool> ensure_docx(std::string_view path) {
    return formats::expect_kind(is_word_ooxml(path), "Word OOXML", FORMAT, path);
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"docx", "docm", "dotx", "dotm"};
// constinit demands initialisation at compile time, so other static initialisers can use the entry
// whatever order they run in.
constinit const formats::Format FORMAT =
    formats::checked_package<&ensure_docx, &chunk_in_mode<false>, &markdown_in_call<&markdown::to_markdown>,
                             &chunk_in_mode<true>, &markdown_in_call<&markdown::to_markdown_with_images>>(
        "docx", EXTENSIONS,
        {.family = formats::Family::Paragraph, .description = "a Word package (.docx, .docm, .dotx, .dotm)"},
        {.refusal = modes::Refusal::Docx});

}  // namespace brevora::docx
