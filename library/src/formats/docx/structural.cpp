/*
 * Two entry points take the bytes of a Word package through the same path: parse into a document
 * model, build records from its elements, convert each record to a chunk. The first parse or
 * package error is returned in place of chunks.
 */
#include "formats/docx/structural.h"

#include "formats/docx/structural_build.h"
#include "formats/docx/structural_build_images.h"
#include "formats/docx/structural_model.h"

namespace brevora::docx::structural {

namespace {

// Content and metadata are moved out of each record, so the records are spent afterwards; the kind
// is carried on as its name.
ChunkList to_chunks(StructuralRecords records) {
    return chunks_of(records, [](StructuralRecord& r) {
        return Chunk{std::move(r.content), std::string(element_kind_name(r.kind)), std::move(r.metadata)};
    });
}

}  // namespace

Result<ChunkList> chunk(ByteView bytes) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto doc = parse_docx_document(bytes, budget);
    if (!doc) return std::move(doc).error();
    return to_chunks(build_chunks_from_elements(std::move(doc->elements), doc->document_metadata, doc->footnotes,
                                                doc->endnotes));
}

Result<ChunksWithImages> chunk_with_images(ByteView bytes) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto pictures = PicturePackage::open(bytes, budget);
    if (!pictures) return std::move(pictures).error();
    auto doc = parse_docx_document(bytes, budget);
    if (!doc) return std::move(doc).error();
    StructuralRecords records = build_chunks_from_elements_with_images(
        std::move(doc->elements), doc->document_metadata, doc->footnotes, doc->endnotes, *pictures);
    // Images are taken after the build, which was handed `pictures` to work with.
    return ChunksWithImages{to_chunks(std::move(records)), pictures->take_images()};
}

}  // namespace brevora::docx::structural
