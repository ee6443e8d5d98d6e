/*
 * Turns notebook bytes into Markdown, chunks and pictures. The entry points load through
 * load_notebook, directly or by way of load_bytes, load_text or another entry point, then hand the
 * Loaded value to shared steps that write Markdown or chunks. Path forms check the name with
 * ensure_ipynb and pass the file's bytes to the matching loader or bytes form. Two choices are
 * made at load time: whether blocks are built, which depends on the mode, and whether picture
 * bytes are kept. FORMAT gathers the entry points for the format table.
 */
#include "formats/ipynb/ipynb.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "formats/ipynb/extract.h"
#include "modes/meta_object.h"

namespace brevora::ipynb {

namespace {

// Whether the call's mode starts from the loaded blocks (see modes::pipeline::Loaded::blocks).
bool takes_blocks(const modes::ModeParams& params) {
    // A call that names no mode counts as Structural here, so it gets blocks too.
    return params.with_default(modes::Mode::Structural).mode == modes::Mode::Structural;
}

// Whether a call hands out the notebook's pictures; one that does not only checks them.
enum class Pictures { Keep, Skip };

// The notebook loaded, with the blocks of its text when `with_blocks`.
Result<modes::pipeline::Loaded> load_notebook(ByteView data, bool with_blocks, Pictures pictures) {
    // With Skip, an output's PNG payload is validated but not decoded. Its
    // "![](output_image_1.png)" link is written either way, so the choice affects the images and
    // not the text.
    auto extracted = extract::extract(data, pictures == Pictures::Keep);
    if (auto* err = std::get_if<std::string>(&extracted)) return ChunkError::parse(std::move(*err));
    auto& doc = std::get<extract::IpynbDoc>(extracted);
    modes::pipeline::Loaded loaded;
    loaded.document_metadata = std::move(modes::MetaObject(7)
                                             .add("source_type", "ipynb")
                                             .add("language", json_optional(doc.language))
                                             .add("kernel", json_optional(doc.kernel))
                                             .add("nbformat", json_optional(doc.nbformat))
                                             .add("cell_count", doc.cell_count)
                                             .add("code_cell_count", doc.code_cell_count)
                                             .add("markdown_cell_count", doc.markdown_cell_count))
                                     .take();
    // Must come before the Markdown is moved out below: doc.fences holds byte offsets into
    // doc.markdown. An output "hi" at offset 0 is written as 4 + 2 + 6 = 12 bytes and noted as (0,
    // 10), without its last two line feeds.
    if (with_blocks) loaded.blocks = extract::known_blocks(doc);
    loaded.text = std::move(doc.markdown);
    loaded.text_is_utf8 = true;  // see extract.h
    loaded.images = std::move(doc.images);
    return loaded;
}

// Unlike modes::pipeline::chunk_with_images, every picture is kept, duplicates included.
Result<ChunksWithImages> pictures_then_text(Result<modes::pipeline::Loaded> loaded_or_error, const modes::ModeParams& params) {
    if (!loaded_or_error) return std::move(loaded_or_error).error();
    // Taken out first, because the whole Loaded value is moved into chunk() on the next line.
    ImageList images = std::move(loaded_or_error->images);
    auto text_chunks = modes::pipeline::chunk(std::move(*loaded_or_error), params);
    // A failure in the text drops the pictures as well; no partial result is returned.
    if (!text_chunks) return std::move(text_chunks).error();
    ChunksWithImages out;
    out.chunks.reserve(images.size() + text_chunks->size());
    for (const auto& image : images) out.chunks.push_back(modes::pipeline::make_image_chunk(image));
    for (auto& c : *text_chunks) out.chunks.push_back(std::move(c));
    // Moved only after the loop above has read each image to make its chunk.
    out.images = std::move(images);
    return out;
}

}  // namespace

// No mode is known here, so no blocks are built.
Result<modes::pipeline::Loaded> load_bytes(ByteView data) { return load_notebook(data, false, Pictures::Keep); }

namespace {

Result<modes::pipeline::Loaded> load_text(ByteView data) { return load_notebook(data, false, Pictures::Skip); }

Status ensure_ipynb(std::string_view path) { return formats::expect_extension(path, ".ipynb"); }

}  // namespace

Result<modes::pipeline::Loaded> load(std::string_view path) {
    return formats::read_checked(ensure_ipynb(path), path, load_bytes);
}

Result<std::string> to_markdown_from_bytes(ByteView data) { return formats::markdown_loaded(load_text(data)); }

Result<std::string> to_markdown(std::string_view path) {
    return formats::markdown_loaded(formats::read_checked(ensure_ipynb(path), path, load_text));
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data) {
    return formats::markdown_loaded_with_images(load_bytes(data));
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    return formats::markdown_loaded_with_images(load(path));
}

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    // Blocks are built only for the mode that starts from them; other modes are spared the work.
    auto loaded = load_notebook(data, takes_blocks(params), Pictures::Skip);
    if (!loaded) return std::move(loaded).error();
    return modes::pipeline::chunk(std::move(*loaded), params);
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_ipynb(path), path, chunk_from_bytes, params);
}

Status produce_from_bytes(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    // The bound is exclusive: 2,097,151 bytes go out whole, 2,097,152 are already batched.
    if (data.size() < PRODUCE_MIN_BYTES) return send_whole(chunk_from_bytes(data, params), sink);
    // Same load arguments as in chunk_from_bytes; keep the two in step, or the chunks could change
    // with the notebook's size.
    auto loaded = load_notebook(data, takes_blocks(params), Pictures::Skip);
    if (!loaded) return std::move(loaded).error();
    return modes::pipeline::produce(std::move(*loaded), params, sink);
}

Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    return formats::on_file(ensure_ipynb(path), path, produce_from_bytes, params, sink);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params) {
    // A load error is passed on unexamined; pictures_then_text returns it before touching the
    // value.
    return pictures_then_text(load_notebook(data, takes_blocks(params), Pictures::Keep), params);
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_ipynb(path), path, chunk_with_images_from_bytes, params);
}

Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

constexpr std::string_view EXTENSIONS[] = {"ipynb"};
// constinit has this built at compile time, so code that runs during static initialization can
// read it. The function lists go by position, and chunk and stream share a signature, so swapping
// those two would still compile.
constinit const formats::Format FORMAT{
    "ipynb", EXTENSIONS, modes::DOCUMENT_MODES,
    formats::unnamed_bytes<&chunk_from_bytes, &to_markdown_from_bytes, &chunk_with_images_from_bytes,
                           &to_markdown_with_images_from_bytes, &produce_from_bytes, PRODUCE_MIN_BYTES>(),
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images, &stream, &produce},
    {.picture_args = formats::PictureArgs::Sheet, .description = "a Jupyter notebook (.ipynb)"},
    {.refusal = modes::Refusal::Md, .path_test = &ensure_ipynb}};

}  // namespace brevora::ipynb
