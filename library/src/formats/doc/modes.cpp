/*
 * Checks mode arguments, hands the paragraphs to the builder that a mode name selects, and turns
 * the resulting records into chunks with metadata. Argument checking and dispatch are separate
 * steps, and an unknown name is reported only by the dispatch. The conversion gives each chunk the
 * same set of keys, so consumers need not test for missing ones.
 */
#include "formats/doc/modes.h"

#include <string>

#include "options.h"

namespace brevora::doc {

Status validate_mode_args(std::string_view mode, uint64_t window_size, uint64_t overlap,
                          uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    return options::validate_mode_args(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
}

Result<std::vector<builders::ChunkRecord>> build_by_mode(std::vector<DocParagraph> paragraphs, std::string_view mode,
                                                         uint64_t window_size, uint64_t overlap,
                                                         uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    using namespace builders;
    // Names are compared exactly, case included. The paragraphs are moved into the one builder
    // chosen, and numeric arguments that the mode does not use are ignored.
    if (mode == "default" || mode == "structural") return build_structural_chunks(std::move(paragraphs));
    if (mode == "section") return build_section_chunks(std::move(paragraphs));
    if (mode == "semantic") return build_semantic_chunks(std::move(paragraphs));
    if (mode == "sentence") return build_sentence_chunks(std::move(paragraphs), sentences_per_chunk);
    if (mode == "page_aware") return build_page_aware_chunks(std::move(paragraphs), paragraphs_per_page);
    if (mode == "sliding_window") return build_sliding_window_chunks(std::move(paragraphs), window_size, overlap);
    return ChunkError::invalid_argument("Unknown DOC mode: " + std::string(mode));
}

Json chunk_metadata(std::string_view source, const builders::ChunkRecord& record, uint64_t chunk_index,
                    uint64_t total_chunks) {
    const context::ChunkContext& ctx = record.context;
    // Writes an absent optional as null instead of leaving its key out; a present zero stays a
    // zero.
    auto opt = [](const auto& v) -> Json { return v ? Json(*v) : Json(nullptr); };
    Json m = Json::object();
    m["source"] = std::string(source);
    m["chunk_index"] = chunk_index;
    m["total_chunks"] = total_chunks;
    m["paragraph_type"] = std::string(record.paragraph_type);
    m["heading_level"] = opt(record.heading_level);
    m["page_number"] = opt(ctx.page_number);
    const std::string* heading = ctx.section_heading();
    m["section_heading"] = heading ? Json(*heading) : Json(nullptr);
    m["section_heading_level"] = opt(ctx.section_level());
    // Joins the headings in stored order: "Intro" and "Scope" give "Intro > Scope". A missing list
    // and an empty one both give null, not an empty string.
    if (ctx.headings && !ctx.headings->empty()) {
        std::string path;
        for (size_t i = 0; i < ctx.headings->size(); ++i) {
            if (i) path += " > ";
            path += *(*ctx.headings)[i].second;
        }
        m["heading_path"] = std::move(path);
    } else {
        m["heading_path"] = nullptr;
    }
    m["list_level"] = opt(ctx.list_level);
    // The three table values come from one object, so they are either all numbers or all null.
    m["table_rows"] = ctx.table ? Json(static_cast<uint64_t>(ctx.table->rows)) : Json(nullptr);
    m["table_columns"] = ctx.table ? Json(static_cast<uint64_t>(ctx.table->columns)) : Json(nullptr);
    m["table_cells"] = ctx.table ? Json(static_cast<uint64_t>(ctx.table->cells)) : Json(nullptr);
    return m;
}

ChunkList records_to_chunks(std::string_view source, std::vector<builders::ChunkRecord> records) {
    ChunkList out;
    out.reserve(records.size());
    // Taken once for all chunks. The index, by contrast, is the one the builder stored in the
    // record, not the position in this loop.
    const uint64_t total = records.size();
    for (builders::ChunkRecord& r : records) {
        // Built before the record's content is moved out in the next statement.
        Json metadata = chunk_metadata(source, r, r.chunk_index, total);
        out.push_back({std::move(r.content), std::string(r.element_type), std::move(metadata)});
    }
    return out;
}

}  // namespace brevora::doc
