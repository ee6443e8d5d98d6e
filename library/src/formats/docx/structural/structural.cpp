/*
 * Each entry point takes the bytes of a Word package through parsing, record building and
 * conversion to chunks. The caller's output budget runs through the first two steps, and a failure
 * in any step is returned at once in place of chunks.
 */
#include "formats/docx/structural/structural.h"

#include "formats/docx/structural/build.h"
#include "formats/docx/structural/build_images.h"
#include "formats/docx/structural/model.h"

namespace brevora::docx::structural {

Result<ChunkList> chunk(ByteView bytes, OutputBudget& output) {
    // Separate from `output`: this budget is sized from the package and covers decompression.
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto doc = parse_docx_document(bytes, budget, output);
    if (!doc) return std::move(doc).error();
    auto records = build_chunks_from_elements(std::move(doc->elements), doc->document_metadata, doc->footnotes,
                                              doc->endnotes, output);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    // The picture package and the document parse share one decompression budget. The images are
    // taken only after the build, which looks pictures up as it walks.
    auto pictures = PicturePackage::open(bytes, budget);
    if (!pictures) return std::move(pictures).error();
    auto doc = parse_docx_document(bytes, budget, output);
    if (!doc) return std::move(doc).error();
    auto records = build_chunks_from_elements_with_images(std::move(doc->elements), doc->document_metadata,
                                                          doc->footnotes, doc->endnotes, *pictures, output);
    if (!records) return std::move(records).error();
    return ChunksWithImages{records_to_chunks(std::move(records).value()), pictures->take_images()};
}

}  // namespace brevora::docx::structural
