// What every format exports about itself: its name, the extensions it claims, the modes it offers,
// its entry points and the shape of its Python functions. The format table at the top of the core
// lists one of these per format; dispatch and the bindings loop over that table instead of naming
// formats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/call_context.h"
#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/result.h"
#include "modes/arg_rules.h"
#include "modes/mode.h"
#include "modes/row_options.h"

namespace brevora::formats {

// A bytes entry point: a document given as bytes with its file name (a few formats read the name:
// the variant, the chunks' source), and for chunking the call's mode, whose arguments the format
// table checks before (Format::args). Dispatch calls it with the context it made for the call; a
// format whose reader needs nothing of the context registers the form without it. A caller that has no context (a
// test, a fuzz target) calls it without one and it makes the call's own, sized on the bytes.
template <typename R, typename... Args>
class BytesEntry {
public:
    using WithCall = R (*)(ByteView, std::string_view, const Args&..., CallContext&);
    using Plain = R (*)(ByteView, std::string_view, const Args&...);

    constexpr BytesEntry() = default;
    constexpr BytesEntry(std::nullptr_t) {}
    constexpr BytesEntry(WithCall f) : with_call_(f) {}
    constexpr BytesEntry(Plain f) : plain_(f) {}

    R operator()(ByteView data, std::string_view filename, const Args&... args, CallContext& call) const {
        return with_call_ ? with_call_(data, filename, args..., call) : plain_(data, filename, args...);
    }
    R operator()(ByteView data, std::string_view filename, const Args&... args) const {
        if (!with_call_) return plain_(data, filename, args...);
        CallContext call(data.size());
        return with_call_(data, filename, args..., call);
    }
    constexpr explicit operator bool() const { return with_call_ || plain_; }

private:
    WithCall with_call_ = nullptr;
    Plain plain_ = nullptr;
};

using BytesChunker = BytesEntry<Result<ChunkList>, modes::ModeParams>;
using BytesMarkdown = BytesEntry<Result<std::string>>;
using BytesPictureChunker = BytesEntry<Result<ChunksWithImages>, modes::ModeParams>;
using BytesPictureMarkdown = BytesEntry<Result<MarkdownWithImages>>;
// Chunks handed to the sink in order as they are made.
using BytesProducer = Status (*)(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink);

// The path forms the document formats share (tables and workbooks take arguments of their own:
// TableEntries, WorkbookEntries).
using PathChunker = Result<ChunkList> (*)(std::string_view path, const modes::ModeParams& params);
using PathMarkdown = Result<std::string> (*)(std::string_view path);
using PathPictureChunker = Result<ChunksWithImages> (*)(std::string_view path, const modes::ModeParams& params);
using PathPictureMarkdown = Result<MarkdownWithImages> (*)(std::string_view path);
// Chunks handed to the sink in order as they are made.
using PathProducer = Status (*)(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink);
// A stream whose producer runs on after the call: the path is read in the call, the rest later.
using PathStreamer = Result<std::unique_ptr<ChunkSource>> (*)(std::string_view path,
                                                              const modes::ModeParams& params);

// The bytes forms: every format chunks and converts bytes. Absent: the format has no pictures (the
// plain route, with none) or no incremental form.
struct BytesEntries {
    BytesChunker chunk;
    BytesMarkdown markdown;
    BytesPictureChunker chunk_pictures = nullptr;
    BytesPictureMarkdown markdown_pictures = nullptr;
    BytesProducer produce = nullptr;
    // `produce` hands on an input under this size in one batch, built whole: a caller then gains
    // nothing by running it beside the conversion.
    uint64_t produce_min_bytes = 0;
};

// The path forms; absent where the format's own differ from these shapes.
struct PathEntries {
    PathChunker chunk = nullptr;
    PathMarkdown markdown = nullptr;
    PathPictureChunker chunk_pictures = nullptr;
    PathPictureMarkdown markdown_pictures = nullptr;
    PathChunker stream = nullptr;
    // Hands chunks on as it makes them; used in place of `chunk` (under bytes.produce_min_bytes the
    // chunks come in one batch).
    PathProducer produce = nullptr;
    // In place of `stream`: a stream whose steps wait for the producer.
    PathStreamer live_stream = nullptr;
};

// The forms of the row families, whose calls take options of their own: a delimited table's
// chunker from a path and from bytes; a workbook's chunker, stream and picture chunker from a path.
// Absent for every other format.
struct TableEntries {
    Result<ChunkList> (*chunk)(std::string_view path, const modes::TableOptions& options) = nullptr;
    Result<ChunkList> (*chunk_bytes)(ByteView data, const modes::TableOptions& options) = nullptr;
    // The same chunks handed on in batches as they are made.
    Status (*produce)(std::string_view path, const modes::TableOptions& options, const ChunkBatchSink& sink) = nullptr;
    Status (*produce_bytes)(ByteView data, const modes::TableOptions& options, const ChunkBatchSink& sink) = nullptr;
};
struct WorkbookEntries {
    Result<ChunkList> (*chunk)(std::string_view path, const modes::WorkbookOptions& options) = nullptr;
    Result<std::unique_ptr<ChunkSource>> (*stream)(std::string_view path,
                                                   const modes::WorkbookOptions& options) = nullptr;
    Result<ChunksWithImages> (*chunk_pictures)(std::string_view path, const modes::WorkbookOptions& options) = nullptr;
};

// The function families of the Python module. Each has one maker in the bindings; a format names
// its family and what varies within it.
enum class Family : uint8_t {
    // chunk_{f} and chunk_{f}_{mode} for each other mode of the set, {f}_to_markdown,
    // stream_{f}_chunks, then the picture pair where the format has pictures.
    Document,
    // chunk_{f} (structural) and chunk_{f}_{mode} for the other document modes, their streams,
    // chunk_{f}_{mode}_with_images for every mode, then the two Markdown functions.
    Paragraph,
    Table,     // delimited tables, with arguments of their own
    Workbook,  // workbooks, with arguments of their own
};

// How chunk_{f}_with_images of the Document family takes its arguments: those of the mode
// chunkers (mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page), or the
// workbook's list (mode, rows_per_chunk, ..., max_chunk_chars), whose two extra sizes are checked
// and then not used.
enum class PictureArgs : uint8_t { Modes, Sheet };

// The stream functions of the Paragraph family: chunk_{f}_{mode}_stream per mode, each returning a
// class of its own, or one stream_{f}_chunks with one class. Either way the dicts are made at the
// call.
enum class DictStreams : uint8_t { PerMode, One };

// A further name for a chunker in a fixed mode, registered after the family's functions.
struct Alias {
    std::string_view suffix;  // of chunk_{f}
    modes::Mode mode;
    bool pictures;            // the picture chunker, else the plain one
};

// What the Python functions of a format need beyond its entry points.
struct PythonFunctions {
    Family family = Family::Document;
    PictureArgs picture_args = PictureArgs::Modes;
    DictStreams dict_streams = DictStreams::PerMode;
    std::span<const Alias> aliases = {};
    // What the functions read, as their documentation names it: "a PDF (.pdf)".
    std::string_view description = {};
};

// When a call's arguments are held to the rule table (modes/arg_rules.h), measured against the
// reading of its document. The format table's boundary checks every call as it enters; a later
// stage means only that, when the arguments fail, what reading the document up to that stage
// reports is reported instead, so a missing file or a broken package still comes first.
enum class CheckAt : uint8_t {
    Call,        // before anything is read
    PathTested,  // after the path form's test of its path (a bytes form has none)
    Opened,      // ... and after the file is opened (a bytes form has its bytes)
    Loaded,      // after the document has loaded: `Arguments::load` where the format has one, else
                 // the form's Markdown counterpart, which loads it as the form would
    FirstStep,   // at a live stream's first step: the stream is handed out and refuses as it
                 // chunks what it loaded (the pipeline's check)
};

// One step of a form's check and the stage it waits for: the rows of one group of the rule table
// (`sizes_at`), or the mode against the format's set (`mode_at`), refused in the format's words or
// in the form's own.
struct CheckStep {
    enum class On : uint8_t { Sizes, Mode };
    On on = On::Sizes;
    CheckAt at = CheckAt::Call;
    modes::Checks rows = modes::Checks::Document;
    std::optional<modes::Refusal> refusal = {};
};
constexpr CheckStep sizes_at(CheckAt at, modes::Checks rows = modes::Checks::Document) {
    return {CheckStep::On::Sizes, at, rows};
}
constexpr CheckStep mode_at(CheckAt at, std::optional<modes::Refusal> refusal = {}) {
    return {CheckStep::On::Mode, at, modes::Checks::Document, refusal};
}

// A form's order: its steps, the first that fails giving the call's error. Each step waits for a
// stage no earlier than the one before.
class CheckOrder {
public:
    static constexpr size_t MAX_STEPS = 4;

