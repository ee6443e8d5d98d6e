#include "modes/pipeline/pipeline.h"

#include <algorithm>
#include <unordered_set>

#include "modes/arg_rules.h"
#include "modes/markdown/markdown.h"
#include "modes/markdown/structural.h"
#include "modes/markdown/structural_stream.h"
#include "text/blocks/markdown/block_parser.h"
#include "codecs/encoding/text_encoding.h"
#include "codecs/unicode.h"
#include "runtime/budgets.h"

namespace brevora::modes::pipeline {

namespace {

// The call's arguments, checked before anything of the document is looked at, so that a blank
// document refuses a wrong mode as any other does. The format table has checked every call but a
// live stream's, which refuses here at its first step; callers outside the table meet it too.
Status check_mode(const modes::ModeParams& params) { return modes::check_document(params, modes::Refusal::Md); }

// The source record holding block `x`: the number of record starts <= x, minus 1, at least 0.
uint64_t record_of(const std::vector<uint64_t>& starts, uint64_t x) {
    auto n = static_cast<uint64_t>(std::upper_bound(starts.begin(), starts.end(), x) - starts.begin());
    return n == 0 ? 0 : n - 1;
}

// record_of over records met in document order: a chunk's blocks mostly lie in the record the
// last lookup found or the one after it, which two comparisons confirm; any other block is
// searched for as record_of does, so the answer is always the same.
class RecordFinder {
public:
    explicit RecordFinder(const std::optional<std::vector<uint64_t>>& starts) : starts_(starts ? &*starts : nullptr) {}

