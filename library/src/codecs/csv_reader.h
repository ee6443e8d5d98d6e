// Delimited-text reader: one record at a time over UTF-8 text held in memory.
//
// Dialect: a one-byte delimiter (checked before anything else, so any byte may serve); the double
// quote opens a quoted cell only at the start of a cell, and two double quotes inside it stand for
// one; a quoted cell may span line ends; text after the closing quote joins the cell ("ab"cd is
// abcd); a quote inside an unquoted cell is literal; a quote left open runs to the end of the
// input. Records end at LF, CR or CR LF; an empty line is no record. Records may differ in length
// and cells are never trimmed. No header handling: every record is data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::csv_reader {

class Reader {
public:
    enum class Step { Record, End, Error };

    Reader(std::string_view text, uint8_t delimiter);

    // Reads the next record. On Record, cells() holds it until the next call; on Error, error()
    // names the field, record and line. The reader fails only when a delimiter byte of 0x80 or
    // above cuts a multi-byte character, leaving a cell that is not valid UTF-8.
    Step next();

    const std::vector<std::string_view>& cells() const { return cells_; }
    const std::string& error() const { return error_; }
    // True when the cell views point into the text itself (not into the reader's scratch copy of
    // a cell whose doubled quotes were undone), so they outlive the next call.
    bool in_text(std::string_view cell) const {
        return cell.data() >= text_.data() && cell.data() + cell.size() <= text_.data() + text_.size();
    }
    std::string_view text() const { return text_; }
    // Bytes of the text read so far.
    size_t position() const { return pos_; }
    // Gives the copy that holds this record's cells not in the text to `store`, and takes `store`'s
    // room for the records after: the cells' views stay valid, into `store` now. Nothing is
    // copied, so a huge quoted cell is never held twice.
    void hand_copies_to(std::vector<char>& store) noexcept { scratch_.swap(store); }
    // Gives this record's cells to `cells`, taking its room for the records after; cells() is
    // empty until the next record. A record's views change hands without being copied.
    void hand_cells_to(std::vector<std::string_view>& cells) noexcept {
        cells_.swap(cells);
        cells_.clear();
    }

private:
    struct Span {
        size_t off;
        size_t len;
        bool scratch;  // off is into scratch_, not text_
    };

    void read_quoted(Span& span);
    void append_scratch(size_t from, size_t len);  // text_[from, from + len) onto scratch_
    void read_unquoted(Span& span, size_t start);
    size_t line_of(size_t offset) const;

    std::string_view text_;
    size_t pos_ = 0;
    uint8_t delim_;
    bool special_[256] = {};  // delimiter, CR, LF
    // The last 16-byte block of the text searched for cell ends (null for none) and the
    // delimiters and line ends in it, a bit each: a pure function of the text, valid for any cell.
    const char* block_at_ = nullptr;
    unsigned block_mask_ = 0;
    size_t record_ = 0;
    struct Copied {
        size_t index;  // of the cell in cells_
        size_t off;
        size_t len;
    };
    std::vector<std::string_view> cells_;
    std::vector<Copied> copied_;  // cells held in scratch_
    std::vector<char> scratch_;  // a vector, not a string: handing it on must not move its bytes
    std::string error_;
};

}  // namespace brevora::csv_reader
