// Pieces of the encoding layer shared between its files and reachable from the unit tests.
// Readers use codecs/encoding/encoding.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "codecs/encoding/encoding.h"

namespace brevora::encoding {

// The WHATWG label table, in its (sorted) order: (label, canonical encoding name). "replacement"
// appears as a target here although for_label reports it as no encoding.
size_t label_count();
std::pair<std::string_view, std::string_view> label_at(size_t i);

// Number of leading bytes of `data` that form well-formed UTF-8 (data.size() when all do). A
// sequence cut off by the end of the data is not counted.
size_t utf8_valid_prefix(std::string_view data);

// Appends the UTF-8 decoding of `data` to `out`, one U+FFFD per maximal malformed subsequence.
void append_utf8_lossy(std::string& out, std::string_view data);

// Appends the decoding of `data` in an encoding that is neither UTF-8 nor UTF-16 (single-byte
// tables and x-user-defined of our own, the multi-byte encodings through ICU). `name` is a
// canonical WHATWG name; false (nothing appended) when it names no such encoding.
bool append_legacy(std::string& out, std::string_view data, std::string_view name);

// Makes the calling thread's cache of multi-byte converters exist (its first use registers a
// per-thread destructor, which the C library cannot do once memory is exhausted).
void prepare_thread_converters() noexcept;

// The WHATWG encoding for a name the charset detector gives (windows-1252 when none fits).
Encoding encoding_for_detector_name(std::string_view name);

}  // namespace brevora::encoding
