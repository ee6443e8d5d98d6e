#include "base/chunk.h"

#include "base/json.h"
#include "runtime/exhaustion.h"

namespace brevora {

std::string_view record_kind_name(RecordKind kind) {
    switch (kind) {
        case RecordKind::PlainParagraph: return "plain_paragraph";
        case RecordKind::Heading: return "heading";
        case RecordKind::BulletList: return "bullet_list";
        case RecordKind::Table: return "table";
        case RecordKind::CodeBlock: return "code_block";
        case RecordKind::LongSingleParagraph: return "long_single_paragraph";
        case RecordKind::ShortDisconnectedParagraph: return "short_disconnected_paragraph";
        case RecordKind::Semantic: return "semantic";
        case RecordKind::Section: return "section";
        case RecordKind::SlidingWindow: return "sliding_window";
        case RecordKind::Sentence: return "sentence";
        case RecordKind::PageAware: return "page_aware";
        case RecordKind::RowDocument: return "row_document";
        case RecordKind::RowGroup: return "row_group";
        case RecordKind::RowWindow: return "row_window";
        case RecordKind::SemanticGroup: return "semantic_group";
        case RecordKind::Sheet: return "sheet";
        case RecordKind::SheetRegion: return "sheet_region";
        case RecordKind::TableRegion: return "table_region";
        case RecordKind::MixedContent: return "mixed_content";
        case RecordKind::FootnoteCaption: return "footnote_caption";
        case RecordKind::Image: return "image";
        case RecordKind::HeaderFooter: return "header_footer";
    }
    return "plain_paragraph";
}

SharedDocument share_document(Json value) {
    return SharedDocument(new Json(std::move(value)), [](const Json* document) {
        Json* owned = const_cast<Json*>(document);  // made non-const above, by new
        release_tree(*owned);
        delete owned;
    });
}

void set_document(Meta& metadata, SharedDocument& document_of_record, const SharedDocument& document) {
    if (!metadata.is_object()) return;
    if (MetaValue* v = metadata.find(MetaKey::document_metadata)) {
        if (!v->is_null()) *v = nullptr;  // builders mostly leave null there
    } else {
        metadata.add(MetaKey::document_metadata, nullptr);
    }
    document_of_record = document;
}

Json resolved_metadata(const Meta& metadata, const SharedDocument& document) {
    Json m = metadata.to_json();
    if (document && m.is_object()) {
        auto it = m.find("document_metadata");
        if (it != m.end() && it->is_null()) *it = *document;
    }
    return m;
}

ChunkList records_to_chunks(RecordList records) {
    // Each Chunk is made in its place in the list: a text mode's records are many and small, and a
    // Chunk made first and moved in costs a move and a destructor more each.
    ChunkList out;
    out.reserve(records.size());
    // Member by member, not by parenthesised aggregate initialisation, which clang 14 (the fuzzing
    // build's compiler) does not know.
    for (ChunkRecordInput& r : records) {
        Chunk& c = out.emplace_back();
        c.content = std::move(r.content);
        c.content_type = record_kind_name(r.kind);
        c.metadata = std::move(r.metadata);
        c.document = std::move(r.document);
    }
    return out;
}

}  // namespace brevora
