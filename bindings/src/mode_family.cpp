/*
 * Binds one path chunker to each row of a mode table, so every Python function made here has its
 * mode fixed and takes only that mode's sizes. Plain chunkers, dict streams and picture chunkers
 * differ in the runner that wraps the call. A stream finds its iterator class by name when it is
 * called, so the class must be registered under exactly the name the stream holds.
 */
#include "mode_family.h"

#include "call.h"
#include "iterators.h"

namespace brevora::py {

FunctionDef dict_stream_function(std::string name, std::string mode, PathChunker chunk, std::string class_name) {
    // mode is copied into both arguments: their evaluation order is unspecified, so moving it into
    // one could leave the other empty.
    return mode_function_with(
        std::move(name), mode,
        [mode, chunk, class_name](const std::string& path, const ModeSizes& s) -> PyObject* {
            return run_dict_stream(class_name.c_str(), [&] {
                return chunk(path, s.params(mode));
            });
        });
}

namespace {

struct Mode {
    const char* mode;
    const char* suffix;  // of the chunker's name
    const char* class_part;
};
// Row order is the order in which functions and classes join the module.
constexpr Mode kModes[] = {
    {"structural", "", "Structural"},
    {"section", "_section", "Section"},
    {"semantic", "_semantic", "Semantic"},
    {"sliding_window", "_sliding_window", "SlidingWindow"},
    {"sentence", "_sentence", "Sentence"},
    {"page_aware", "_page_aware", "PageAware"},
};

}  // namespace

bool register_mode_family(Registrar& r, std::string_view f, std::string_view C, PathChunker chunk) {
    const std::string base = "chunk_" + std::string(f);
    auto class_name = [&](const Mode& m) { return std::string(C) + m.class_part + "Iterator"; };
    for (const Mode& m : kModes)
        if (!r.add_function(mode_function(base + m.suffix, m.mode, chunk))) return false;
    // Built from mode, not suffix: for "doc" the first row gives chunk_doc as chunker but
    // chunk_doc_structural_stream here.
    for (const Mode& m : kModes)
        if (!r.add_function(dict_stream_function(base + "_" + m.mode + "_stream", m.mode, chunk, class_name(m))))
            return false;
    for (const Mode& m : kModes)
        if (!iterators::register_dict_class(r, class_name(m).c_str())) return false;
    return true;
}

bool register_mode_images(Registrar& r, std::string_view f, PathImageChunker chunk) {
    for (const Mode& m : kModes) {
        const std::string mode = m.mode;
        auto def = mode_function_with(
            "chunk_" + std::string(f) + "_" + mode + "_with_images", mode,
            [mode, chunk](const std::string& path, const ModeSizes& s) {
                return run_with_images([&] {
                    return chunk(path, s.params(mode));
                });
            });
        if (!r.add_function(std::move(def))) return false;
    }
    return true;
}

}  // namespace brevora::py
