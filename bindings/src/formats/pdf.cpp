// Python functions of PDF: the mode chunkers, Markdown and stream, then the picture pair and the
// two named rankings.
#include "formats/pdf/pdf.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::formats::pdf {

bool register_functions(Registrar& r) {
    // The order here is the registration order. Plain chunk_pdf passes "default", and "structural"
    // is left out because it gets its own function with its own summary below.
    const std::pair<const char*, const char*> modes[] = {
        {"chunk_pdf", "default"},
        {"chunk_pdf_section", "section"},
        {"chunk_pdf_semantic", "semantic"},
        {"chunk_pdf_sentence", "sentence"},
        {"chunk_pdf_page_aware", "page_aware"},
        {"chunk_pdf_sliding_window", "sliding_window"},
    };
    // The first failed add ends registration with false, so nothing further down is attempted.
    for (const auto& [name, mode] : modes)
        if (!r.add_function(mode_function(name, mode, &brevora::pdf::chunk))) return false;
    if (!r.add_function(markdown_function("pdf_to_markdown", &brevora::pdf::to_markdown))) return false;
    if (!r.add_function(live_stream_function("stream_pdf_chunks", &brevora::pdf::stream))) return false;
    if (!r.add_function(images_function("chunk_pdf_with_images", &brevora::pdf::chunk_with_images)) ||
        !r.add_function(markdown_images_function("pdf_to_markdown_with_images", &brevora::pdf::to_markdown_with_images)))
        return false;
    // Same entry point and mode as chunk_pdf, so both give the core the same request; only the
    // name and the summary differ.
    FunctionDef fast = mode_function("chunk_pdf_fast", "default", &brevora::pdf::chunk);
    fast.summary = "The `default` mode: per-page heading ranking, no document-wide pass.";
    FunctionDef structural = mode_function("chunk_pdf_structural", "structural", &brevora::pdf::chunk);
    structural.summary = "The `structural` mode: heading levels ranked across the whole document.";
    // Both definitions are moved into the registrar and must not be used afterwards; if the first
    // add fails, the second is skipped.
    return r.add_function(std::move(fast)) && r.add_function(std::move(structural));
}

}  // namespace brevora::py::formats::pdf
