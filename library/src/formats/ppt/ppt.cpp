/*
 * Turns a deck, given as a path or as bytes, into chunks or into Markdown with pictures, and
 * registers these calls in the format table at the end. Plain chunking loads the paragraphs, takes
 * the deck's facts from them, hands them to the mode builder and makes one chunk per record. The
 * calls with pictures check the mode first and leave the rest to the images code. Calls that take
 * a path validate it before anything else, and the path then serves as the chunks' source; calls
 * on bytes use the given file name for that.
 */
#include "formats/ppt/ppt.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "modes/arg_rules.h"
#include "modes/office97/modes.h"
#include "formats/ppt/images.h"
#include "base/file_io.h"
#include "formats/ppt/structural.h"
#include "modes/meta_object.h"
#include "codecs/unicode.h"

namespace brevora::ppt {

namespace {

using modes::office97::DocParagraph;

using modes::office97::builders::ParagraphRecord;

// Chunks a producer hands on at a time: a batch's metadata is converted while it is still in
// cache, and the next batch reuses its memory, where a whole deck's chunks would be built first
// and then walked cold.
constexpr size_t CHUNKS_PER_BATCH = 256;

// A deck's records, ready to become chunks, with the deck's facts.
struct DeckRecords {
    DeckInfo deck;
    std::vector<ParagraphRecord> records;
};

// Takes the load's Result unopened, so that load errors and mode errors reach the callers through
// one return value.
Result<DeckRecords> records_of(Result<structural::LoadedDeck> loaded, const modes::ModeParams& params) {
    if (!loaded) return std::move(loaded).error();
    // The deck's facts first, so that the paragraphs can be handed on rather than copied.
    DeckInfo deck = DeckInfo::of(loaded->paragraphs, loaded->slide_count);
    auto records = ppt::build_by_mode(std::move(loaded->paragraphs), params);
    if (!records) return std::move(records).error();
    return DeckRecords{std::move(deck), std::move(*records)};
}

// The chunks of `records`, each moved out of its record, numbered among `total`.
ChunkList chunks_of_records(std::string_view source, std::span<ParagraphRecord> records, uint64_t total,
                            const DeckInfo& deck, const SharedDocument& document) {
    // The number comes from the record and not from its place in the span, so a batch cut from the
    // middle of the deck keeps the deck's numbering. A record can be used only once, as its
    // content is moved out.
    return chunks_of(records, [&](ParagraphRecord& r) {
        // Built before the content is moved, while the record is still whole. The document entry
        // is null here because the chunk carries the deck's facts in `document`.
        Meta meta = deck.chunk_metadata(source, r, r.chunk_index, total, nullptr);
        return Chunk{std::move(r.record.content), std::string(record_kind_name(r.record.kind)), std::move(meta), document};
    });
}

Result<ChunkList> chunk_loaded(Result<structural::LoadedDeck> loaded, std::string_view source,
                               const modes::ModeParams& params) {
    auto built = records_of(std::move(loaded), params);
    if (!built) return std::move(built).error();
    return ppt_records_to_chunks(source, std::move(built->records), built->deck);
}

}  // namespace

// Pages count from 0 here. The slide count given by the loader wins; without it the highest page
// seen decides, so a last page of 6 makes 7 slides, and a deck with no paged paragraph has 0.
DeckInfo DeckInfo::of(const std::vector<DocParagraph>& paragraphs, std::optional<size_t> slide_count) {
    DeckInfo deck;
    std::optional<size_t> last_page;
    for (const auto& p : paragraphs) {
        // A paragraph without a page can neither raise the slide count nor title a slide.
        if (!p.page) continue;
        if (!last_page || *p.page > *last_page) last_page = p.page;
        // Tested after the page was counted, because body text raises the last page as well as
        // headings do.
        if (!p.kind.is(modes::office97::ParagraphKind::Tag::Heading)) continue;
        std::string_view title = unicode::trim(p.text);
        // The first heading of a page that is not blank becomes its title; later ones do not
        // replace it.
        if (!title.empty()) deck.slide_titles.try_emplace(*p.page, title);
    }
    deck.total_slides = slide_count ? *slide_count : last_page ? *last_page + 1 : 0;
    return deck;
}

Json DeckInfo::document_metadata() const {
    modes::MetaObject doc_meta(2);
    doc_meta.add("source_type", "ppt").add("total_slides", total_slides);
    return std::move(doc_meta).take();
}

Meta DeckInfo::chunk_metadata(std::string_view source, const modes::office97::builders::ParagraphRecord& record,
                              uint64_t chunk_index, uint64_t total_chunks, Json document) const {
    const auto& ctx = record.context;
    MetaValue title;
    // Page numbers in a record count from 1, the title map from 0: page 3 looks up key 2. The test
    // for at least 1 comes before the subtraction and keeps page 0 from turning into a huge key.
    // The title stays empty when the record has no page or the slide has no title.
    if (ctx.page_number && *ctx.page_number >= 1) {
        auto it = slide_titles.find(static_cast<size_t>(*ctx.page_number - 1));
        if (it != slide_titles.end()) title = it->second;
    }
    // Null when the record is under no section heading, which gives an empty value below.
    const std::string* section = ctx.section_heading();
    Meta m = modes::office97::chunk_metadata_head(12, source, record, chunk_index, total_chunks);
    m.add(MetaKey::slide_number, ctx.page_number)
        .add(MetaKey::slide_title, std::move(title))
        .add(MetaKey::section_heading, section ? MetaValue(*section) : MetaValue())
        .add(MetaKey::section_heading_level, ctx.section_level())
        .add(MetaKey::heading_path, ctx.joined_heading_path())
        .add(MetaKey::document_metadata, MetaValue(std::move(document)));
    return m;
}

Result<std::vector<modes::office97::builders::ParagraphRecord>> build_by_mode(std::vector<DocParagraph> paragraphs,
                                                              const modes::ModeParams& params) {
    // The Word reader's modes; only the message for an unknown name is the deck's own.
    return modes::office97::build_by_mode(std::move(paragraphs), params, modes::Refusal::Ppt);
}

ChunkList ppt_records_to_chunks(std::string_view source, std::vector<modes::office97::builders::ParagraphRecord> records,
                                const DeckInfo& deck) {
    // Every chunk holds the deck's facts once, shared, rather than a tree of its own.
    return chunks_of_records(source, records, records.size(), deck, share_document(deck.document_metadata()));
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    if (auto ok = structural::validate_ppt_path(path); !ok) return std::move(ok).error();
    return chunk_loaded(structural::load_ppt_paragraphs(path), path, params);
}

// The whole deck is loaded and split into records before the first batch goes out, so an error is
// returned before the sink has been called. For a deck without records the sink is not called and
// the status is ok.
Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    if (auto ok = structural::validate_ppt_path(path); !ok) return std::move(ok).error();
    auto built = records_of(structural::load_ppt_paragraphs(path), params);
    if (!built) return std::move(built).error();
    // Made once outside the loop, so the chunks of all batches share one copy of the deck's facts.
    const SharedDocument document = share_document(built->deck.document_metadata());
    std::span<ParagraphRecord> rest(built->records);
    while (!rest.empty()) {
        // 600 records go out as batches of 256, 256 and 88.
        const size_t n = std::min(rest.size(), CHUNKS_PER_BATCH);
        // The total passed on is that of the whole deck, not of the batch. A sink that returns
        // false ends the run early, and the status is still ok because stopping is the receiver's
        // choice.
        if (!sink(chunks_of_records(path, rest.first(n), built->records.size(), built->deck, document))) break;
        rest = rest.subspan(n);
    }
    return ok_status();
}

