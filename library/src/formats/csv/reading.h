// The reading stage every CSV entry point shares: decoding by encoding name, the first data line,
// delimiter detection, and the chunk record with its row rendering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/json.h"
#include "base/result.h"
#include "codecs/csv_reader.h"

namespace brevora::csv {

// Decoded text: a view of the input itself when it needed no conversion, else an owned copy.
class DecodedText {
public:
    static DecodedText borrowed(std::string_view v) {
        DecodedText d;
        d.view_ = v;
        return d;
    }
    static DecodedText owned(std::string s) {
        DecodedText d;
        d.storage_ = std::move(s);
        d.owns_ = true;
        return d;
    }
    std::string_view text() const { return owns_ ? std::string_view(storage_) : view_; }

private:
    std::string storage_;
    std::string_view view_;
    bool owns_ = false;
};

// "auto", "utf-8", "utf-8-bom", "latin-1" or "windows-1252" (ASCII case ignored). Fails (Parse)
// with "Unsupported encoding: {}" for any other name and "Failed to decode CSV bytes as {} without
// replacement" for malformed input; under "auto" malformed input, and input without a mark that
// looks like UTF-16, is decoded by encoding::decode_text instead, which cannot fail.
// Valid UTF-8 (and pure ASCII under the single-byte names) is used in place.
Result<DecodedText> decode_bytes(ByteView data, std::string_view encoding_name);

// The first line (split at LF, a CR before it kept) whose trimmed form is neither empty nor starts
// with "#"; untrimmed, borrowed from the text.
std::optional<std::string_view> first_data_line(std::string_view text);
// decode_bytes, then first_data_line, copied out.
Result<std::optional<std::string>> first_data_line_of(ByteView data, std::string_view encoding_name);

// ',', TAB, ';' or '|': the most frequent outside double quotes, earlier ones winning ties; ','
// when none occurs.
char detect_delimiter(std::string_view line);

// The delimiter given, or detected from the first data line of the text (',' without one).
uint8_t choose_delimiter(std::optional<uint8_t> given, std::string_view text);

// One record: cells borrowed from the decoded text, or from `store` for cells the reader copied
// (doubled quotes undone), so a row outlives the reader's next record.
struct Row {
    std::vector<std::string_view> cells;
    std::vector<char> store;  // a vector, not a string: moving a Row must not move the bytes
    // Takes the reader's record: its cells' views and the copy holding the cells not in the text,
    // each handed over in exchange for the room `cells` and `store` had.
    void assign(csv_reader::Reader& reader);
};

// True when some cell is not blank after trimming white space.
bool has_content(const std::vector<std::string_view>& cells);

// "{key}: {value}" for each column up to the longer of names and row, joined by " | "; the key is
// the name when it is not blank, else "Column {i+1}"; a missing cell is the empty text.
std::string serialize_row_kv(const std::vector<std::string>& names, const std::vector<std::string_view>& row);

// The delimiter as its one character (U+0000 to U+00FF).
std::string delimiter_text(uint8_t delimiter);

}  // namespace brevora::csv
