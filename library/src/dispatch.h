// Routing of a document given as bytes plus a file name to its format by the name's extension.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"
#include "format_table.h"
#include "formats/csv/csv.h"
#include "formats/xlsx/xlsx.h"

namespace brevora::dispatch {

// The lower-cased extension of the file name's last path component ("" when it has none).
using formats::ext_of;

// The format that claims a lower-cased extension (none when no format does).
inline const formats::Format* format_of(std::string_view ext) { return format_for_extension(ext); }

// What the table and workbook readers receive through these functions.
using csv::CsvArgs;
using csv::csv_delimiter_for;
using csv::map_csv_args;
using xlsx::map_xlsx_args;
using xlsx::XlsxArgs;

// Unguarded routing bodies (the plain routes of the picture operations call these).
Result<ChunkList> get_chunks_from_bytes_inner(ByteView data, std::string_view filename,
                                              const modes::ModeParams& params);
Result<std::string> get_markdown_from_bytes_inner(ByteView data, std::string_view filename);

// The four public operations; each turns an internal fault of a reader into the Parse error
// "internal parser panic: {}".
Result<ChunkList> get_chunks_from_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params);
Result<std::string> get_markdown_from_bytes(ByteView data, std::string_view filename);
Result<ChunksWithImages> get_chunks_with_images_from_bytes(ByteView data, std::string_view filename,
                                                           const modes::ModeParams& params);
Result<MarkdownWithImages> get_markdown_with_images_from_bytes(ByteView data, std::string_view filename);

}  // namespace brevora::dispatch
