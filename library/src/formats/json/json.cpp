#include "formats/json/json.h"

#include <fmt/format.h>

#include "base/file_io.h"
#include "formats/json/extract.h"
#include "modes/meta_object.h"

namespace brevora::json {

namespace {

enum class Form { Document, Lines, None };

Form form_of(std::string_view name) {
    if (ends_with_ci(name, ".jsonl") || ends_with_ci(name, ".ndjson")) return Form::Lines;
    if (ends_with_ci(name, ".json")) return Form::Document;
    return Form::None;
}

std::string_view source_type_of(std::string_view name) {
    if (ends_with_ci(name, ".ndjson")) return "ndjson";
    if (ends_with_ci(name, ".jsonl")) return "jsonl";
    return "json";
}

ChunkError wrong_name(std::string_view name) {
    return ChunkError::invalid_argument(fmt::format("Expected .json, .jsonl or .ndjson file path, got: {}", name));
}

Result<extract::JsonExtract> read(ByteView data, std::string_view name, extract::Starts starts) {
    switch (form_of(name)) {
        case Form::Lines: return extract::parse_lines(data, starts);
        case Form::Document: {
            auto r = extract::parse_document(data, starts);
            if (!r.extract) return ChunkError::parse(std::move(r.error));
            return std::move(*r.extract);
        }
        default: return wrong_name(name);
    }
}

Result<modes::pipeline::Loaded> load(ByteView data, std::string_view file_name, extract::Starts starts) {
    auto ex = read(data, file_name, starts);
    if (!ex) return std::move(ex).error();
    modes::pipeline::Loaded loaded;
    loaded.document_metadata = std::move(modes::MetaObject(4)
                                             .add("source_type", source_type_of(file_name))
                                             .add("record_count", ex->record_count)
                                             .add("top_level", ex->top_level)
                                             .add("envelope_key", ex->envelope_key ? Json(*ex->envelope_key) : Json(nullptr)))
                                     .take();
    loaded.record_starts = std::move(ex->record_starts);
    loaded.blocks = std::move(ex->blocks);
    loaded.records = std::move(ex->records);
    loaded.text = std::move(ex->text);
    // Written from UTF-8 input, decoded strings and whole characters: the pipeline need not check.
    loaded.text_is_utf8 = true;
    return loaded;
}

// A chunking call in the default mode takes the records made as the text is written; the other
// modes start from the text and the record starts.
Result<modes::pipeline::Loaded> load_for(ByteView data, std::string_view file_name, const modes::ModeParams& params) {
    bool records = params.mode == modes::Mode::Default || params.mode == modes::Mode::Structural;
    return load(data, file_name, records ? extract::Starts::Records : extract::Starts::Only);
}

}  // namespace

Result<modes::pipeline::Loaded> load_bytes(ByteView data, std::string_view file_name) {
    return load(data, file_name, extract::Starts::Compute);
}

Result<std::string> to_markdown_from_bytes(ByteView data, std::string_view file_name) {
    // The block starts do not change the text, so this form skips them.
    auto ex = read(data, file_name, extract::Starts::Skip);
    if (!ex) return std::move(ex).error();
    return std::move(ex->text);
}

Result<std::string> to_markdown(std::string_view path) {
    if (form_of(path) == Form::None) return wrong_name(path);
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return to_markdown_from_bytes(*data, path);
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    if (form_of(path) == Form::None) return wrong_name(path);
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    auto loaded = load_for(*data, path, params);
    // What was loaded owns its text and records: the file's bytes are given up before the chunks
    // are made, so that these can take their room rather than fresh pages.
    recycle_file_buffer(std::move(*data));
    if (!loaded) return std::move(loaded).error();
    return modes::pipeline::chunk(std::move(*loaded), params);
}

Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

namespace {

Result<ChunkList> chunk_named_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params) {
    auto loaded = load_for(data, filename, params);
    if (!loaded) return std::move(loaded).error();
    return modes::pipeline::chunk(std::move(*loaded), params);
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"json", "jsonl", "ndjson"};
constinit const formats::Format FORMAT{
    "json", EXTENSIONS, modes::DOCUMENT_MODES,
    {&chunk_named_bytes, &to_markdown_from_bytes},
    {&chunk, &to_markdown, nullptr, nullptr, &stream},
    {.description = "a JSON, JSON Lines or NDJSON document (.json, .jsonl, .ndjson)"},
    {.refusal = modes::Refusal::Md}};

}  // namespace brevora::json
