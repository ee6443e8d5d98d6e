// Python functions of PowerPoint 97-2003 decks: the six mode chunkers, their stream variants with
// one iterator class per mode, and the Markdown function.
#include "dict_iterator.h"
#include "formats/ppt/ppt.h"
#include "list_iterator.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::ppt {

namespace {

struct Row {
    const char* chunker;
    const char* stream;
    const char* iterator_class;
    const char* mode;
};

constexpr Row kRows[] = {
    {"chunk_ppt", "chunk_ppt_structural_stream", "PptStructuralIterator", "structural"},
    {"chunk_ppt_section", "chunk_ppt_section_stream", "PptSectionIterator", "section"},
    {"chunk_ppt_semantic", "chunk_ppt_semantic_stream", "PptSemanticIterator", "semantic"},
    {"chunk_ppt_sliding_window", "chunk_ppt_sliding_window_stream", "PptSlidingWindowIterator", "sliding_window"},
    {"chunk_ppt_sentence", "chunk_ppt_sentence_stream", "PptSentenceIterator", "sentence"},
    {"chunk_ppt_page_aware", "chunk_ppt_page_aware_stream", "PptPageAwareIterator", "page_aware"},
};

}  // namespace

namespace chunkers {

bool register_functions(Registrar& r) {
    for (const Row& row : kRows)
        if (!r.add_function(mode_function(row.chunker, row.mode, &brevora::ppt::chunk))) return false;
    for (const Row& row : kRows)
        if (!r.add_function(dict_stream_function(row.stream, row.mode, &brevora::ppt::chunk, row.iterator_class)))
            return false;
    for (const Row& row : kRows)
        if (!list_iterator::register_class(r, row.iterator_class)) return false;
    return true;
}

}  // namespace chunkers

// The picture chunkers and `ppt_to_markdown_with_images` join this list with the deck's pictures.
bool register_functions(Registrar& r) {
    return chunkers::register_functions(r) &&
           r.add_function(markdown_function("ppt_to_markdown", &brevora::ppt::to_markdown));
}

}  // namespace brevora::py::extensions::ppt