    // A document call's: the chosen mode's sizes (the Document rows) at `sizes`, then the mode
    // offered at `name`.
    constexpr CheckOrder(CheckAt sizes = CheckAt::Call, CheckAt name = CheckAt::Call)
        : steps_{sizes_at(sizes), mode_at(name)}, count_(2) {}

    // The steps as given, for the row families, whose orders differ by form.
    template <typename... Steps>
    static constexpr CheckOrder of(Steps... steps) {
        static_assert(sizeof...(Steps) <= MAX_STEPS);
        CheckOrder order;
        order.steps_ = {steps...};
        order.count_ = sizeof...(Steps);
        return order;
    }

    constexpr std::span<const CheckStep> steps() const { return {steps_.data(), count_}; }

private:
    std::array<CheckStep, MAX_STEPS> steps_{};
    size_t count_ = 0;
};

// What a path form reports before it reads its file (InvalidArgument on a path it does not take).
using PathTest = Status (*)(std::string_view path);
// What loading the document reports (Parse on a broken one).
using LoadTest = Status (*)(ByteView data, std::string_view filename);

// How a format's calls are checked: the text that refuses a mode outside its set, the order of each
// form, what stands before a late check, and, for the bytes forms of a format whose own arguments
// differ from the document calls', the arguments its reader makes of theirs.
struct Arguments {
    modes::Refusal refusal = modes::Refusal::Md;
    CheckOrder bytes = {};
    CheckOrder bytes_pictures = {};
    CheckOrder path = {CheckAt::Opened, CheckAt::Opened};
    CheckOrder path_pictures = {CheckAt::Opened, CheckAt::Opened};
    // The path stream's order where it differs from `path`'s.
    std::optional<CheckOrder> path_stream = {};
    PathTest path_test = nullptr;
    // Loading as far as a Loaded check needs, where the form's Markdown counterpart would do more
    // (converting the whole package to reach a point the form reaches on opening it).
    LoadTest load = nullptr;
    // The bytes forms' arguments as the format's reader takes them (the document call's when none).
    modes::CallArgs (*mapped)(const modes::ModeParams& params) = nullptr;
};

// The arguments of the binary Office readers: the path's test (its existence included) comes before
// the sizes; the text chunkers name an unknown mode only once the document has loaded, the picture
// chunkers before they read it.
constexpr Arguments binary_office_arguments(modes::Refusal refusal, PathTest path_test) {
    return {.refusal = refusal,
            .bytes = {CheckAt::Call, CheckAt::Loaded},
            .path = {CheckAt::PathTested, CheckAt::Loaded},
            .path_pictures = {CheckAt::PathTested, CheckAt::PathTested},
            .path_test = path_test};
}

// The arguments of a reader that flattens to Markdown and reports a document that fails to load
// (or, for a PDF, has no text) before its arguments, in every form.
inline constexpr Arguments CHECKED_WHEN_LOADED = {.refusal = modes::Refusal::Md,
                                                  .bytes = {CheckAt::Loaded, CheckAt::Loaded},
                                                  .bytes_pictures = {CheckAt::Loaded, CheckAt::Loaded},
                                                  .path = {CheckAt::Loaded, CheckAt::Loaded},
                                                  .path_pictures = {CheckAt::Loaded, CheckAt::Loaded}};

struct Format {
    std::string_view name;
    std::span<const std::string_view> extensions;  // lower case, without the dot, in the order messages list them
    modes::ModeSet modes;
    BytesEntries bytes;
    PathEntries path;
    PythonFunctions python;
    Arguments args = {};
    TableEntries table = {};
    WorkbookEntries workbook = {};

