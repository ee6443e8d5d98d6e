// The section mode: slides grouped into the deck's named sections, or, without any, into
// sections opened by title-only divider slides; each section a heading record and its body cut
// at 2,000 bytes. A deck whose dividers leave no body falls back to one classified record per
// slide.
#pragma once

#include "base/chunk.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/slide_model.h"

namespace brevora::pptx::section {

// "No slides found in PPTX archive" for a deck without slide parts.
Result<RecordList> build_section_chunks(ByteView bytes);

}  // namespace brevora::pptx::section
