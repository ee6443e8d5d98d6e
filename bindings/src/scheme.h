// The pieces the function families are made of: chunkers in one fixed mode, Markdown, stream and
// picture functions, with fixed values for the mode arguments a function does not take.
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
#include "modes/arg_rules.h"
#include "modes/mode.h"

namespace brevora::py {

using ::brevora::formats::PathChunker;
using ::brevora::formats::PathMarkdown;
using ::brevora::formats::PathProducer;
using ::brevora::formats::PathStreamer;

// The parameters the families share.
namespace params {
extern const Param PATH;       // file_path
extern const Param DATA;       // data
extern const Param FILENAME;   // filename
extern const Param MODE;       // mode
extern const Param ROWS;       // rows_per_chunk
extern const Param WINDOW;     // window_size
extern const Param OVERLAP;    // overlap
extern const Param SENTENCES;  // sentences_per_chunk
extern const Param PARAGRAPHS; // paragraphs_per_page
extern const Param MAX_CHARS;   // max_chunk_chars
}  // namespace params

// "_section" for Section: the suffix of a function's name that names its mode.
std::string mode_suffix(modes::Mode mode);
// "SlidingWindow" for SlidingWindow: the mode's part of a class name.
std::string mode_class_part(modes::Mode mode);
// "Docx" for "docx": a format's part of a class name.
std::string format_class_part(std::string_view format);

// The mode arguments of a document call, read by name: the function's "mode" argument, else the
// mode the function is fixed to; each size the function takes, else its fixed value.
modes::ModeParams mode_params(const Args& a, modes::Mode fixed = modes::Mode::Default);

// The call's mode: its "mode" argument looked up once in the mode table (the name kept for the
// messages that quote it), else the mode the function is fixed to.
struct CallMode {
    modes::Mode mode;
    std::string_view name;
};
CallMode call_mode(const Args& a, modes::Mode fixed);

// The row arguments of tables and workbooks, read by name into `o`: the call's mode, and each size
// the function takes (the others keep `o`'s defaults).
void read_row_options(const Args& a, modes::Mode fixed, modes::RowOptions& o);

// The fixed values of the mode arguments a function does not take.
inline constexpr uint64_t DEFAULT_WINDOW_SIZE = 3;
inline constexpr uint64_t DEFAULT_OVERLAP = 1;
inline constexpr uint64_t DEFAULT_SENTENCES_PER_CHUNK = 3;
inline constexpr uint64_t DEFAULT_PARAGRAPHS_PER_PAGE = 15;

// The parameters a chunker fixed to `mode` takes after file_path: the mode's own sizes.
std::vector<Param> own_params(modes::Mode mode);

// A function that chunks a path in one fixed mode, taking only that mode's own parameters.
FunctionDef mode_function(std::string name, modes::Mode mode, PathChunker chunk);

// As mode_function, the chunks converted while the core makes them (run_overlapped).
FunctionDef produced_mode_function(std::string name, modes::Mode mode, PathProducer produce,
                                   uint64_t produce_min_bytes);
// As mode_function, each batch of chunks converted as soon as the core makes it, on the calling
// thread (run_batched).
FunctionDef batched_mode_function(std::string name, modes::Mode mode, PathProducer produce);

// As mode_function (same parameters), with the work done by `body`.
FunctionDef mode_function_with(std::string name, modes::Mode mode,
                               std::function<PyObject*(const std::string& path, const modes::ModeParams& params)> body);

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

// As mode_function, the picture chunker: (chunk dicts, [(name, bytes)]).
FunctionDef mode_images_function(std::string name, modes::Mode mode, PathImageChunker chunk);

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
