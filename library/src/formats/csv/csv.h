// CSV and TSV entry points: the mode switch and the conversion to chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "formats/csv/options.h"
#include "formats/csv/reading.h"
#include "base/result.h"
#include "formats/format.h"
#include "modes/mode.h"

namespace brevora::csv {

// InvalidArgument "Expected .csv or .tsv file path, got: {}" unless the path ends in ".csv" or
// ".tsv" (any case).
Status ensure_table(std::string_view path);

// ensure_table, then the file is read (Io on failure) and handed to build_chunks. The options are
// checked before, by the format table (the mode named first, then every size whatever the mode).
Result<ChunkList> chunk(std::string_view path, const Options& options);

// The sliding window mode runs the window builder, every other mode the row builder; the options
// already checked. The reading stage's failures are Parse errors.
Result<ChunkList> build_chunks(ByteView data, const Options& options);
// chunk and build_chunks handing their chunks to `sink` as they are made: the row builder's in
// batches, the window builder's whole.
Status produce(std::string_view path, const Options& options, const ChunkBatchSink& sink);
Status produce_chunks(ByteView data, const Options& options, const ChunkBatchSink& sink);

// The table as one Markdown pipe table (to_markdown::csv_to_markdown_from_bytes).
Result<std::string> to_markdown_from_bytes(ByteView data, std::optional<uint8_t> delimiter, std::string_view encoding);
// The file's table as one Markdown pipe table, whatever the path's extension
// (to_markdown::csv_to_markdown).
Result<std::string> to_markdown_from_path(std::string_view path, std::optional<uint8_t> delimiter, std::string_view encoding);

// What the reader receives for a table given through the generic bytes functions: "default" is
// "row"; rows per chunk from paragraphs_per_page in the page-aware mode, else from
// sentences_per_chunk (0 read as 1); headers kept, the delimiter by extension ("tsv": tab, else
// detected), the encoding detected, empty rows skipped.
Options map_csv_args(std::string_view ext, const modes::ModeParams& params);
std::optional<uint8_t> csv_delimiter_for(std::string_view ext);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::csv