    uint64_t of(uint64_t x) {
        const std::vector<uint64_t>& s = *starts_;
        const size_t n = s.size();
        for (size_t i = last_; i < n && i <= last_ + 1; ++i) {
            if (s[i] <= x && (i + 1 == n || x < s[i + 1])) return last_ = i;
        }
        last_ = static_cast<size_t>(record_of(s, x));
        return last_;
    }

private:
    const std::vector<uint64_t>* starts_;
    size_t last_ = 0;
};

// stamp()'s work, on the record where it stands, its range found by `find(block)`.
template <typename Find>
void stamp_in_place(text::markdown::SpannedRecord& record, const SharedDocument& document_metadata,
                    const std::optional<std::vector<uint64_t>>& record_starts, Find&& find) {
    ChunkRecordInput& out = record.record;
    // Every builder makes an object; anything else is left alone rather than turned into one.
    if (!out.metadata.is_object()) return;
    // Only a structural builder is handed this document, for records built here, and it leaves
    // their entry null: such a record is stamped already.
    if (!document_metadata || out.document != document_metadata) set_document(out, document_metadata);
    if (record_starts && !record_starts->empty() && record.span) {
        // Builders do not write this key, so it is mostly appended; set() would take the pair as
        // a value of any type.
        const uint64_t first = find(record.span->first);
        const MetaPair range{first, find(record.span->last)};
        if (MetaValue* v = out.metadata.find(MetaKey::record_range)) *v = range;
        else out.metadata.add(MetaKey::record_range, range);
    }
}

}  // namespace

ChunkRecordInput stamp(text::markdown::SpannedRecord record, const SharedDocument& document_metadata,
                       const std::optional<std::vector<uint64_t>>& record_starts) {
    stamp_in_place(record, document_metadata, record_starts,
                   [&](uint64_t x) { return record_of(*record_starts, x); });
    return std::move(record.record);
}

namespace {

bool takes_blocks(modes::Mode mode) { return mode == modes::Mode::Default || mode == modes::Mode::Structural; }

// What the reader knows of the default mode's input: its records, else its blocks (either may
// be null); both are loaded's own or copies the call may consume.
struct Known {
    text::markdown::SpannedRecordList* records = nullptr;
    std::vector<text::markdown::MdBlock>* blocks = nullptr;
};

// The text the Markdown modes read. A reader's Markdown has no front matter. Were a leading "---"
// line taken for one, the text up to the next "---" line (a page separator, say) would be lost
// and every block number that record starts refer to would shift. A leading blank line keeps the
// decoder from seeing front matter and leaves the blocks and their numbering as they are.
ByteView guarded_text(const std::string& text, std::string& storage) {
    if (!ByteView(text).starts_with("---\n")) return text;
    storage.reserve(text.size() + 1);
    storage.push_back('\n');
    storage.append(text);
    return storage;
}

// Whether what the reader knows can stand for the text: its records and blocks are those of the
// text as it is, not of a decoded copy, and the mode starts from them. `utf8`: the reader vouches
// that the text is valid UTF-8.
bool known_applies(ByteView bytes, modes::Mode mode, Known known, bool utf8) {
    if ((!known.records && !known.blocks) || !takes_blocks(mode)) return false;
    // Valid UTF-8 is taken as it is unless it looks like another encoding, and only a CR or
    // front matter would change it further (a text that may open with front matter takes the
    // whole way).
    if (utf8 && !bytes.starts_with("---\n"))
        return encoding::taken_as_is_if_utf8(bytes) && bytes.find('\r') == ByteView::npos;
    std::string storage;
    std::string_view decoded = text::markdown::decode_body_view(bytes, storage);
    return decoded.data() == bytes.data() && decoded.size() == bytes.size();
}

// The default mode's records from what the reader knows, when known_applies; none otherwise.
// Records built here refer to `document` already, which stamping then leaves as it is.
std::optional<text::markdown::SpannedRecordList> records_from_blocks(ByteView bytes, modes::Mode mode, Known known,
                                                                     bool utf8, const SharedDocument& document) {
    if (!known_applies(bytes, mode, known, utf8)) return std::nullopt;
    if (known.records) return std::move(*known.records);
    return modes::markdown::structural::build_chunks_from_blocks(*known.blocks, document);
}

// Stamps `record` and appends its chunk to `out`, taking the record's parts: the record is moved
// from once, into the chunk's place in the list.
void append_stamped(ChunkList& out, text::markdown::SpannedRecord& record, const SharedDocument& document,
                    const std::optional<std::vector<uint64_t>>& record_starts, RecordFinder& finder) {
    stamp_in_place(record, document, record_starts, [&finder](uint64_t x) { return finder.of(x); });
    ChunkRecordInput& s = record.record;
    // Made where it stays: no chunk is moved into the list and then dropped.
    Chunk& c = out.emplace_back();
    c.content = std::move(s.content);
    c.content_type.assign(record_kind_name(s.kind));
    c.metadata = std::move(s.metadata);
    c.document = std::move(s.document);
}

// `document` is the loaded document metadata, a copy or taken from a Loaded the call consumes.
// The spans are left empty unless `with_spans`. `spent_text`, when given, is the loaded text of a
// call that consumes it: freed once the records are made, before their chunks.
Result<SpannedChunks> spanned(const Loaded& loaded, Known known, const modes::ModeParams& params, Json document,
                              bool with_spans, std::string* spent_text = nullptr) {
    if (auto st = check_mode(params); !st) return std::move(st).error();
    if (unicode::is_blank(loaded.text)) return SpannedChunks{};
    std::string guarded;
    ByteView bytes = guarded_text(loaded.text, guarded);
    const SharedDocument shared = share_document(std::move(document));
    Result<text::markdown::SpannedRecordList> records = text::markdown::SpannedRecordList{};
    if (auto built = records_from_blocks(bytes, params.mode, known, loaded.text_is_utf8, shared)) records = std::move(*built);
    else records = modes::markdown::build_records_from_bytes(bytes, params);
    if (!records) return std::move(records).error();
    // The records own their text: a large document's text need not stay beside its chunks.
    if (spent_text) std::string().swap(*spent_text);
    std::string().swap(guarded);
    SpannedChunks out;
    if (with_spans) out.spans.reserve(records->size());
    out.chunks.reserve(records->size());
    RecordFinder finder(loaded.record_starts);
    for (auto& r : *records) {
        if (with_spans) out.spans.push_back(r.span);
        // Each record becomes its chunk at once: no list of stamped records in between.
        append_stamped(out.chunks, r, shared, loaded.record_starts, finder);
    }
    return out;
}

// Records handed on per batch: about a thousand, as the text producer's slices give.
constexpr size_t PRODUCED_BATCH = 1024;

}  // namespace

namespace {

// spanned() on copies of what the reader knows, which the call may consume.
Result<SpannedChunks> spanned_copy(const Loaded& loaded, const modes::ModeParams& params, bool with_spans) {
    std::optional<text::markdown::SpannedRecordList> records;
    std::optional<std::vector<text::markdown::MdBlock>> blocks;
    if (loaded.records && takes_blocks(params.mode)) records = *loaded.records;
    else if (loaded.blocks && takes_blocks(params.mode)) blocks = *loaded.blocks;
    return spanned(loaded, Known{records ? &*records : nullptr, blocks ? &*blocks : nullptr}, params,
                   loaded.document_metadata, with_spans);
}

}  // namespace

Result<SpannedChunks> chunk_spanned(const Loaded& loaded, const modes::ModeParams& params) {
    return spanned_copy(loaded, params, true);
}

Result<ChunkList> chunk(const Loaded& loaded, const modes::ModeParams& params) {
    auto r = spanned_copy(loaded, params, false);
    if (!r) return std::move(r).error();
    return std::move(r->chunks);
}

Result<ChunkList> chunk(Loaded&& loaded, const modes::ModeParams& params) {
    Known known{loaded.records ? &*loaded.records : nullptr, loaded.blocks ? &*loaded.blocks : nullptr};
    auto r = spanned(loaded, known, params, std::move(loaded.document_metadata), false, &loaded.text);
    if (!r) return std::move(r).error();
    return std::move(r->chunks);
}

Status produce(Loaded&& loaded, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    if (!takes_blocks(params.mode)) return send_whole(chunk(std::move(loaded), params), sink);
    if (auto st = check_mode(params); !st) return st;
    if (unicode::is_blank(loaded.text)) return ok_status();
    std::string guarded;
    ByteView bytes = guarded_text(loaded.text, guarded);
    const SharedDocument document = share_document(std::move(loaded.document_metadata));
    RecordFinder finder(loaded.record_starts);
    auto send_range = [&](text::markdown::SpannedRecord* first, text::markdown::SpannedRecord* last) {
        ChunkList batch;
        batch.reserve(static_cast<size_t>(last - first));
        for (; first != last; ++first) append_stamped(batch, *first, document, loaded.record_starts, finder);
        return sink(std::move(batch));
    };
    auto send = [&](text::markdown::SpannedRecordList&& records) {
        return send_range(records.data(), records.data() + records.size());
    };
    Known known{loaded.records ? &*loaded.records : nullptr, loaded.blocks ? &*loaded.blocks : nullptr};
    if (!known_applies(bytes, params.mode, known, loaded.text_is_utf8)) {
        // As build_records_from_bytes in this mode (the arguments were checked first): the sliced builder.
        modes::markdown::structural::produce_records(bytes, runtime::budgets::MD_RECORD_SLICE_BYTES, send);
        return ok_status();
    }
    if (known.blocks && !known.records) {
        modes::markdown::structural::produce_records_from_blocks(*known.blocks, PRODUCED_BATCH, send, document);
        return ok_status();
    }
    text::markdown::SpannedRecordList& records = *known.records;
    for (size_t start = 0; start < records.size(); start += PRODUCED_BATCH) {
        size_t end = std::min(records.size(), start + PRODUCED_BATCH);
        if (!send_range(records.data() + start, records.data() + end)) break;
    }
    return ok_status();
}

Result<ChunksWithImages> chunk_with_images(const Loaded& loaded, const modes::ModeParams& params) {
    if (auto st = check_mode(params); !st) return std::move(st).error();
    ChunksWithImages out;
    out.chunks.reserve(loaded.images.size());
    for (const auto& image : loaded.images) out.chunks.push_back(make_image_chunk(image));
    if (!unicode::is_blank(loaded.text)) {
        auto text_chunks = chunk(loaded, params);
        if (!text_chunks) return std::move(text_chunks).error();
        append_batch(out.chunks, std::move(*text_chunks));  // taken whole when there is no picture
    }
    out.images = dedup_images(loaded.images);
    return out;
}

ImageList dedup_images(ImageList images) {
    ImageList out;
    out.reserve(images.size());  // no reallocation: the views in `seen` point into `out`
    std::unordered_set<std::string_view> seen;
    for (auto& image : images) {
        if (seen.count(image.name)) continue;
        out.push_back(std::move(image));
        seen.insert(out.back().name);
    }
    return out;
}

Chunk make_image_chunk(const NamedImage& image) {
    return Chunk{image.name, "image", std::move(Meta::object(1).add(MetaKey::image_name, image.name))};
}

}  // namespace brevora::modes::pipeline
