/*
 * Turns RTF bytes into text and metadata, and adapts that one step to the calls the format table
 * needs. Byte input goes straight to load_bytes, while path input first has its extension tested
 * and its file read, then joins the same route. The loaded result, or its error, is handed on to
 * the shared chunking or Markdown helpers, so both routes give the same output for the same bytes.
 */
#include "formats/rtf/rtf.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "formats/rtf/extract.h"
#include "modes/meta_object.h"

namespace brevora::rtf {

namespace {

constexpr std::string_view SIGNATURE = "{\\rtf";

bool is_leading_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool looks_like_rtf(ByteView data) {
    std::string_view s = data;
    // One mark is removed, and only ahead of the white space; a mark that follows a space makes
    // the test fail.
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    while (!s.empty() && is_leading_space(s.front())) s.remove_prefix(1);
    // Only the prefix is compared, so "{\rtf1" passes and so would any other ending of that word.
    return s.size() >= SIGNATURE.size() && s.substr(0, SIGNATURE.size()) == SIGNATURE;
}

}  // namespace

Result<modes::pipeline::Loaded> load_bytes(ByteView data) {
    if (!looks_like_rtf(data))
        return ChunkError::parse("Not an RTF document: the file does not begin with '{\\rtf'");
    // The mark and white space stay: before the first group they contribute no text.
    extract::RtfDoc doc = extract::extract(data);
    modes::pipeline::Loaded loaded;
    // The title and author are read here, before the document is moved into to_markdown below;
    // swapping the two steps would read a moved-from object.
    loaded.document_metadata = std::move(modes::MetaObject(3)
                                             .add("source_type", "rtf")
                                             .add("title", json_optional(doc.title))
                                             .add("author", json_optional(doc.author)))
                                     .take();
    loaded.text = extract::to_markdown(std::move(doc));
    return loaded;
}

namespace {

Status ensure_rtf(std::string_view path) { return formats::expect_extension(path, ".rtf"); }

}  // namespace

Result<modes::pipeline::Loaded> load(std::string_view path) {
    // The extension is tested while the arguments are evaluated, so its status exists before
    // read_checked starts. load_bytes is passed as a function, to be applied to the bytes read.
    return formats::read_checked(ensure_rtf(path), path, load_bytes);
}

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    return formats::chunk_loaded(load_bytes(data), params);
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::chunk_loaded(load(path), params);
}

Result<std::string> to_markdown_from_bytes(ByteView data) { return formats::markdown_loaded(load_bytes(data)); }

Result<std::string> to_markdown(std::string_view path) { return formats::markdown_loaded(load(path)); }

Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

constexpr std::string_view EXTENSIONS[] = {"rtf"};
constinit const formats::Format FORMAT{
    "rtf", EXTENSIONS, modes::DOCUMENT_MODES,
    formats::unnamed_bytes<&chunk_from_bytes, &to_markdown_from_bytes>(),
    {&chunk, &to_markdown, nullptr, nullptr, &stream},
    {.description = "an RTF document (.rtf)"},
    {.refusal = modes::Refusal::Md, .path_test = &ensure_rtf}};

}  // namespace brevora::rtf
