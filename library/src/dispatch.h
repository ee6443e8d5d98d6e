// Routing of a document given as bytes plus a file name to its format by the name's extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::dispatch {

// The lower-cased extension of the file name's last path component ("" when it has none).
std::string ext_of(std::string_view filename);

enum class Format { None, Md, Txt, Html, Rtf, Pdf, Docx, Pptx, Doc, Ppt, Xlsx, Csv, Json, Ipynb, Eml, Msg, Epub, Odf };

// The format that claims a lower-cased extension (None when no format does).
Format format_of(std::string_view ext);

// What the CSV reader receives for a table given through the generic bytes functions.
struct CsvArgs {
    std::string mode;
    uint64_t rows_per_chunk;
    uint64_t window_size;
    uint64_t overlap;
    bool include_headers;
    std::optional<uint8_t> delimiter;  // none: detected
    std::string encoding;
    bool skip_empty_rows;
    bool operator==(const CsvArgs&) const = default;
};
CsvArgs map_csv_args(std::string_view ext, std::string_view mode, uint64_t window_size, uint64_t overlap,
                     uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);
std::optional<uint8_t> csv_delimiter_for(std::string_view ext);

// What the spreadsheet reader receives; fails for the page-aware mode with paragraphs_per_page 0.
struct XlsxArgs {
    std::string mode;
    uint64_t rows_per_chunk;
    uint64_t window_size;
    uint64_t overlap;
    bool include_headers;
    std::vector<std::string> sheet_names;  // empty: every sheet
    bool skip_empty_rows;
    uint64_t max_chunk_chars;
    bool operator==(const XlsxArgs&) const = default;
};
Result<XlsxArgs> map_xlsx_args(std::string_view mode, uint64_t window_size, uint64_t overlap,
                               uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

// Unguarded routing bodies (the plain routes of the picture operations call these).
Result<ChunkList> get_chunks_from_bytes_inner(ByteView data, std::string_view filename, std::string_view mode,
                                              uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                                              uint64_t paragraphs_per_page);
Result<std::string> get_markdown_from_bytes_inner(ByteView data, std::string_view filename);

// The four public operations; each turns an internal fault of a reader into the Parse error
// "internal parser panic: {}".
Result<ChunkList> get_chunks_from_bytes(ByteView data, std::string_view filename, std::string_view mode,
                                        uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                                        uint64_t paragraphs_per_page);
Result<std::string> get_markdown_from_bytes(ByteView data, std::string_view filename);
Result<ChunksWithImages> get_chunks_with_images_from_bytes(ByteView data, std::string_view filename,
                                                           std::string_view mode, uint64_t window_size,
                                                           uint64_t overlap, uint64_t sentences_per_chunk,
                                                           uint64_t paragraphs_per_page);
Result<MarkdownWithImages> get_markdown_with_images_from_bytes(ByteView data, std::string_view filename);

}  // namespace brevora::dispatch