// There is no path to validate here; the name only labels the chunks.
Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view file_name, const modes::ModeParams& params) {
    return chunk_loaded(structural::load_ppt_paragraphs_bytes(data), file_name, params);
}

namespace {
// Shared by the two calls below that read the file's bytes themselves.
constexpr std::string_view FAILED_READ = "Failed to read .ppt file";
}  // namespace

Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    if (auto ok = structural::validate_ppt_path(path); !ok) return std::move(ok).error();
    // Checked before the file's bytes are read, so a bad mode or parameter is reported without
    // loading the deck. The plain `chunk` meets a bad mode only after the load.
    auto builder = modes::office97::checked_builder(modes::Refusal::Ppt, params);
    if (!builder) return std::move(builder).error();
    return on_container_file(
        path,
        [&](ByteView bytes) {
            return modes::office97::as_parse(images::chunk_with_images_impl_bytes(*builder, bytes, path));
        },
        FAILED_READ);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view file_name,
                                                      const modes::ModeParams& params) {
    auto builder = modes::office97::checked_builder(modes::Refusal::Ppt, params);
    if (!builder) return std::move(builder).error();
    return modes::office97::as_parse(images::chunk_with_images_impl_bytes(*builder, data, file_name));
}

// There is no mode to check: the Markdown is that of the whole deck.
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    if (auto ok = structural::validate_ppt_path(path); !ok) return std::move(ok).error();
    return on_container_file(
        path, [](ByteView bytes) { return modes::office97::as_parse(images::to_markdown_with_images_bytes(bytes)); },
        FAILED_READ);
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data) {
    return modes::office97::as_parse(images::to_markdown_with_images_bytes(data));
}

// An array with static storage, since the table below refers to it for the whole run.
constexpr std::string_view EXTENSIONS[] = {"ppt"};
// With constinit the compiler rejects an initializer that would have to run at startup, so the
// table is complete before any dynamic initialization can read it. The first group of functions
// takes bytes, the second takes paths. The picture Markdown call on bytes has no file name
// parameter and therefore goes in through an adapter.
constinit const formats::Format FORMAT{
    "ppt", EXTENSIONS, modes::DOCUMENT_MODES,
    {&chunk_from_bytes, formats::markdown_bytes_unnamed<&to_markdown_from_bytes>, &chunk_with_images_from_bytes,
     formats::markdown_pictures_bytes_unnamed<&to_markdown_with_images_from_bytes>},
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images, nullptr, &produce},
    {.family = formats::Family::Paragraph, .description = "a PowerPoint 97-2003 deck (.ppt)"},
    formats::binary_office_arguments(modes::Refusal::Ppt, &structural::validate_ppt_path)};

}  // namespace brevora::ppt
