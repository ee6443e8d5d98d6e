// The plain-text "semantic" mode builder.
#pragma once

#include <cstdint>

#include "chunk.h"
#include "result.h"

namespace brevora::txt::semantic {

Result<RecordList> build_semantic_chunks(ByteView data);

}  // namespace brevora::txt::semantic
