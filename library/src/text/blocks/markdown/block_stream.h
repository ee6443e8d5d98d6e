// Cutting a growing Markdown text into complete blocks, for producers that receive a document in
// slices (the PDF stream appends page by page).
//
// Contract: a block is released only once a blank line outside a code fence follows it, so a
// paragraph, list or table that may continue in the next slice, and an open code fence, stay
// buffered. Whatever the slicing, the blocks released by push() and finish() together, and their
// indexes, are those of one parse_blocks_from(whole text, 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/blocks/markdown/block.h"

namespace brevora::text::markdown::block_stream {

// The byte offset just after the last line that is blank (empty or white space only) and ends
// with LF, not counting lines inside a code fence (a line whose trimmed text has at least 3 bytes
// and starts with three backticks opens or closes one) or inside an HTML comment that opens at the
// start of a line (the parser drops those; one not closed yet may still close in a later slice);
// none when there is no such line.
std::optional<size_t> resume_point(std::string_view text);

// Where the resume-point scan stands after the complete lines seen so far.
struct ScanState {
    size_t fence = 0;  // the backticks that opened the fence the scan is in; 0: none
    // Inside a comment: the position from which its "-->" is looked for; npos outside one.
    size_t comment_from = std::string_view::npos;
    std::optional<size_t> candidate;  // the last resume point found
};

// The resume point of a text that grows at its end and loses its head at resume points, found in
// amortised linear time: each byte is scanned once, however often it is asked for.
class ResumeTracker {
public:
    // `text` is the tracked text: what it was at the last call, perhaps with more appended.
    std::optional<size_t> find(std::string_view text);
    // The tracked text lost its first `p` bytes, `p` being the resume point find() returned.
    void cut(size_t p);

private:
    size_t scanned_ = 0;  // bytes before it are complete lines already scanned
    ScanState scan_;      // the fence and comment state at scanned_, the last resume point before it
};

class BlockStream {
public:
    // Appends `text` and returns the blocks that became complete (possibly none), numbered on
    // from next_index(). Amortised linear: each byte is scanned for blank lines once.
    std::vector<MdBlock> push(std::string_view text);

    // Ends the document: parses whatever is still buffered (unless blank) from next_index() and
    // leaves the buffer empty; numbering carries on from next_index() if more text follows.
    std::vector<MdBlock> finish();

    // Text not yet released, and the index the next released block gets.
    const std::string& buffer() const { return buffer_; }
    uint64_t next_index() const { return next_index_; }

private:
    std::string buffer_;
    uint64_t next_index_ = 0;
    ResumeTracker resume_;  // over buffer_
};

}  // namespace brevora::text::markdown::block_stream
