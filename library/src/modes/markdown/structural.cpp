#include "modes/markdown/structural.h"

#include <algorithm>

#include "text/blocks/markdown/block_parser.h"
#include "base/chunk_stream.h"
#include "base/spare_metadata.h"
#include "modes/markdown/structural_stream.h"
#include "text/blocks/markdown/headings.h"
#include "text/blocks/markdown/inline_strip.h"
#include "text/blocks/markdown/line_rules.h"
#include "base/core_limits.h"
#include "codecs/unicode.h"
#include "runtime/budgets.h"
#include "text/prose_fold.h"
#include "text/text_ops.h"

namespace brevora::modes::markdown::structural {

using text::markdown::BlockSpan;
using text::markdown::MdBlock;
using text::markdown::MdBlockKind;
using text::markdown::SpannedRecord;
using text::markdown::SpannedRecordList;
using text::markdown::span_union;

namespace {

Json source_md() { return source_type_document("md"); }

// A record's metadata, written into `m` (null on entry), its entries sized once; the document
// entry is left null for the record's shared document. Metadata of a converted record this
// thread kept is refilled instead, its storage reused.
void fill_metadata(Meta& m, const std::optional<std::string>& section_heading, uint8_t section_level) {
    if (spare_metadata::take_into(m, MetaKey::section_heading, MetaKey::section_level, MetaKey::document_metadata)) {
        // A kept text keeps its room when the heading is written over it.
        auto& entries = m.entries();
        entries[0].value.assign_text(section_heading);
        entries[1].value = static_cast<uint64_t>(section_level);
        if (!entries[2].value.is_null()) entries[2].value = nullptr;
        return;
    }
    m.entries().reserve(4);  // the pipeline may add "record_range"
    m.add(MetaKey::section_heading, section_heading)
        .add(MetaKey::section_level, static_cast<uint64_t>(section_level))
        .add(MetaKey::document_metadata, nullptr);
}

}  // namespace

Meta md_metadata(const std::optional<std::string>& section_heading, uint8_t section_level) {
    Meta m;
    fill_metadata(m, section_heading, section_level);
    m.set(MetaKey::document_metadata, MetaValue(source_md()));
    return m;
}

SharedDocument md_document() { return share_document(source_md()); }

void StructuralBuilder::advance_from(MdBlock& block) {
    switch (block.kind) {
        case MdBlockKind::Paragraph:
            text::markdown::strip_block_content_into(block.text, false, stripped_);
            add_stripped(stripped_, block.index, &block.text);
            return;
        case MdBlockKind::CodeBlock:
            flush_prose();
            push_at(RecordKind::CodeBlock, std::move(block.text), block.index);
            return;
        case MdBlockKind::Table:
            flush_prose();
            push_at(RecordKind::Table, std::move(block.text), block.index);
            return;
        case MdBlockKind::List: {
            flush_prose();
            std::string stripped = text::markdown::strip_block_content(block.text, true);
            if (!stripped.empty()) push_at(RecordKind::BulletList, std::move(stripped), block.index);
            return;
        }
        case MdBlockKind::Heading: {
            flush_prose();
            // The title is cut out of the block's own text, which is dropped after this: no
            // second string is made for it.
            const auto [t, level] = text::markdown::heading_parts(block.text);
            const size_t start = t.empty() ? 0 : static_cast<size_t>(t.data() - block.text.data());
            const size_t size = t.size();
            section_level_ = level;
            std::string title = std::move(block.text);
            title.resize(start + size);
            title.erase(0, start);
            section_heading_ = title;
            push_at(RecordKind::Heading, std::move(title), block.index);
            return;
        }
    }
}

void StructuralBuilder::add_stripped(std::string_view stripped, uint64_t index, std::string* room) {
    if (stripped.empty()) return;
    if (stripped.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
        add_prose_piece(stripped, index, room);
    } else {
        for (const auto& piece : text::split_at_sentences(stripped, limits::STRUCTURAL_PIECE_MAX_SIZE))
            add_prose_piece(piece, index);
    }
}

void StructuralBuilder::add_paragraph(std::string& stripped, uint64_t index) { add_stripped(stripped, index, &stripped); }

void StructuralBuilder::add_prose_piece(std::string_view piece, uint64_t index, std::string* room) {
    if (prose_len_ + piece.size() + 1 > limits::STRUCTURAL_PIECE_MAX_SIZE && prose_pieces_ != 0) flush_prose();
    prose_len_ += piece.size() + 1;
    if (prose_pieces_++ != 0) {
        // Prose grows to about the limit once it has two pieces: room for that at once, not
        // step by step from a paragraph's.
        if (prose_.capacity() < prose_.size() + 1 + piece.size())
            prose_.reserve(std::max(prose_.size() + 1 + piece.size(), limits::STRUCTURAL_PIECE_MAX_SIZE));
        prose_.push_back('\n');
        prose_.append(piece);
    } else if (room && prose_.capacity() < piece.size()) {
        // A paragraph alone between other blocks (most of a notebook's) then becomes its record
        // with no string made and freed for it: see flush_prose.
        if (piece.data() != room->data() || piece.size() != room->size()) {
            room->clear();  // then appended to: assign() takes a slower path for the same copy
            room->append(piece);
        }
        prose_ = std::move(*room);  // a move, not a swap: cheaper, and the buffer was empty
    } else {
        prose_.append(piece);
    }
    prose_span_ = prose_span_ ? span_union(*prose_span_, BlockSpan{index, index}) : BlockSpan{index, index};
}

void StructuralBuilder::flush_prose() {
    if (prose_pieces_ == 0) return;
    // The pieces are stripped text: mostly trimmed already. The buffer itself is the record's
    // text when it is about that size (a paragraph's room, taken above); a larger one is kept
    // for the pieces to come. Records of a large document are all alive at once: one that kept a
    // paragraph's room before its markup was stripped (links, emphasis) would hold that room
    // too, so little slack is allowed.
    const std::string_view trimmed = unicode::trim(prose_);
    const bool whole = trimmed.size() == prose_.size() && prose_.capacity() <= prose_.size() + prose_.size() / 8 + 32;
    std::string text = whole ? std::string(std::move(prose_)) : std::string(trimmed);
    prose_.clear();
    prose_pieces_ = 0;
    prose_len_ = 0;
    std::optional<BlockSpan> span = prose_span_;
    prose_span_.reset();
    if (text.empty()) return;
    RecordKind kind = prose_class(text.size());
    append(span, std::move(text), kind);
}

void StructuralBuilder::push_at(RecordKind kind, std::string&& content, uint64_t index) {
    append(BlockSpan{index, index}, std::move(content), kind);
}

void StructuralBuilder::append(std::optional<BlockSpan> span, std::string&& content, RecordKind kind) {
    // A batch after the first is about as large as the one before it: room made once, not grown
    // step by step, moving the records each time.
    if (records_.capacity() == 0) records_.reserve(last_batch_);
    // Made where it stays: no record is moved into the list and then dropped.
    SpannedRecord& r = records_.emplace_back();
    r.span = span;
    r.record.content = std::move(content);
    r.record.kind = kind;
    r.record.document = document_;
    fill_metadata(r.record.metadata, section_heading_, section_level_);
}

SpannedRecordList StructuralBuilder::take_records() {
    SpannedRecordList out;
    out.swap(records_);
    last_batch_ = out.size();
    return out;
}

bool ProseMerger::joins(const SpannedRecord& pending, const SpannedRecord& next, size_t threshold) {
    return is_prose_kind(next.record.kind) && next.record.content.size() < threshold &&
           is_prose_kind(pending.record.kind) &&
           pending.record.content.size() + next.record.content.size() < threshold + limits::STRUCTURAL_PIECE_MAX_SIZE;
}

namespace {

// Joins `next` to `pending`, as ProseMerger::push does when joins() holds.
void join_prose(SpannedRecord& pending, const SpannedRecord& next) {
    std::string& content = pending.record.content;
    content.push_back('\n');
    content.append(next.record.content);
    std::string_view t = unicode::trim(content);
    if (t.size() != content.size()) content = std::string(t);
    pending.record.kind = prose_class(content.size());
    if (pending.span && next.span) pending.span = span_union(*pending.span, *next.span);
    else if (next.span) pending.span = next.span;
}

// Merges the records after records[w] into those from records[w] on, in place, as a merger run
// over them from records[w] would: a record is moved once, when an earlier one was merged away,
// and not through the merger and back. Returns the end of the merged records.
size_t merge_in_place(SpannedRecordList& records, size_t w) {
    for (size_t r = w + 1; r < records.size(); ++r) {
        if (ProseMerger::joins(records[w], records[r], PROSE_MERGE_THRESHOLD)) join_prose(records[w], records[r]);
        else if (++w != r) records[w] = std::move(records[r]);
    }
    return w + 1;
}

}  // namespace

std::optional<SpannedRecord> ProseMerger::push(SpannedRecord record, size_t threshold) {
    if (pending_ && joins(*pending_, record, threshold)) {
        join_prose(*pending_, record);
        return std::nullopt;
    }
    std::optional<SpannedRecord> out = std::move(pending_);
    pending_ = std::move(record);
    return out;
}

std::optional<SpannedRecord> ProseMerger::take_pending() {
    std::optional<SpannedRecord> out = std::move(pending_);
    pending_.reset();
    return out;
}

SpannedRecordList merge_short_prose(SpannedRecordList records) {
    // The records before the first pair that merges stay where they are (often nothing merges
    // at all); from there the list is merged in place.
    size_t first = 1;
    while (first < records.size() && !ProseMerger::joins(records[first - 1], records[first], PROSE_MERGE_THRESHOLD))
        ++first;
    if (first >= records.size()) return records;
    records.resize(merge_in_place(records, first - 1));
    return records;
}

Result<SpannedRecordList> build_chunks_from_md_bytes(ByteView data) {
    return collect_batches<SpannedRecordList>([data](const auto& sink) { produce_records(data, runtime::budgets::MD_RECORD_SLICE_BYTES, sink); });
}

SpannedRecordList build_chunks_from_blocks(std::vector<MdBlock>& blocks) {
    return build_chunks_from_blocks(blocks, md_document());
}

SpannedRecordList build_chunks_from_blocks(std::vector<MdBlock>& blocks, SharedDocument document) {
    // The whole list at once, merged in place: no second list of records, as batches would make.
    StructuralBuilder builder(std::move(document));
    builder.reserve_records(blocks.size());
    for (auto& block : blocks) {
        builder.advance_from(block);
        std::string().swap(block.text);  // freed as its record is made: the two are never all held at once
    }
    builder.flush_prose();
    return merge_short_prose(builder.take_records());
}

SpannedRecordList take_final(StructuralBuilder& builder, ProseMerger& merger, bool last) {
    if (last) builder.flush_prose();
    SpannedRecordList records = builder.take_records();
    // As a merger run over the batch after the record it held back, but in place, as
    // merge_short_prose merges: a record is moved about once, not into the merger and out.
    std::optional<SpannedRecord> held = merger.take_pending();
    size_t first = 0;
    if (held)
        while (first < records.size() && ProseMerger::joins(*held, records[first], PROSE_MERGE_THRESHOLD))
            join_prose(*held, records[first++]);
    size_t end = first < records.size() ? merge_in_place(records, first) : first;
    // The held record comes first: in the place of a record merged into it, else in front.
    size_t begin = first;
    if (held) {
        if (begin > 0) {
            records[--begin] = std::move(*held);
        } else {
            records.insert(records.begin(), std::move(*held));
            ++end;
        }
    }
    // Before the document's end the last record may still take short prose that follows: the
    // merger holds it back (it holds nothing now, so it keeps the record).
    if (!last && begin < end) (void)merger.push(std::move(records[--end]), PROSE_MERGE_THRESHOLD);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(end), records.end());
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(begin));
    return records;
}

void produce_records_from_blocks(std::vector<MdBlock>& blocks, size_t batch_blocks,
                                 const std::function<bool(SpannedRecordList&&)>& sink) {
    produce_records_from_blocks(blocks, batch_blocks, sink, md_document());
}

void produce_records_from_blocks(std::vector<MdBlock>& blocks, size_t batch_blocks,
                                 const std::function<bool(SpannedRecordList&&)>& sink, SharedDocument document) {
    batch_blocks = std::max<size_t>(batch_blocks, 1);
    StructuralBuilder builder(std::move(document));
    builder.reserve_records(std::min(blocks.size(), batch_blocks));
    ProseMerger merger;
    size_t start = 0;
    do {
        size_t end = std::min(blocks.size(), start + batch_blocks);
        for (size_t i = start; i < end; ++i) {
            builder.advance_from(blocks[i]);
            std::string().swap(blocks[i].text);
        }
        SpannedRecordList out = take_final(builder, merger, end == blocks.size());
        if (!out.empty() && !sink(std::move(out))) return;
        start = end;
    } while (start < blocks.size());
}

}  // namespace brevora::modes::markdown::structural
