// Outlook messages: the message read from its compound file, rendered as Markdown with its
// document metadata and pictures, and chunked by the shared pipeline, through the format's entry in
// the format table. Path forms accept ".msg" in any case (else InvalidArgument "Expected .msg file
// path, got: {}", before reading); every failure of the reader, a failed file read included, is
// Parse with the reader's text. Picture chunks come first, then text chunks; pictures: the first
// of each name.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/chunk.h"
#include "formats/format.h"
#include "formats/msg/extract.h"
#include "modes/pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::msg {

// Text, pictures in attachment order (not deduplicated) and the metadata object.
modes::pipeline::Loaded loaded_from_doc(extract::MsgDocument doc);
Json document_metadata(const extract::MsgDocument& doc);

Result<modes::pipeline::Loaded> load(std::string_view path);
Result<modes::pipeline::Loaded> load_bytes(ByteView data);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::msg
