// The Paragraph family (Word and PowerPoint): a chunker per mode, the stream functions, the
// picture chunker of each mode and the two Markdown functions, then the aliases. The streams hand
// out chunk dicts made at the call: all chunks are computed and converted when the function is
// called; stepping computes nothing.
#include <algorithm>
#include <iterator>
#include <vector>

#include "call.h"
#include "formats/format.h"
#include "iterators.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::families {

namespace {

using formats::Format;
using modes::Mode;
using params::PATH;

// The order the family's functions have always been registered in (sliding_window before
// sentence); chunk_{f} is the structural chunker, the one "default" stands for.
constexpr Mode ORDER[] = {Mode::Structural,    Mode::Section,  Mode::Semantic,
                          Mode::SlidingWindow, Mode::Sentence, Mode::PageAware};

// The format's modes with a function each: those of ORDER it offers, then any other it offers in
// the mode table's order.
std::vector<Mode> modes_of(const Format& f) {
    std::vector<Mode> out;
    for (Mode m : ORDER)
        if (f.modes.has(m)) out.push_back(m);
    for (const modes::ModeRow& row : modes::MODE_TABLE)
        if (row.mode != Mode::Default && f.modes.has(row.mode) &&
            std::find(std::begin(ORDER), std::end(ORDER), row.mode) == std::end(ORDER))
            out.push_back(row.mode);
    return out;
}

// name(file_path, <the mode's own parameters>): chunks the path in `mode` and returns an instance
// of the dict class `class_name` (registered before the first call) holding the dicts.
FunctionDef dict_stream_function(std::string name, Mode mode, PathChunker chunk, std::string class_name) {
    return mode_function_with(std::move(name), mode,
                              [chunk, class_name](const std::string& path, const modes::ModeParams& p) -> PyObject* {
                                  return run_dict_stream(class_name.c_str(), [&] { return chunk(path, p); });
                              });
}

// A mode's chunker. The family's producers build a document's records whole before the first
// batch, so a thread of their own would overlap little but the conversion: their batches are
// converted in turn on the calling thread instead, each while it is still in cache.
FunctionDef chunker(std::string name, Mode mode, const Format& f) {
    return f.path.produce ? batched_mode_function(std::move(name), mode, f.path.produce)
                          : mode_function(std::move(name), mode, f.path.chunk);
}

// chunk_{f}_{mode}_stream for each mode, then their classes {F}{Mode}Iterator.
bool register_streams_per_mode(Registrar& r, const Format& f) {
    const std::string base = "chunk_" + std::string(f.name);
    auto class_name = [&](Mode m) { return format_class_part(f.name) + mode_class_part(m) + "Iterator"; };
    const std::vector<Mode> modes = modes_of(f);
    for (Mode m : modes)
        if (!r.add_function(dict_stream_function(base + mode_suffix(m) + "_stream", m, f.path.chunk, class_name(m))))
            return false;
    for (Mode m : modes)
        if (!iterators::register_dict_class(r, class_name(m).c_str())) return false;
    return true;
}

// stream_{f}_chunks(file_path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page)
// and its class {F}StreamIterator.
bool register_one_stream(Registrar& r, const Format& f) {
    const std::string class_name = format_class_part(f.name) + "StreamIterator";
    FunctionDef def = stream_function("stream_" + std::string(f.name) + "_chunks", nullptr);
    def.body = [class_name, chunk = f.path.chunk](Args& a) -> PyObject* {
        return run_dict_stream(class_name.c_str(), [&] { return chunk(a.str(PATH), mode_params(a)); });
    };
    return r.add_function(std::move(def)) && iterators::register_dict_class(r, class_name.c_str());
}

}  // namespace

bool register_paragraph(Registrar& r, const Format& f) {
    const std::string name(f.name);
    const std::string base = "chunk_" + name;
    const std::vector<Mode> modes = modes_of(f);
    for (Mode m : modes)
        if (!r.add_function(chunker(m == Mode::Structural ? base : base + mode_suffix(m), m, f)))
            return false;
    if (!(f.python.dict_streams == formats::DictStreams::One ? register_one_stream(r, f)
                                                              : register_streams_per_mode(r, f)))
        return false;
    for (Mode m : modes)
        if (!r.add_function(mode_images_function(base + mode_suffix(m) + "_with_images", m, f.path.chunk_pictures)))
            return false;
    return r.add_function(markdown_function(name + "_to_markdown", f.path.markdown)) &&
           r.add_function(markdown_images_function(name + "_to_markdown_with_images", f.path.markdown_pictures)) &&
           register_aliases(r, f);
}

}  // namespace brevora::py::families
