#include "text/blocks/markdown/block_stream.h"

#include <algorithm>

#include "text/blocks/markdown/block_parser.h"
#include "text/blocks/markdown/line_rules.h"
#include "codecs/unicode.h"

namespace brevora::text::markdown::block_stream {

namespace {

// Scans the complete lines of `text` from `pos` (a line start), updating the fence and comment
// state and the last resume point; returns the start of the first incomplete line. Fences and
// comments follow the parser's rules: a comment opens where a line outside a fence starts (after
// white space) with "<!--" and closes after the first "-->" past those four characters; the rest
// of its closing line is read like a line. No cut falls inside either, nor on a comment's
// closing line, so the parser never sees a block, fence or comment cut in two.
size_t scan_lines(std::string_view text, size_t pos, ScanState& st) {
    for (;;) {
        size_t nl = text::markdown::find_newline(text, pos);
        if (nl == std::string_view::npos) return pos;
        // Most lines start (after ASCII white space) with an ASCII byte that opens neither a fence
        // nor a comment: such a line is not blank and changes no state, so it is not trimmed.
        if (st.comment_from == std::string_view::npos) {
            size_t k = pos;
            while (k < nl && (text[k] == ' ' || (text[k] >= '\t' && text[k] <= '\r'))) ++k;
            const unsigned char c = k < nl ? static_cast<unsigned char>(text[k]) : 0;
            if (c != 0 && c < 0x80 && c != '`' && c != '<') {
                pos = nl + 1;
                continue;
            }
        }
        size_t seg = pos;  // start of the part of the line still to read
        bool whole = true;  // seg is the start of the line, not the rest after a comment
        for (;;) {
            if (st.comment_from != std::string_view::npos) {
                size_t close = text.substr(0, nl).find("-->", std::max(seg, st.comment_from));
                if (close == std::string_view::npos) break;
                st.comment_from = std::string_view::npos;
                seg = close + 3;
                whole = false;
                continue;
            }
            std::string_view t = unicode::trim(text.substr(seg, nl - seg));
            if (const size_t fence = text::markdown::fence_length(t); fence && (!st.fence || fence >= st.fence)) {
                st.fence = st.fence ? 0 : fence;
            } else if (st.fence) {
            } else if (t.empty()) {
                if (whole) st.candidate = nl + 1;
            } else if (t.starts_with("<!--")) {
                st.comment_from = static_cast<size_t>(t.data() - text.data()) + 4;
                continue;
            }
            break;
        }
        pos = nl + 1;
    }
}

}  // namespace

std::optional<size_t> resume_point(std::string_view text) {
    ScanState st;
    scan_lines(text, 0, st);
    return st.candidate;
}

std::optional<size_t> ResumeTracker::find(std::string_view text) {
    scanned_ = scan_lines(text, scanned_, scan_);
    return scan_.candidate;
}

void ResumeTracker::cut(size_t p) {
    scan_.candidate.reset();
    scanned_ -= p;  // the cut is at a line start at or before scanned_, outside fences and comments
    // A comment that opened after the cut is still open: its search position moves with the text.
    if (scan_.comment_from != std::string_view::npos) scan_.comment_from -= p;
}

std::vector<MdBlock> BlockStream::push(std::string_view text) {
    buffer_.append(text);
    auto cut = resume_.find(buffer_);
    if (!cut) return {};
    size_t p = *cut;
    resume_.cut(p);
    std::string head = buffer_.substr(0, p);
    buffer_.erase(0, p);
    if (unicode::is_blank(head)) return {};
    std::vector<MdBlock> blocks = text::markdown::parse_blocks_from(head, next_index_);
    next_index_ += blocks.size();
    return blocks;
}

std::vector<MdBlock> BlockStream::finish() {
    std::string rest;
    rest.swap(buffer_);
    resume_ = ResumeTracker{};
    if (unicode::is_blank(rest)) return {};
    std::vector<MdBlock> blocks = text::markdown::parse_blocks_from(rest, next_index_);
    next_index_ += blocks.size();
    return blocks;
}

}  // namespace brevora::text::markdown::block_stream
