#include "formats/txt/structural.h"

#include "chunk_stream.h"
#include "formats/txt/common.h"
#include "platform/unicode.h"
#include "prose_fold.h"
#include "shared.h"
#include "text_encoding.h"

namespace brevora::txt::structural {

namespace {

// Prose waits in a buffer until the next piece would take it past this many bytes.
constexpr size_t PROSE_BUFFER_BYTES = 1200;

}  // namespace

void flush_prose(RecordList& records, const std::optional<std::string>& section_heading,
                 std::vector<std::string>& prose_parts, size_t& prose_len, const SharedDocument& document) {
    if (prose_parts.empty()) return;
    size_t total = 0;
    for (const auto& part : prose_parts) total += part.size() + 1;
    std::string joined;
    joined.reserve(total);
    for (size_t i = 0; i < prose_parts.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined.append(prose_parts[i]);
    }
    prose_parts.clear();
    prose_len = 0;
    prose::trim_in_place(joined);
    if (joined.empty()) return;
    RecordKind kind = prose_class(joined.size());
    records.push_back(common::txt_record(std::move(joined), kind, section_heading, document));
}

namespace {

// The mode's state between blocks: the section heading and the prose waiting to be joined.
class Builder {
public:
    explicit Builder(RecordList& records) : records_(records) {}

    void add_blocks(std::string_view text) {
        for (common::TxtBlock& block : common::parse_txt_blocks(text)) add(block);
    }

    void finish() { flush_prose(records_, section_heading_, prose_parts_, prose_len_, document_); }

private:
    void add(common::TxtBlock& block) {
        switch (block.kind) {
            case RecordKind::BulletList:
            case RecordKind::Table:
            case RecordKind::CodeBlock:
                flush_prose(records_, section_heading_, prose_parts_, prose_len_, document_);
                records_.push_back(common::txt_record(std::move(block.text), block.kind, section_heading_, document_));
                break;
            case RecordKind::Heading: {
                flush_prose(records_, section_heading_, prose_parts_, prose_len_, document_);
                std::string title = common::extract_heading_text(block.text);
                section_heading_ = title;
                records_.push_back(common::txt_record(std::move(title), RecordKind::Heading, std::nullopt, document_));
                break;
            }
            default:
                if (block.text.size() <= PROSE_BUFFER_BYTES) {
                    add_prose_piece(std::move(block.text));
                } else {
                    for (std::string& piece : shared::split_at_sentences(block.text, PROSE_BUFFER_BYTES))
                        add_prose_piece(std::move(piece));
                }
                break;
        }
    }

    void add_prose_piece(std::string piece) {
        size_t len = prose_len_ + piece.size() + 1;
        if (len > PROSE_BUFFER_BYTES && !prose_parts_.empty()) {
            flush_prose(records_, section_heading_, prose_parts_, prose_len_, document_);
            len = piece.size() + 1;
        }
        prose_parts_.push_back(std::move(piece));
        prose_len_ = len;
    }

    RecordList& records_;
    SharedDocument document_ = common::txt_document();  // one per call: no refcount shared between calls
    std::optional<std::string> section_heading_;
    std::vector<std::string> prose_parts_;
    size_t prose_len_ = 0;
};

}  // namespace

void produce_records(ByteView data, size_t slice_bytes, const std::function<bool(RecordList&&)>& sink) {
    // Valid UTF-8 without CRs, the usual input, is read in place rather than copied.
    std::string storage;
    std::string_view text = text_encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        storage = text_encoding::normalize_newlines(std::string(text));
        text = storage;
    }
    if (unicode::is_blank(text)) return;
    if (slice_bytes == 0) slice_bytes = text.size();

    RecordList built;   // the records of the slice read last, before folding
    RecordList folded;  // folded records; the last may still take in short prose that follows
    Builder builder(built);
    auto hand_on = [&](bool last) {
        for (ChunkRecordInput& r : built) prose::fold_into(folded, std::move(r));
        built.clear();
        if (folded.empty() || (!last && folded.size() == 1)) return true;
        RecordList out;
        if (last) {
            out.swap(folded);
        } else {
            ChunkRecordInput keep = std::move(folded.back());
            folded.pop_back();
            out.swap(folded);
            folded.push_back(std::move(keep));
        }
        return sink(std::move(out));
    };
    // Blocks are split at "\n\n" and trimmed, so a cut just after a "\n\n" gives the blocks of
    // the whole text: a run of line breaks only ever separates, wherever it is cut.
    size_t base = 0;
    while (text.size() - base > slice_bytes) {
        size_t sep = text.find("\n\n", base + slice_bytes);
        if (sep == std::string_view::npos) break;
        builder.add_blocks(text.substr(base, sep + 2 - base));
        base = sep + 2;
        if (!hand_on(false)) return;
    }
    builder.add_blocks(text.substr(base));
    builder.finish();
    hand_on(true);
}

Result<RecordList> build_chunks_from_txt_bytes(ByteView data) {
    RecordList out;
    produce_records(data, kRecordSliceBytes, [&out](RecordList&& batch) {
        append_batch(out, std::move(batch));
        return true;
    });
    return out;
}

}  // namespace brevora::txt::structural
