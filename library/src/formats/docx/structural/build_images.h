// The structural builder with pictures: a picture element joins the text like a short paragraph
// and, when its picture resolves, yields a picture record at its place in the walk.
#pragma once

#include "formats/docx/images_rels.h"
#include "formats/docx/structural/build.h"

namespace brevora::docx {

Result<RecordList> build_chunks_from_elements_with_images(std::vector<DocumentElement> elements,
                                                          const Json& document_metadata, const NotesMap& footnotes,
                                                          const NotesMap& endnotes, PicturePackage& pictures,
                                                          OutputBudget& output);

}  // namespace brevora::docx
