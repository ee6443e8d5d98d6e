#include "modes/txt/structural.h"

#include "base/core_limits.h"
#include "base/chunk_stream.h"
#include "text/blocks/txt/txt_blocks.h"
#include "runtime/run_ahead.h"
#include "runtime/budgets.h"
#include "codecs/unicode.h"
#include "text/prose_fold.h"
#include "text/text_ops.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::modes::txt::structural {

namespace {

// The mode's state between blocks: the section heading and the prose waiting to be joined. Each
// record it makes is folded at once into the final list, where only the last record can still
// change.
class Builder {
public:
    explicit Builder(RecordList& records) : records_(records) {}

    // Reads each block's text in place, or takes it (lists, tables, code): what a block still
    // holds afterwards is the caller's to free. The blocks' views are of the text, which outlives
    // them.
    void add_blocks(std::vector<text::txt::TxtBlockRef>& blocks) {
        for (text::txt::TxtBlockRef& block : blocks) add(block);
    }

    void finish() { flush_prose(); }

private:
    void add(text::txt::TxtBlockRef& block) {
        switch (block.kind) {
            case RecordKind::BulletList:
            case RecordKind::Table:
            case RecordKind::CodeBlock:
                flush_prose();
                add_record(text::txt::txt_record(block.take(), block.kind, section_heading_, document_));
                break;
            case RecordKind::Heading: {
                flush_prose();
                std::string title = text::txt::extract_heading_text(block.text());
                section_heading_ = title;
                add_record(text::txt::txt_record(std::move(title), RecordKind::Heading, std::nullopt, document_));
                break;
            }
            default:
                if (block.text().size() <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
                    add_prose_piece(block.text());
                } else {
                    for (std::string& piece : text::split_at_sentences(block.text(), limits::STRUCTURAL_PIECE_MAX_SIZE))
                        add_prose_piece(piece);
                }
                break;
        }
    }

    // The pieces wait joined by line breaks; `prose_len_` counts each piece and its separator.
    void add_prose_piece(std::string_view piece) {
        size_t len = prose_len_ + piece.size() + 1;
        if (len > limits::STRUCTURAL_PIECE_MAX_SIZE && prose_len_ > 0) {
            flush_prose();
            len = piece.size() + 1;
        }
        if (prose_len_ > 0) {
            prose_.push_back('\n');
        } else if (prose_.capacity() < limits::STRUCTURAL_PIECE_MAX_SIZE) {
            // A record's prose is at most about this long: room made once for the call, not grown
            // by doubling.
            prose_.reserve(limits::STRUCTURAL_PIECE_MAX_SIZE);
        }
        prose_.append(piece);
        prose_len_ = len;
    }

    // Turns the waiting prose into at most one record.
    void flush_prose() {
        if (prose_len_ == 0) return;
        // The record takes a copy of its size, and the prose's room is kept for the next: the
        // copy is small enough for the allocator's quick path, where the room is not.
        std::string joined(unicode::trim(prose_));
        prose_.clear();
        prose_len_ = 0;
        if (joined.empty()) return;
        RecordKind kind = prose_class(joined.size());
        add_record(text::txt::txt_record(std::move(joined), kind, section_heading_, document_));
    }

    void add_record(ChunkRecordInput&& record) { text::prose::fold_into(records_, std::move(record)); }

    RecordList& records_;
    SharedDocument document_ = text::txt::txt_document();  // one per call: no refcount shared between calls
    std::optional<std::string> section_heading_;
    std::string prose_;
    size_t prose_len_ = 0;
};

using ParsedSlice = runtime::run_ahead::Slice<text::txt::TxtBlockRef>;

// Blocks are split at "\n\n" and trimmed, so a cut just after a "\n\n" gives the blocks of the
// whole text: a run of line breaks only ever separates, wherever it is cut. `parsed` gets each
// slice's blocks, the last one always, and returns false to stop.
template <typename F>
void parse_slices(std::string_view text, size_t slice_bytes, F&& parsed) {
    size_t base = 0;
    while (text.size() - base > slice_bytes) {
        size_t sep = text.find("\n\n", base + slice_bytes);
        if (sep == std::string_view::npos) break;
        if (!parsed(ParsedSlice{text::txt::parse_txt_block_refs(text.substr(base, sep + 2 - base)), false})) return;
        base = sep + 2;
    }
    parsed(ParsedSlice{text::txt::parse_txt_block_refs(text.substr(base)), true});
}

}  // namespace

void produce_records(ByteView data, size_t slice_bytes, const std::function<bool(RecordList&&)>& sink) {
    // Valid UTF-8 without CRs, the usual input, is read in place rather than copied.
    std::string storage;
    std::string_view text = encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        storage = encoding::normalize_newlines(std::string(text));
        text = storage;
    }
    if (unicode::is_blank(text)) return;
    if (slice_bytes == 0) slice_bytes = text.size();

    RecordList folded;  // folded records; the last may still take in short prose that follows
    Builder builder(folded);
    auto take = [&](ParsedSlice& slice) {
        // No more records than blocks, but where over-long prose is cut at sentences: room made
        // once, not grown record by record.
        folded.reserve(folded.size() + slice.blocks.size());
        builder.add_blocks(slice.blocks);
        if (slice.last) builder.finish();
        if (folded.empty() || (!slice.last && folded.size() == 1)) return true;
        RecordList out;
        if (slice.last) {
            out.swap(folded);
        } else {
            ChunkRecordInput keep = std::move(folded.back());
            folded.pop_back();
            out.swap(folded);
            folded.push_back(std::move(keep));
        }
        return sink(std::move(out));
    };
    runtime::run_ahead::slices<text::txt::TxtBlockRef>(
        text.size(), slice_bytes, [text, slice_bytes](auto&& emit) { parse_slices(text, slice_bytes, emit); }, take);
}

Result<RecordList> build_chunks_from_txt_bytes(ByteView data) {
    return collect_batches<RecordList>([data](const auto& sink) { produce_records(data, runtime::budgets::TXT_RECORD_SLICE_BYTES, sink); });
}

}  // namespace brevora::modes::txt::structural
