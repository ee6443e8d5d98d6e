// A notebook text as the file stores it: one JSON string, or an array whose string elements run
// together. The pieces are views into the parsed document, so reading a text copies nothing until
// the part that is kept is written out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json_reader/json_reader.h"

namespace brevora::ipynb::extract {

// The member `key` of an object; an empty value when there is none or `obj` is no object.
inline json_reader::Value lookup(json_reader::Value obj, std::string_view key) {
    return obj.find(key).value_or(json_reader::Value());
}

struct TextPieces {
    std::vector<std::string_view> parts;

    static TextPieces of(json_reader::Value v);
    size_t total_bytes() const;
    std::string joined() const;
};

// The text of `v` (as TextPieces::of reads it) appended to `out` without the white space at its
// end; no list of pieces is made.
void append_trimmed_end(std::string& out, json_reader::Value v);

// What append_trimmed_capped(out, TextPieces::of(v), false) appends, without a list of pieces
// when the text is within the cap.
void append_trimmed_end_capped(std::string& out, json_reader::Value v);

// The pieces with white space removed at the end (and at the start when `trim_start`), cut to
// IPYNB_OUTPUT_CAP_CHARS characters with the truncation note. Only the kept characters are copied.
// Empty when the text is blank.
std::string trimmed_capped(const TextPieces& text, bool trim_start);
// The same appended to `out`; nothing when the text is blank.
void append_trimmed_capped(std::string& out, const TextPieces& text, bool trim_start);

// The pieces with every Unicode white space character removed; a picture's Base64 text.
std::string without_white_space(const TextPieces& text);

// A picture payload's bytes: text of 1 to IPYNB_BASE64_MAX_BYTES bytes, white space removed, read
// as strict Base64. Nothing for a payload that is empty (or only white space), too long or not Base64; a long one is
// refused before anything is copied.
std::optional<std::string> decode_picture(const TextPieces& text);

// Whether decode_picture gives bytes for the payload, found without copying or decoding it.
bool is_picture(const TextPieces& text);

// decode_picture's bytes when `decode`; otherwise an empty text where it would give bytes, for a
// caller that names the picture but keeps no picture.
std::optional<std::string> read_picture(const TextPieces& text, bool decode);

// The truncation note written after a cut output.
inline constexpr std::string_view TRUNCATION_NOTE = "\n\u2026[output truncated]";

}  // namespace brevora::ipynb::extract