    // Whether `ext` (lower case, without the dot) is one of the format's.
    bool claims(std::string_view ext) const {
        for (std::string_view e : extensions)
            if (e == ext) return true;
        return false;
    }
    // Whether the path ends in "." and one of the extensions, ASCII case ignored.
    bool claims_path(std::string_view path) const;
    // ".a, .b, .c": the extensions as messages list them.
    std::string dotted_list() const;
};

// The lower-cased extension of the file name's last path component ("" when it has none).
std::string ext_of(std::string_view filename);

// `f` on `args`, with the call's context after them where `f` takes one: most readers need nothing
// of it.
template <typename F, typename... Args>
decltype(auto) in_call(CallContext& call, F&& f, const Args&... args) {
    if constexpr (std::is_invocable_v<F, const Args&..., CallContext&>) return f(args..., call);
    else return f(args...);
}

// `InCall` on bytes given outside a call (a test, a fuzz target, a caller of the format's own
// functions), with a context made for them.
template <auto InCall, typename... Args>
auto own_call(ByteView data, const Args&... args) {
    CallContext call(data.size());
    return InCall(data, args..., call);
}

// Adapters from a format's own byte entry points to the table's shapes, for the formats that do
// not read the file name or whose conversion cannot fail.
template <auto F>
Result<ChunkList> chunk_bytes_unnamed(ByteView data, std::string_view, const modes::ModeParams& params,
                                      CallContext& call) {
    return in_call(call, F, data, params);
}
template <auto F>
Result<ChunksWithImages> chunk_pictures_bytes_unnamed(ByteView data, std::string_view,
                                                      const modes::ModeParams& params, CallContext& call) {
    return in_call(call, F, data, params);
}
template <auto F>
Result<std::string> markdown_bytes_unnamed(ByteView data, std::string_view, CallContext& call) {
    return in_call(call, F, data);
}
template <auto F>
Result<MarkdownWithImages> markdown_pictures_bytes_unnamed(ByteView data, std::string_view, CallContext& call) {
    return in_call(call, F, data);
}

// The bytes forms of a format whose byte entry points do not read the file name.
template <auto Chunk, auto Markdown, auto ChunkPictures = nullptr, auto MarkdownPictures = nullptr,
          BytesProducer Produce = nullptr, uint64_t ProduceMinBytes = 0>
constexpr BytesEntries unnamed_bytes() {
    BytesEntries e{chunk_bytes_unnamed<Chunk>, markdown_bytes_unnamed<Markdown>};
    e.produce = Produce;
    e.produce_min_bytes = ProduceMinBytes;
    if constexpr (!std::is_null_pointer_v<decltype(ChunkPictures)>)
        e.chunk_pictures = chunk_pictures_bytes_unnamed<ChunkPictures>;
    if constexpr (!std::is_null_pointer_v<decltype(MarkdownPictures)>)
        e.markdown_pictures = markdown_pictures_bytes_unnamed<MarkdownPictures>;
    return e;
}

}  // namespace brevora::formats
