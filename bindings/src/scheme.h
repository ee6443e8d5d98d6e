// The function families most formats share: six mode chunkers, a Markdown function and a stream
// function, with fixed values for the mode arguments a function does not take.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "binding.h"
#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/result.h"
#include "formats/format.h"
#include "modes/mode.h"

namespace brevora::py {

using ::brevora::formats::PathChunker;
using ::brevora::formats::PathMarkdown;
// A stream whose producer runs on after the call: the path is read in the call, the rest later.
using PathStreamer = Result<std::unique_ptr<ChunkSource>> (*)(std::string_view path,
                                                              const modes::ModeParams& params);

// A chunker that hands its chunks on in batches as it makes them (see run_overlapped).
using PathProducer = Status (*)(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink);

// The five mode arguments of a call from Python, at positions `first` (the mode's name) to
// first + 4; the name stays in `a`.
modes::ModeParams mode_params(const Args& a, size_t first);
// The same from the spreadsheet-style signature (file_path, mode, rows_per_chunk, window_size,
// overlap, sentences_per_chunk, paragraphs_per_page, max_chunk_chars): rows_per_chunk is skipped.
modes::ModeParams sheet_style_mode_params(const Args& a);

// The fixed values of the mode arguments a function does not take.
inline constexpr uint64_t kDefaultWindowSize = 3;
inline constexpr uint64_t kDefaultOverlap = 1;
inline constexpr uint64_t kDefaultSentencesPerChunk = 3;
inline constexpr uint64_t kDefaultParagraphsPerPage = 15;

// A function that chunks a path in one fixed mode, taking only that mode's own parameters.
FunctionDef mode_function(std::string name, std::string mode, PathChunker chunk);

// As mode_function, the chunks converted while the core makes them (run_overlapped).
FunctionDef produced_mode_function(std::string name, std::string mode, PathProducer produce,
                                   uint64_t produce_min_bytes);

// The four mode arguments of a call: the mode's own as given, the others fixed.
struct ModeSizes {
    uint64_t window_size = kDefaultWindowSize;
    uint64_t overlap = kDefaultOverlap;
    uint64_t sentences_per_chunk = kDefaultSentencesPerChunk;
    uint64_t paragraphs_per_page = kDefaultParagraphsPerPage;

    modes::ModeParams params(std::string_view mode) const {
        return modes::parse(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
    }
};

// As mode_function (same parameters), with the work done by `body`.
FunctionDef mode_function_with(std::string name, std::string mode,
                               std::function<PyObject*(const std::string& path, const ModeSizes& sizes)> body);

// Adds, in order: chunk_{f}, chunk_{f}_section, chunk_{f}_semantic, chunk_{f}_sentence,
// chunk_{f}_page_aware, chunk_{f}_sliding_window, {f}_to_markdown, stream_{f}_chunks.
// With a `produce`, the six chunk functions call it instead of `chunk` and convert its chunks
// while it makes them (a file under `produce_min_bytes` after it: see run_overlapped).
bool register_scheme(Registrar& r, std::string_view format, PathChunker chunk, PathMarkdown to_markdown,
                     PathChunker stream, PathProducer produce = nullptr, uint64_t produce_min_bytes = 0);

// stream_{f}_chunks(file_path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page)
FunctionDef stream_function(std::string name, PathChunker stream);

// As stream_function, with a live source: each step waits for the producer's next result.
FunctionDef live_stream_function(std::string name, PathStreamer stream);

// {f}_to_markdown(file_path)
FunctionDef markdown_function(std::string name, PathMarkdown to_markdown);

using ::brevora::formats::PathPictureChunker;
using ::brevora::formats::PathPictureMarkdown;
using PathImageChunker = PathPictureChunker;
using PathImageMarkdown = PathPictureMarkdown;

// chunk_{f}_with_images(file_path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page)
FunctionDef images_function(std::string name, PathImageChunker chunk);
// {f}_to_markdown_with_images(file_path)
FunctionDef markdown_images_function(std::string name, PathImageMarkdown to_markdown);

// Adds, in order, the picture pair of a document format whose picture chunker has the
// spreadsheet-style signature:
//   chunk_{f}_with_images(file_path, mode, rows_per_chunk, window_size, overlap,
//                         sentences_per_chunk, paragraphs_per_page, max_chunk_chars)
//   {f}_to_markdown_with_images(file_path)
// rows_per_chunk and max_chunk_chars are converted like every integer argument, then dropped:
// the document chunkers take no such values.
bool register_picture_pair(Registrar& r, std::string_view format, PathImageChunker chunk,
                           PathImageMarkdown to_markdown);

}  // namespace brevora::py
