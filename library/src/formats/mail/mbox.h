// mbox mailboxes: split into messages at "From " separator lines, each message read by the
// message reader, and the whole rendered as one Markdown text with a section per message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/metadata.h"

namespace brevora::mail {

// The facts of one message that was read; `message_index` counts from 1 over all messages,
// unreadable ones included. Every chunk of the message carries the others, so each one longer
// than a short text is held once for all of them (a thread's references alone can outweigh its
// text); a short one is copied, which costs less than holding it.
struct MboxMessageInfo {
    uint64_t message_index = 0;
    MetaValue subject;  // text or null
    MetaValue from;
    MetaValue date;
    MetaValue message_id;
    MetaValue in_reply_to;  // list of texts
    MetaValue references;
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
