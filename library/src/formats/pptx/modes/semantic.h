// The semantic mode: consecutive slides joined into chunks of related text (at most 1,500 bytes)
// by the shared cue-phrase and keyword rules; title-only slides are section dividers with
// records of their own. Units are whole slides, and a conclusive ending closes a chunk.
#pragma once

#include <string_view>

#include "base/chunk.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/slide_model.h"

namespace brevora::pptx::semantic {

// "No slides found" for a deck without slide parts.
Result<RecordList> build_semantic_chunks(ByteView bytes);

// The text, ASCII-lower-cased, trailing white space and then trailing " ", "!", ".", ":" removed,
// ends in "in summary", "to summarize", "in conclusion", "to conclude", "to wrap up",
// "in closing", "overall", "that's all" or "thank you".
bool ends_conclusive_phrase(std::string_view text);

}  // namespace brevora::pptx::semantic
