// E-mail entry points: an RFC 5322 message, or an mbox mailbox when the name ends in ".mbox" (any
// case), flattened to Markdown with document metadata and chunked by the shared pipeline. Path
// forms accept ".eml" and ".mbox" (any case), else InvalidArgument "Expected .eml or .mbox file
// path, got: {}"; a failed read is Io; an unreadable single message is Parse with the reader's
// text. A mailbox never fails for its messages: unreadable ones are listed in "skipped_messages".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "formats/eml/mbox.h"
#include "formats/format.h"
#include "text/blocks/markdown/spanned_record.h"
#include "pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::eml {

struct EmlLoad {
    pipeline::Loaded loaded;
    std::vector<MboxMessageInfo> messages;  // empty for a single message
    // For a mailbox: the byte offset of each read message's section in the text, parallel to
    // `messages`.
    std::vector<size_t> section_offsets;
};

Result<EmlLoad> load_bytes(ByteView data, std::string_view file_name);
Result<EmlLoad> load(std::string_view path);

// The pipeline's chunks, then for a mailbox the keys of each chunk's message.
Result<ChunkList> chunk_mbox(const EmlLoad& load, const modes::ModeParams& params);

// For a mailbox: the block index opening each read message's section, parallel to `messages`;
// absent when the section's heading is not a block of its own (an open code fence swallowed it).
std::vector<std::optional<uint64_t>> section_starts(const EmlLoad& load);

// "Message {n}" with an optional "+" and ASCII digits after it (trimmed), within 64 bits.
std::optional<uint64_t> message_number_of(std::string_view text);

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);
Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view file_name, const modes::ModeParams& params);
// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// Picture chunks first, then text chunks; no message keys. Pictures: the first of each name.
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view file_name,
                                                      const modes::ModeParams& params);

Result<std::string> to_markdown(std::string_view path);
Result<std::string> to_markdown_from_bytes(ByteView data, std::string_view file_name);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data, std::string_view file_name);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::eml
