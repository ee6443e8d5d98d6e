// PowerPoint 97-2003 path check and loaders: a deck's bytes to its slide paragraphs.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "modes/office97/paragraph.h"
#include "base/result.h"

namespace brevora::ppt::structural {

struct LoadedDeck {
    std::vector<modes::office97::DocParagraph> paragraphs;
    // Slides the edit history names; absent when it cannot be followed (or names none).
    std::optional<size_t> slide_count;
};

// InvalidArgument "Expected .ppt file path, got: {}" or "File not found: {}".
Status validate_ppt_path(std::string_view path);
// Parse "Failed to read .ppt file: {}", or a container failure.
Result<LoadedDeck> load_ppt_paragraphs(std::string_view path);
// Parse errors: not a compound file, PowerPoint 95, no record stream, an unreadable record
// stream, an encrypted deck. A broken edit history is no error: the stream is then scanned.
Result<LoadedDeck> load_ppt_paragraphs_bytes(ByteView bytes);

}  // namespace brevora::ppt::structural
