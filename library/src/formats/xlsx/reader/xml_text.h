// Text helpers of the OOXML and OpenDocument cell readers.
#pragma once

#include <string>
#include <string_view>

#include "platform/xml_reader.h"

namespace brevora::xlsx::reader {

// Appends a Text, CData or Reference event's text (references resolved) to `out`.
void append_event_text(const xml::Event& ev, std::string& out);

// Decodes OOXML "_xHHHH_" escapes (UTF-16 code units; a surrogate pair spans two escapes; an
// unpaired surrogate becomes U+FFFD) in place.
void decode_x_escapes(std::string& text);

// Replaces malformed UTF-8 with U+FFFD (valid text is left alone).
void make_valid_utf8(std::string& text);

// The decoded value of the first attribute of that local name, or nothing.
bool attr_local(const xml::Event& ev, std::string_view local, std::string_view& raw);

}  // namespace brevora::xlsx::reader
