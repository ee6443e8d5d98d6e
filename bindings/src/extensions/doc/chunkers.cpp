// Python functions of Word 97-2003 documents: the six mode chunkers, their stream variants with
// one iterator class per mode, and the Markdown function.
#include "dict_iterator.h"
#include "formats/doc/doc.h"
#include "list_iterator.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::doc::chunkers {

namespace {

struct Row {
    const char* chunker;
    const char* stream;
    const char* iterator_class;
    const char* mode;
};

constexpr Row kRows[] = {
    {"chunk_doc", "chunk_doc_structural_stream", "DocStructuralIterator", "structural"},
    {"chunk_doc_section", "chunk_doc_section_stream", "DocSectionIterator", "section"},
    {"chunk_doc_semantic", "chunk_doc_semantic_stream", "DocSemanticIterator", "semantic"},
    {"chunk_doc_sliding_window", "chunk_doc_sliding_window_stream", "DocSlidingWindowIterator", "sliding_window"},
    {"chunk_doc_sentence", "chunk_doc_sentence_stream", "DocSentenceIterator", "sentence"},
    {"chunk_doc_page_aware", "chunk_doc_page_aware_stream", "DocPageAwareIterator", "page_aware"},
};

}  // namespace

bool register_functions(Registrar& r) {
    for (const Row& row : kRows)
        if (!r.add_function(mode_function(row.chunker, row.mode, &brevora::doc::chunk))) return false;
    for (const Row& row : kRows)
        if (!r.add_function(dict_stream_function(row.stream, row.mode, &brevora::doc::chunk, row.iterator_class)))
            return false;
    for (const Row& row : kRows)
        if (!list_iterator::register_class(r, row.iterator_class)) return false;
    return true;
}

bool register_markdown(Registrar& r) {
    return r.add_function(markdown_function("doc_to_markdown", &brevora::doc::to_markdown));
}

}  // namespace brevora::py::extensions::doc::chunkers
