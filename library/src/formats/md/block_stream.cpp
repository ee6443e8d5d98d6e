#include "formats/md/block_stream.h"

#include "formats/md/block_parser.h"
#include "formats/md/line_rules.h"
#include "platform/unicode.h"

namespace brevora::md::block_stream {

namespace {

// Scans the complete lines of `text` from `pos` (a line start), updating the fence flag and the
// last resume point; returns the start of the first incomplete line.
size_t scan_lines(std::string_view text, size_t pos, bool& in_fence, std::optional<size_t>& candidate) {
    for (;;) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return pos;
        std::string_view t = unicode::trim(text.substr(pos, nl - pos));
        if (common::is_fence_line(t)) in_fence = !in_fence;
        else if (t.empty() && !in_fence) candidate = nl + 1;
        pos = nl + 1;
    }
}

}  // namespace

std::optional<size_t> resume_point(std::string_view text) {
    bool in_fence = false;
    std::optional<size_t> candidate;
    scan_lines(text, 0, in_fence, candidate);
    return candidate;
}

std::vector<MdBlock> BlockStream::push(std::string_view text) {
    buffer_.append(text);
    scanned_ = scan_lines(buffer_, scanned_, in_fence_, candidate_);
    if (!candidate_) return {};
    size_t p = *candidate_;
    candidate_.reset();
    std::string head = buffer_.substr(0, p);
    buffer_.erase(0, p);
    scanned_ -= p;  // the cut is at a line start at or before scanned_, and outside a fence
    if (unicode::is_blank(head)) return {};
    std::vector<MdBlock> blocks = common::parse_blocks_from(head, next_index_);
    next_index_ += blocks.size();
    return blocks;
}

std::vector<MdBlock> BlockStream::finish() {
    std::string rest;
    rest.swap(buffer_);
    scanned_ = 0;
    in_fence_ = false;
    candidate_.reset();
    if (unicode::is_blank(rest)) return {};
    std::vector<MdBlock> blocks = common::parse_blocks_from(rest, next_index_);
    next_index_ += blocks.size();
    return blocks;
}

}  // namespace brevora::md::block_stream
