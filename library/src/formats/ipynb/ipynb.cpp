#include "formats/ipynb/ipynb.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "formats/ipynb/extract.h"

namespace brevora::ipynb {

namespace {

// Unlike pipeline::chunk_with_images, every picture is kept, duplicates included.
Result<ChunksWithImages> pictures_then_text(Result<pipeline::Loaded> loaded_or_error, const modes::ModeParams& params) {
    if (!loaded_or_error) return std::move(loaded_or_error).error();
    pipeline::Loaded& loaded = *loaded_or_error;
    auto text_chunks = pipeline::chunk(loaded, params);
    if (!text_chunks) return std::move(text_chunks).error();
    ChunksWithImages out;
    out.chunks.reserve(loaded.images.size() + text_chunks->size());
    for (const auto& image : loaded.images) out.chunks.push_back(pipeline::make_image_chunk(image));
    for (auto& c : *text_chunks) out.chunks.push_back(std::move(c));
    out.images = std::move(loaded.images);
    return out;
}

}  // namespace

Result<pipeline::Loaded> load_bytes(ByteView data) {
    auto extracted = extract::extract(data);
    if (auto* err = std::get_if<std::string>(&extracted)) return ChunkError::parse(std::move(*err));
    auto& doc = std::get<extract::IpynbDoc>(extracted);
    pipeline::Loaded loaded;
    loaded.document_metadata = Json::object();
    loaded.document_metadata["source_type"] = "ipynb";
    loaded.document_metadata["language"] = json_optional(doc.language);
    loaded.document_metadata["kernel"] = json_optional(doc.kernel);
    loaded.document_metadata["nbformat"] = json_optional(doc.nbformat);
    loaded.document_metadata["cell_count"] = doc.cell_count;
    loaded.document_metadata["code_cell_count"] = doc.code_cell_count;
    loaded.document_metadata["markdown_cell_count"] = doc.markdown_cell_count;
    loaded.text = std::move(doc.markdown);
    loaded.images = std::move(doc.images);
    return loaded;
}

Result<pipeline::Loaded> load(std::string_view path) {
    return formats::read_checked(formats::expect_extension(path, ".ipynb"), path, load_bytes);
}

Result<std::string> to_markdown_from_bytes(ByteView data) { return formats::markdown_loaded(load_bytes(data)); }

Result<std::string> to_markdown(std::string_view path) { return formats::markdown_loaded(load(path)); }

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data) {
    return formats::markdown_loaded_with_images(load_bytes(data));
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    return formats::markdown_loaded_with_images(load(path));
}

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    return formats::chunk_loaded(load_bytes(data), params);
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::chunk_loaded(load(path), params);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params) {
    return pictures_then_text(load_bytes(data), params);
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    return pictures_then_text(load(path), params);
}

Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

constexpr std::string_view kExtensions[] = {"ipynb"};
constinit const formats::Format kFormat{
    "ipynb", kExtensions, modes::kDocumentModes,
    formats::unnamed_bytes<&chunk_from_bytes, &to_markdown_from_bytes, &chunk_with_images_from_bytes,
                           &to_markdown_with_images_from_bytes>(),
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images, &stream}};

}  // namespace brevora::ipynb
