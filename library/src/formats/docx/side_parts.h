// Readers of a Word package's side parts: parts by name or name prefix, notes, and the plain text
// of a part's text elements (scanned as text, not parsed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "codecs/zip_archive.h"

namespace brevora::docx {

using NotesMap = std::unordered_map<std::string, std::string>;
using PartText = Result<std::optional<std::string>>;

// Why a Word package did not open as a ZIP archive: "Encrypted .docx files are not supported
// (password protected)" for a password-protected one, else "{prefix}{zip_error}".
std::string package_open_failure(std::string_view bytes, std::string_view prefix, std::string_view zip_error);

// The part's text; none when there is no such entry; "Failed to open {}: {}",
// "{} is too large after decompression: {} bytes (limit: {} bytes)" or "Failed to read {}: {}".
PartText read_zip_entry(zip::Archive& archive, std::string_view name, uint64_t cap);

// As read_zip_entry for the first entry in archive order whose name begins with the prefix.
PartText read_first_prefixed_entry(zip::Archive& archive, std::string_view prefix, uint64_t cap);

// Entries whose names begin with the prefix.
Result<uint64_t> count_prefixed_entries(zip::Archive& archive, std::string_view prefix);

// The raw value of an attribute of the text's first tag (exact name, at a name boundary).
std::optional<std::string> first_tag_attr(std::string_view xml_text, std::string_view name);

// Note id -> trimmed note text of every "footnote" or "endnote" element that is no separator.
NotesMap extract_notes_map(std::string_view xml_text, std::string_view tag);

// The unescaped contents of the "w:t" elements as Word shows them: elements that touch join
// without a space, a paragraph end, break or tab between two puts one there; trimmed.
Result<std::string> extract_text_from_xml(std::string_view xml_text);

}  // namespace brevora::docx
