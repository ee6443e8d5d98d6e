// mbox mailboxes: split into messages at "From " separator lines, each message read by the
// message reader, and the whole rendered as one Markdown text with a section per message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"

namespace brevora::mail {

// The facts of one message that was read; `message_index` counts from 1 over all messages,
// unreadable ones included.
struct MboxMessageInfo {
    uint64_t message_index = 0;
    std::optional<std::string> subject;
    std::optional<std::string> from;
    std::optional<std::string> date;
    std::optional<std::string> message_id;
    std::vector<std::string> in_reply_to;
    std::vector<std::string> references;
};

namespace mbox {

// One message of a split: a view into the mailbox, or its own bytes when a ">From " line in it
// was unescaped.
struct MboxPiece {
    std::string_view view;
    std::string owned;
    bool is_owned = false;
    std::string_view bytes() const { return is_owned ? std::string_view(owned) : view; }
};

std::vector<MboxPiece> split_mbox(std::string_view data);

struct MboxLoad {
    std::string markdown;
    ImageList images;
    std::vector<MboxMessageInfo> messages;
    std::vector<std::string> skipped;
    uint64_t message_count = 0;
    // Byte offset in `markdown` of each read message's "## Message n" line, parallel to `messages`.
    std::vector<size_t> section_offsets;
};

MboxLoad mbox_to_markdown(std::string_view data);

}  // namespace mbox

}  // namespace brevora::mail
