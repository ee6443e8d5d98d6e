/*
 * Picks the chunk builder for a mode, runs it over the paragraphs, and turns the records it
 * returns into chunks with metadata. build_by_mode stops at records; records_to_chunks and
 * append_record_chunks wrap them, while pictures_then_records runs the builder itself and puts the
 * picture chunks ahead of the text. A chunk's index is its record's own index plus an offset, and
 * the total is written into every chunk, so it has to be known before the first one is made.
 */
#include "modes/office97/modes.h"

#include <string>


namespace brevora::modes::office97 {

std::optional<Builder> builder_for_mode(const modes::ModeParams& params) {
    using namespace builders;
    using modes::Mode;
    using P = std::vector<DocParagraph>;
    // Default stands for Structural in this family, so the switch has no case for it.
    const modes::ModeParams p = params.with_default(Mode::Structural);
    switch (p.mode) {
        case Mode::Structural: return Builder([](P ps) { return build_structural_chunks(std::move(ps)); });
        case Mode::Section: return Builder([](P ps) { return build_section_chunks(std::move(ps)); });
        case Mode::Semantic: return Builder([](P ps) { return build_semantic_chunks(std::move(ps)); });
        case Mode::Sentence:
            // The count is copied into the closure, so the builder may outlive both params and the
            // local p.
            return Builder([n = p.sentences_per_chunk](P ps) { return build_sentence_chunks(std::move(ps), n); });
        case Mode::PageAware:
            return Builder([n = p.paragraphs_per_page](P ps) { return build_page_aware_chunks(std::move(ps), n); });
        case Mode::SlidingWindow:
            return Builder([size = p.window_size, overlap = p.overlap](P ps) {
                return build_sliding_window_chunks(std::move(ps), size, overlap);
            });
        // Not an error yet: checked_builder turns the empty result into the family's refusal.
        default: return std::nullopt;
    }
}

Result<Builder> checked_builder(modes::Refusal refusal, const modes::ModeParams& params) {
    auto builder = builder_for_mode(params);
    if (!builder) return modes::refuse_mode(refusal, params.name);
    return std::move(*builder);
}

Result<std::vector<modes::office97::builders::ParagraphRecord>> build_by_mode(std::vector<DocParagraph> paragraphs,
                                                                              const modes::ModeParams& params,
                                                                              modes::Refusal refusal) {
    auto builder = checked_builder(refusal, params);
    if (!builder) return std::move(builder).error();
    return (*builder)(std::move(paragraphs));
}

Meta chunk_metadata_head(size_t keys, std::string_view source, const modes::office97::builders::ParagraphRecord& record,
                         uint64_t chunk_index, uint64_t total_chunks) {
    Meta m = Meta::object(keys);
    m.add(MetaKey::source, source)
        .add(MetaKey::chunk_index, chunk_index)
        .add(MetaKey::total_chunks, total_chunks)
        .add(MetaKey::paragraph_type, record.paragraph_type)
        .add(MetaKey::heading_level, record.heading_level)
        .add(MetaKey::page_number, record.context.page_number);
    return m;
}

Meta chunk_metadata(std::string_view source, const modes::office97::builders::ParagraphRecord& record, uint64_t chunk_index,
                    uint64_t total_chunks) {
    const modes::office97::context::ChunkContext& ctx = record.context;
    const std::string* heading = ctx.section_heading();
    // Gives a null value, not a missing key, when there is no table. The calls below still test
    // ctx.table themselves, because their argument is evaluated before this lambda runs.
    auto table_count = [&](uint64_t n) { return ctx.table ? MetaValue(n) : MetaValue(); };
    // Room for the six head keys and the seven added below.
    Meta m = chunk_metadata_head(13, source, record, chunk_index, total_chunks);
    m.add(MetaKey::section_heading, heading ? MetaValue(*heading) : MetaValue())
        .add(MetaKey::section_heading_level, ctx.section_level())
        .add(MetaKey::heading_path, ctx.joined_heading_path())
        .add(MetaKey::list_level, ctx.list_level)
        .add(MetaKey::table_rows, table_count(ctx.table ? static_cast<uint64_t>(ctx.table->rows) : 0))
        .add(MetaKey::table_columns, table_count(ctx.table ? static_cast<uint64_t>(ctx.table->columns) : 0))
        .add(MetaKey::table_cells, table_count(ctx.table ? static_cast<uint64_t>(ctx.table->cells) : 0));
    return m;
}

ChunkList records_to_chunks(std::string_view source, std::vector<modes::office97::builders::ParagraphRecord> records) {
    ChunkList out;
    // Taken before the records are moved into the call below.
    const uint64_t total = records.size();
    append_record_chunks(out, source, std::move(records), 0, total);
    return out;
}

void append_record_chunks(ChunkList& out, std::string_view source, std::vector<modes::office97::builders::ParagraphRecord> records,
                          uint64_t first_index, uint64_t total) {
    out.reserve(out.size() + records.size());
    for (modes::office97::builders::ParagraphRecord& r : records) {
        // Made while the record is still whole, since the next line moves its content out. With
        // first_index 3, a record whose own index is 2 becomes chunk 5.
        Meta metadata = chunk_metadata(source, r, first_index + r.chunk_index, total);
        out.push_back({std::move(r.record.content), std::string(record_kind_name(r.record.kind)), std::move(metadata)});
    }
}

Result<ChunksWithImages> pictures_then_records(const Builder& builder, std::vector<DocParagraph> paragraphs,
                                               std::string_view source,
                                               const std::vector<odraw::PlacedPicture>& images,
                                               odraw::PositionKey key, const RecordMetadata& metadata) {
    // The builder goes first because the total needs the record count, and the picture chunks
    // carry that total too.
    auto built = builder(std::move(paragraphs));
    if (!built) return std::move(built).error();
    auto records = std::move(built).value();
    // k counts placed pictures, not the distinct ones kept in out.images. With 2 placements and 5
    // records the total is 7, and a record of index 0 becomes chunk 2.
    const uint64_t k = images.size(), total = k + records.size();
    ChunksWithImages out;
    out.images = odraw::unique_images(images);
    out.chunks = odraw::picture_chunks(source, images, total, key);
    out.chunks.reserve(total);
    for (modes::office97::builders::ParagraphRecord& r : records) {
        Meta meta = metadata(source, r, k + r.chunk_index, total);
        out.chunks.push_back({std::move(r.record.content), std::string(record_kind_name(r.record.kind)), std::move(meta)});
    }
    return out;
}

}  // namespace brevora::modes::office97
