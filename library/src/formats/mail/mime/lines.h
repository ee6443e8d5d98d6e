// Lines and header fields: lines end in CRLF or LF; a field is a name of printable ASCII without
// ":" (blanks may follow it), then ":"; a line beginning with a blank or tab continues a field.
#pragma once

#include <cstddef>
#include <string_view>

namespace brevora::mail::mime::detail {

struct Line {
    size_t start = 0;
    size_t content_end = 0;  // before the line break
    size_t next = 0;         // after the line break (the end of the input for a last line)
};

Line line_at(std::string_view s, size_t pos);
// Length of the line break that ends just before `start` (0, 1 for LF or 2 for CRLF).
size_t break_before(std::string_view s, size_t start);

// The header fields the parser keeps. Message fields first, in the order of Field.
enum class Kept : unsigned char {
    Subject, From, To, Cc, Bcc, Date, MessageId, InReplyTo, References,
    ContentType, ContentDisposition, ContentTransferEncoding, None
};

// When `line` is a field: true, with its name's kept identity and the value after the ":".
bool read_field(std::string_view line, Kept& kept, std::string_view& value);

// True when `line` is "--", the boundary, an optional "--", then only blanks; `close` tells
// whether the "--" after the boundary was there.
bool is_delimiter(std::string_view line, std::string_view boundary, bool& close);

}  // namespace brevora::mail::mime::detail
