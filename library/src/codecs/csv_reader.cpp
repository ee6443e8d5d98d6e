#include "codecs/csv_reader.h"

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "codecs/byte_scan.h"
#include "codecs/encoding/encoding.h"

namespace brevora::csv_reader {

namespace {

constexpr char QUOTE = '"';

// Where the unquoted cell from p ends: at the first delimiter or line-end byte, or at `end`. Cells
// are mostly a few bytes long, so the 16-byte block the last one ended in (`at`, null for none)
// and its hits (`mask`) are carried from cell to cell, and from record to record: the next end is
// mostly a hit of the same block, taken without reading the bytes again.
inline const char* cell_end(const char* p, const char* end, char delim, const char*& at, unsigned& mask) {
    if (at != nullptr && static_cast<size_t>(p - at) < 16) {
        if (const unsigned left = mask & (~0u << (p - at))) return at + std::countr_zero(left);
        at += 16;  // no hit from p on: the bytes to the block's end are read
    } else {
        at = p;
    }
    for (; end - at >= 16; at += 16) {
        mask = any_mask16(at, delim, '\n', '\r');
        if (mask != 0) return at + std::countr_zero(mask);
    }
    const char* q = at;
    at = nullptr;  // the tail is read byte by byte, no block
    for (; q < end; ++q)
        if (*q == delim || *q == '\n' || *q == '\r') return q;
    return end;
}

}  // namespace

Reader::Reader(std::string_view text, uint8_t delimiter) : text_(text), delim_(delimiter) {
    special_[delimiter] = true;
    special_[static_cast<unsigned char>('\n')] = true;
    special_[static_cast<unsigned char>('\r')] = true;
}

void Reader::append_scratch(size_t from, size_t len) {
    const char* at = text_.data() + from;
    scratch_.insert(scratch_.end(), at, at + len);
}

// An unquoted cell (or the rest after a closing quote) runs to the delimiter or a line end.
void Reader::read_unquoted(Span& span, size_t start) {
    const size_t n = text_.size();
    const char* hit = find_any(text_.data() + start, text_.data() + n, static_cast<char>(delim_), '\n', '\r', '\r');
    const size_t i = hit == nullptr ? n : static_cast<size_t>(hit - text_.data());
    if (span.scratch) append_scratch(start, i - start);
    else span.len = i - span.off;
    pos_ = i;
}

// pos_ is at the opening quote. The cell is a view of the text unless a doubled quote or text
// after the closing quote makes it a copy in scratch_.
void Reader::read_quoted(Span& span) {
    const size_t n = text_.size();
    size_t i = pos_ + 1;
    span = {i, 0, false};
    for (;;) {
        const void* q = i < n ? std::memchr(text_.data() + i, QUOTE, n - i) : nullptr;
        if (q == nullptr) {  // left open: the cell runs to the end of the input
            if (span.scratch) append_scratch(i, n - i);
            else span.len = n - span.off;
            pos_ = n;
            return;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(q) - text_.data());
        if (at + 1 < n && text_[at + 1] == QUOTE && delim_ != static_cast<uint8_t>(QUOTE)) {
            // A doubled quote: copy what came so far and one quote.
            if (!span.scratch) {
                const size_t from = span.off;
                span = {scratch_.size(), 0, true};
                append_scratch(from, at - from);
            } else {
                append_scratch(i, at - i);
            }
            scratch_.push_back(QUOTE);
            i = at + 2;
            continue;
        }
        // Closing quote.
        if (span.scratch) append_scratch(i, at - i);
        else span.len = at - span.off;
        const size_t after = at + 1;
        if (after < n && !special_[static_cast<unsigned char>(text_[after])]) {
            if (!span.scratch) {
                const size_t from = span.off, len = span.len;
                span = {scratch_.size(), 0, true};
                append_scratch(from, len);
            }
            read_unquoted(span, after);
        } else {
            pos_ = after;
        }
        return;
    }
}

Reader::Step Reader::next() {
    const size_t n = text_.size();
    // Empty lines make no record. A line-end byte that is the delimiter is a delimiter instead.
    while (pos_ < n && (text_[pos_] == '\n' || text_[pos_] == '\r') &&
           static_cast<uint8_t>(text_[pos_]) != delim_)
        ++pos_;
    if (pos_ >= n) return Step::End;
    const size_t record_start = pos_;
    ++record_;
    cells_.clear();
    copied_.clear();
    scratch_.clear();
    const char* const base = text_.data();
    const auto delim = static_cast<char>(delim_);
    const bool quotes = delim_ != static_cast<uint8_t>(QUOTE);
    // The position is kept here and written back around a quoted cell, which reads it: stored
    // beside each cell's view, it would be stored and loaded again for every cell.
    size_t pos = pos_;
    const char* block_at = block_at_;  // cell_end's block, here for the same reason
    unsigned block_mask = block_mask_;
    for (;;) {
        if (pos < n && base[pos] == QUOTE && quotes) {
            pos_ = pos;
            Span span{pos, 0, false};
            read_quoted(span);
            pos = pos_;
            if (span.scratch) {
                // Its view is made once the record is complete: scratch_ may still move.
                span.len = scratch_.size() - span.off;
                copied_.push_back({cells_.size(), span.off, span.len});
                cells_.emplace_back();
            } else {
                cells_.emplace_back(base + span.off, span.len);
            }
        } else {
            // The usual cell, unquoted, searched for here: the search's set-up stays out of the
            // loop over the record's cells.
            const char* end = cell_end(base + pos, base + n, delim, block_at, block_mask);
            cells_.emplace_back(base + pos, static_cast<size_t>(end - (base + pos)));
            pos = static_cast<size_t>(end - base);
        }
        if (pos >= n) break;
        const auto c = static_cast<uint8_t>(base[pos]);
        ++pos;
        if (c == delim_) continue;
        if (c == '\r' && pos < n && base[pos] == '\n' && delim_ != '\n') ++pos;
        break;
    }
    pos_ = pos;
    block_at_ = block_at;
    block_mask_ = block_mask;
    for (const Copied& c : copied_) cells_[c.index] = std::string_view(scratch_.data() + c.off, c.len);
    // Only a delimiter byte of 0x80 or above can cut a character of valid UTF-8 text.
    if (delim_ >= 0x80) {
        for (size_t f = 0; f < cells_.size(); ++f) {
            if (!encoding::is_valid_utf8(cells_[f])) {
                error_ = fmt::format("invalid UTF-8 in field {} of record {} (line {})", f + 1, record_,
                                     line_of(record_start));
                cells_.clear();
                pos_ = n;  // nothing after a failure
                return Step::Error;
            }
        }
    }
    return Step::Record;
}

// 1-based line of a byte offset; CR LF counts as one line break. Only error texts need it, so it
// is counted on demand rather than on every byte.
size_t Reader::line_of(size_t offset) const {
    size_t line = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') ++line;
        else if (text_[i] == '\r' && !(i + 1 < text_.size() && text_[i + 1] == '\n')) ++line;
    }
    return line;
}

}  // namespace brevora::csv_reader
