/*
 * Turns core chunkers and Markdown converters into function definitions for the Python module.
 * Each builder fills a FunctionDef with a name, an ordered parameter list and a body closure. When
 * called, the body reads its arguments from Args by parameter, packs the mode and sizes into
 * ModeParams, and hands the core call to a runner that yields the Python object. The builders for
 * one fixed mode share mode_function_with and differ in the runner they pick;
 * register_picture_pair and register_aliases also add their definitions to the Registrar.
 */
#include "scheme.h"

#include <cctype>

#include "call.h"
#include "iterators.h"
#include "registry.h"

namespace brevora::py {

namespace params {
// Parameter lists and bodies use these same objects, so the name a function declares and the name
// its body looks up cannot drift apart.
const Param PATH{"file_path", ArgKind::Str};
const Param DATA{"data", ArgKind::Bytes};
const Param FILENAME{"filename", ArgKind::Str};
const Param MODE{"mode", ArgKind::Str};
const Param ROWS{"rows_per_chunk", ArgKind::U64};
const Param WINDOW{"window_size", ArgKind::U64};
const Param OVERLAP{"overlap", ArgKind::U64};
const Param SENTENCES{"sentences_per_chunk", ArgKind::U64};
const Param PARAGRAPHS{"paragraphs_per_page", ArgKind::U64};
const Param MAX_CHARS{"max_chunk_chars", ArgKind::U64};
}  // namespace params

using namespace params;

std::string mode_suffix(modes::Mode mode) { return "_" + std::string(modes::mode_name(mode)); }

// The name sliding_window gives SlidingWindow: an underscore is dropped and raises the next
// letter, and other characters are copied unchanged.
std::string mode_class_part(modes::Mode mode) {
    std::string out;
    bool word_start = true;
    for (char c : modes::mode_name(mode)) {
        if (c == '_') {
            word_start = true;
            continue;
        }
        // std::toupper is undefined for negative values other than EOF, which a plain char may
        // hold, hence the cast to unsigned char.
        out += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        word_start = false;
    }
    return out;
}

std::string format_class_part(std::string_view format) {
    std::string out(format);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// The returned name is a view that owns nothing, so the result must be used while the Args live. A
// name given by the caller is not checked here: whatever mode_of makes of it is passed on together
// with the name.
CallMode call_mode(const Args& a, modes::Mode fixed) {
    if (!a.has(MODE)) return {fixed, modes::mode_name(fixed)};
    const std::string& name = a.str(MODE);
    return {modes::mode_of(name), name};
}

// The values already in `o` are the fallbacks, so set its defaults before this call.
void read_row_options(const Args& a, modes::Mode fixed, modes::RowOptions& o) {
    const CallMode m = call_mode(a, fixed);
    o.mode = m.mode;
    // Copied, so the options own their name, whereas ModeParams is given the view.
    o.name = std::string(m.name);
    o.rows_per_chunk = a.u64_or(ROWS, o.rows_per_chunk);
    o.window_size = a.u64_or(WINDOW, o.window_size);
    o.overlap = a.u64_or(OVERLAP, o.overlap);
}

modes::ModeParams mode_params(const Args& a, modes::Mode fixed) {
    const CallMode m = call_mode(a, fixed);
    // The values are positional and four neighbours are plain integers, so two swapped ones would
    // still compile. A function that takes only window_size, called with 5, gets 5, 1, 3 and 15.
    return modes::ModeParams{m.mode,
                             a.u64_or(WINDOW, DEFAULT_WINDOW_SIZE),
                             a.u64_or(OVERLAP, DEFAULT_OVERLAP),
                             a.u64_or(SENTENCES, DEFAULT_SENTENCES_PER_CHUNK),
                             a.u64_or(PARAGRAPHS, DEFAULT_PARAGRAPHS_PER_PAGE),
                             m.name};
}

const Param& size_param(modes::Size size) {
    switch (size) {
        case modes::Size::WindowSize: return WINDOW;
        case modes::Size::Overlap: return OVERLAP;
        case modes::Size::SentencesPerChunk: return SENTENCES;
        case modes::Size::ParagraphsPerPage: return PARAGRAPHS;
        case modes::Size::RowsPerChunk: return ROWS;
        case modes::Size::MaxChunkChars: return MAX_CHARS;
    }
    // Reached only by a value outside the cases above. A new Size needs its own case, or it would
    // be taken for window_size.
    return WINDOW;
}

std::vector<Param> own_params(modes::Mode mode) {
    std::vector<Param> out;
    // Answered before the mode table is consulted: an unknown mode has no sizes of its own.
    if (mode == modes::Mode::Unknown) return out;
    // The order of the row's filled slots becomes the order of the function's parameters after
    // file_path; empty slots are skipped.
    for (const std::optional<modes::Size>& size : modes::mode_row(mode).own)
        if (size) out.push_back(size_param(*size));
    return out;
}

FunctionDef mode_function_with(std::string name, modes::Mode mode,
                               std::function<PyObject*(const std::string& path, const modes::ModeParams& params)> body) {
    FunctionDef def;
    def.name = std::move(name);
    def.params = {PATH};
    for (const Param& p : own_params(mode)) def.params.push_back(p);
    // No "mode" parameter is declared, so mode_params falls back to the captured mode, and sizes
    // belonging to other modes get their fixed values.
    def.body = [body = std::move(body), mode](Args& a) -> PyObject* { return body(a.str(PATH), mode_params(a, mode)); };
    return def;
}

FunctionDef mode_function(std::string name, modes::Mode mode, PathChunker chunk) {
    // `chunk` is captured by value because the closure outlives this builder; the inner lambda
    // borrows path and p, which last only for the one call.
    return mode_function_with(std::move(name), mode, [chunk](const std::string& path, const modes::ModeParams& p) {
        return run([&] { return chunk(path, p); });
    });
}

FunctionDef mode_images_function(std::string name, modes::Mode mode, PathImageChunker chunk) {
    return mode_function_with(std::move(name), mode, [chunk](const std::string& path, const modes::ModeParams& p) {
        return run_with_images([&] { return chunk(path, p); });
    });
}

FunctionDef produced_mode_function(std::string name, modes::Mode mode, PathProducer produce,
                                   uint64_t produce_min_bytes) {
    auto body = [produce, produce_min_bytes](const std::string& path, const modes::ModeParams& p) {
        // The path goes to the runner as well as to the producer, along with produce_min_bytes; no
        // size is compared here.
        return run_overlapped_on_file([&](const ChunkBatchSink& sink) { return produce(path, p, sink); }, path,
                                      produce_min_bytes);
    };
    return mode_function_with(std::move(name), mode, body);
}

FunctionDef batched_mode_function(std::string name, modes::Mode mode, PathProducer produce) {
    return mode_function_with(std::move(name), mode, [produce](const std::string& path, const modes::ModeParams& p) {
        return run_batched([&](const ChunkBatchSink& sink) { return produce(path, p, sink); });
    });
}

FunctionDef stream_function(std::string name, PathChunker stream) {
    FunctionDef def;
    def.name = std::move(name);
    def.params = {PATH, MODE, WINDOW, OVERLAP, SENTENCES, PARAGRAPHS};
    def.body = [stream](Args& a) -> PyObject* {
        // Without a "mode" argument, mode_params uses Mode::Default.
        return run_stream(
            [&] { return stream(a.str(PATH), mode_params(a)); });
    };
    return def;
}

FunctionDef live_stream_function(std::string name, PathStreamer stream) {
    FunctionDef def;
    def.name = std::move(name);
    def.params = {PATH, MODE, WINDOW, OVERLAP, SENTENCES, PARAGRAPHS};
    def.body = [stream](Args& a) -> PyObject* {
        // Taken before the core runs, so that the mark precedes whatever the call keeps; the
        // iterator receives it with the stream.
        const uint64_t mark = runtime::kept_memory::large_mark();
        auto r = call_released([&] { return stream(a.str(PATH), mode_params(a)); });
        // Two layers of failure: an empty `r` means there is no core result at all, and null tells
        // Python that an error is already set. A core error inside `r` is turned into a Python one
        // next, and only then may the value be moved out.
        if (!r) return nullptr;
        if (!r->ok()) return to_py_err(std::move(*r).error());
        return iterators::from_engine(std::move(r->value()), mark);
    };
    return def;
}

FunctionDef markdown_function(std::string name, PathMarkdown to_markdown) {
    FunctionDef def;
    def.name = std::move(name);
    def.params = {PATH};
    def.body = [to_markdown](Args& a) -> PyObject* {
        return run_markdown([&] { return to_markdown(a.str(PATH)); });
    };
    return def;
}

bool register_picture_pair(Registrar& r, std::string_view format, PathImageChunker chunk,
                           PathImageMarkdown to_markdown) {
    // Owned copy, since a string_view cannot be joined to a literal with +. For docx the pair is
    // chunk_docx_with_images and docx_to_markdown_with_images.
    const std::string f(format);
    FunctionDef chunker;
    chunker.name = "chunk_" + f + "_with_images";
    chunker.params = {PATH, MODE, ROWS, WINDOW, OVERLAP, SENTENCES, PARAGRAPHS, MAX_CHARS};
    chunker.body = [chunk](Args& a) -> PyObject* {
        return run_with_images([&] { return chunk(a.str(PATH), mode_params(a)); });
    };
    // The && keeps the order and stops early: if the chunker cannot be added, the Markdown
    // function is not tried.
    return r.add_function(std::move(chunker)) &&
           r.add_function(markdown_images_function(f + "_to_markdown_with_images", to_markdown));
}

FunctionDef images_function(std::string name, PathImageChunker chunk) {
    // Borrows only the name and parameter list. The null chunker sits in a body that is replaced
    // below before anything can call it.
    FunctionDef def = stream_function(std::move(name), nullptr);
    def.body = [chunk](Args& a) -> PyObject* {
        return run_with_images([&] { return chunk(a.str(PATH), mode_params(a)); });
    };
    return def;
}

FunctionDef markdown_images_function(std::string name, PathImageMarkdown to_markdown) {
    // The null converter is likewise discarded with the body it was captured in.
    FunctionDef def = markdown_function(std::move(name), nullptr);
    def.body = [to_markdown](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return to_markdown(a.str(PATH)); });
    };
    return def;
}

namespace families {

bool register_aliases(Registrar& r, const formats::Format& f) {
    const std::string base = "chunk_" + std::string(f.name);
    for (const formats::Alias& alias : f.python.aliases) {
        std::string name = base + std::string(alias.suffix);
        // With format docx and suffix _section the name is chunk_docx_section. Only the chosen
        // branch runs, so the name is moved once.
        FunctionDef def = alias.pictures ? mode_images_function(std::move(name), alias.mode, f.path.chunk_pictures)
                                         : mode_function(std::move(name), alias.mode, f.path.chunk);
        // Stops at the first failure; aliases added before it are not taken back here.
        if (!r.add_function(std::move(def))) return false;
    }
    return true;
}

}  // namespace families

}  // namespace brevora::py
