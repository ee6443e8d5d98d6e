// E-mail: an RFC 5322 message, or an mbox mailbox when the name ends in ".mbox" (any
// case), flattened to Markdown with document metadata and chunked by the shared pipeline. Path
// forms accept ".eml" and ".mbox" (any case), else InvalidArgument "Expected .eml or .mbox file
// path, got: {}"; a failed read is Io; an unreadable single message is Parse with the reader's
// text. A mailbox never fails for its messages: unreadable ones are listed in "skipped_messages".
// With pictures: picture chunks first, then text chunks, with no message keys; pictures: the first
// of each name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "formats/mail/mbox.h"
#include "formats/format.h"
#include "text/blocks/markdown/spanned_record.h"
#include "modes/pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::mail {

struct EmlLoad {
    modes::pipeline::Loaded loaded;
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

// The page a web archive holds (an MHT file: a MIME message, the page its HTML body, the pictures
// and styles beside it): that HTML, transfer-decoded, as UTF-8; none when the bytes hold no
// message or no HTML part, or reading them faulted.
std::optional<std::string> web_archive_html(std::string_view data);

// The pipeline's input within a load, which the format table's entry points hand on.
modes::pipeline::Loaded& pipeline_input(EmlLoad& load);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::mail
