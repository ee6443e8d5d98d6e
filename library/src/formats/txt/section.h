// The plain-text "section" mode builder.
#pragma once

#include <cstdint>

#include "chunk.h"
#include "result.h"

namespace brevora::txt::section {

Result<RecordList> build_section_chunks(ByteView data);

}  // namespace brevora::txt::section
