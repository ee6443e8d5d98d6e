// Spreadsheet entry points (.xlsx, .xls, .xlsm, .xlsb, .ods, .xltx, .xltm): the path and bytes
// forms, the mode switch and the mapping of builder messages to errors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "formats/format.h"
#include "formats/spreadsheet/options.h"
#include "formats/spreadsheet/workbook.h"
#include "base/result.h"
#include "modes/mode.h"

namespace brevora::spreadsheet {

// Whether the path ends (ASCII case ignored) in one of the seven spreadsheet extensions.
bool is_supported_spreadsheet(std::string_view path);
// InvalidArgument "Expected a spreadsheet file (.xlsx, .xls, ...), got: {path}" otherwise.
Status ensure_spreadsheet(std::string_view path);

// The entry points below take their options as checked by the format table (modes/arg_rules.h:
// the workbook rows, the mode offered); the Python functions reach them through it.

// Picks the builder by mode and maps its message: "Sheet '{}' not found" is InvalidArgument, every
// other message Parse.
Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view extension, const Options& options);

// The refusal of a mode no builder has, for a caller that did not go through the format table.
ChunkError unchecked_mode(const Options& options);

// The builder of a mode, its options already checked, its text counted against `budget`, the
// call's output budget; nothing for an unknown mode.
std::optional<Result<RecordList>> build_mode_records(ByteView data, std::string_view extension,
                                                     const Options& options, OutputBudget& budget);

// The text chunks of one mode, its options already checked, builder messages mapped as above;
// nothing for a mode name that no builder has.
std::optional<Result<ChunkList>> run_mode(ByteView data, std::string_view extension, const Options& options,
                                          OutputBudget& budget);

// One picture chunk per placement on any sheet of the workbook, then the text chunks of the mode.
// Opens the workbook (Parse) before the builder runs; pictures are collected only when the text
// chunks were made.
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view extension,
                                                      const Options& options);

// The path forms: extension check, file read (Io), then the bytes form.
Result<ChunkList> chunk(std::string_view path, const Options& options);
// The path form of stream::stream_from_bytes (a namespace of that name holds the stream).
Result<std::unique_ptr<ChunkSource>> stream_from_path(std::string_view path, const Options& options);
Result<ChunksWithImages> chunk_with_images(std::string_view path, const Options& options);
// to_markdown::to_markdown with its failure as a Parse error.
Result<std::string> to_markdown_from_bytes(std::string_view bytes, std::string_view extension);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(std::string_view bytes, std::string_view extension);

// The path form of to_markdown::to_markdown (a namespace of that name holds the renderer).
Result<std::string> to_markdown_from_path(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_path(std::string_view path);

// What the reader receives for a workbook given through the generic bytes functions: "default" is
// "row"; rows per chunk from sentences_per_chunk (its default 3 read as 1); headers kept, every
// sheet, empty rows skipped, 2000 characters a chunk. (The format table refuses the page-aware
// mode with paragraphs_per_page 0 before.)
Options map_xlsx_args(const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::spreadsheet
