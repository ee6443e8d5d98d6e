/*
 * Groups a text document's blocks into estimated pages and emits them, with the headings, as one
 * record list in document order. Each block goes through add_block, which either closes the open
 * page and records a heading, or adds body text and flushes the page once it is full; finish
 * flushes what is left. The open page, the heading tracker and the record list are shared state: a
 * page's metadata is read from the tracker, and its index from the list, only when it is flushed.
 */
#include "modes/page_aware.h"

#include <string>
#include <utility>
#include <vector>

#include "text/blocks/markdown/regroup.h"
#include "text/headings.h"
#include "base/json.h"

namespace brevora::modes {

using text::HeadingSnapshot;
using text::HeadingTracker;

namespace {

constexpr std::string_view HEADING_BOUNDARY = "heading_boundary";
constexpr std::string_view ESTIMATED = "estimated";

// The open page. Its heading data is the tracker's current snapshot: a heading flushes the page
// before it changes the stack, so the page's heading never changes while it is open.
struct PageAccum {
    std::vector<std::pair<std::string, uint64_t>> blocks;  // (text, block index)
    std::string_view page_break_type;
};

class PageBuilder {
public:
    PageBuilder(const PageRules& rules, uint64_t per_page, Json document_metadata)
        : rules_(rules), per_page_(per_page), document_metadata_(std::move(document_metadata)) {}

    void add_block(SourceBlock& block);

    // To be called once, after the last block, as it moves the record list out.
    text::markdown::SpannedRecordList finish() {
        flush_page();
        return std::move(records_);
    }

private:
    void flush_page();
    // One page record; the pieces of a cut page share the page's metadata (the whole page's block count).
    void push_page(const PageAccum& page, std::string content, std::optional<text::markdown::BlockSpan> span);
    Meta heading_metadata() const;

    // Held by reference, so the rules must outlive the builder.
    const PageRules& rules_;
    const uint64_t per_page_;
    const Json document_metadata_;
    HeadingTracker headings_;
    text::markdown::SpannedRecordList records_;
    std::optional<PageAccum> page_;
};

void PageBuilder::add_block(SourceBlock& block) {
    if (block.role == BlockRole::Heading) {
        flush_page();
        // The tracker has to read the title before it is moved into the record below.
        headings_.push(block.level, block.title);
        // chunk_index is the record count at this moment, so the metadata is made before the
        // record is appended.
        Meta metadata = heading_metadata();
        records_.push_back(text::markdown::SpannedRecord{text::markdown::BlockSpan{block.index, block.index},
                                             ChunkRecordInput{std::move(block.title), std::move(metadata),
                                                              RecordKind::Heading}});
        // An empty page marks that the next body text follows a heading. If another heading or the
        // end comes first, flush_page drops it without a record.
        page_ = PageAccum{{}, HEADING_BOUNDARY};
        return;
    }
    auto text = take_body_text(block, rules_.block_text);
    if (!text) return;
    if (!page_) page_ = PageAccum{{}, ESTIMATED};
    page_->blocks.emplace_back(std::move(*text), block.index);
    // With per_page_ 3, seven body blocks and no heading give pages of 3, 3 and 1. No page is open
    // after this flush, so the next one is "estimated" even under a heading.
    if (page_->blocks.size() >= per_page_) flush_page();
}

void PageBuilder::flush_page() {
    std::optional<PageAccum> page = std::move(page_);
    // A moved-from optional still holds a value; the reset is what closes the page.
    page_.reset();
    if (!page || page->blocks.empty()) return;
    const auto& blocks = page->blocks;
    // Each piece becomes a record with its own span and chunk_index, while paragraph_count stays
    // that of the whole page.
    if (rules_.piece_limit) {
        for (auto& piece : text::markdown::split_at_paragraph_boundary_spanned(blocks, *rules_.piece_limit))
            push_page(*page, std::move(piece.text), piece.span);
        return;
    }
    size_t total = 0;
    // The 2 is the blank line between blocks; counting it for every block reserves one separator
    // more than is used.
    for (const auto& b : blocks) total += b.first.size() + 2;
    std::string content;
    content.reserve(total);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i) content.append("\n\n");
        content.append(blocks[i].first);
    }
    push_page(*page, std::move(content), text::markdown::BlockSpan{blocks.front().second, blocks.back().second});
}

void PageBuilder::push_page(const PageAccum& page, std::string content, std::optional<text::markdown::BlockSpan> span) {
    const HeadingSnapshot& h = headings_.current();
    Meta m = Meta::object(7);
    m.add(MetaKey::page_break_type, page.page_break_type)
        .add(MetaKey::paragraph_count, static_cast<uint64_t>(page.blocks.size()))
        .add(MetaKey::section_heading, MetaValue(h.section_heading));
    // Added here, not last, so the keys keep the order heading records have.
    if (rules_.section_level_on_pages) m.add(MetaKey::section_level, h.section_level);
    m.add(MetaKey::heading_path, MetaValue(h.heading_path))
        .add(MetaKey::chunk_index, static_cast<uint64_t>(records_.size()))
        .add(MetaKey::document_metadata, MetaValue(document_metadata_));
    records_.push_back(text::markdown::SpannedRecord{span, ChunkRecordInput{std::move(content), std::move(m),
                                                                RecordKind::PageAware}});
}

Meta PageBuilder::heading_metadata() const {
    const HeadingSnapshot& h = headings_.current();
    Meta m = Meta::object(7);
    m.add(MetaKey::page_break_type, HEADING_BOUNDARY)
        .add(MetaKey::paragraph_count, uint64_t{0})
        .add(MetaKey::section_heading, MetaValue(h.section_heading))
        .add(MetaKey::section_level, h.section_level)
        .add(MetaKey::heading_path, MetaValue(h.heading_path))
        .add(MetaKey::chunk_index, static_cast<uint64_t>(records_.size()))
        .add(MetaKey::document_metadata, MetaValue(document_metadata_));
    return m;
}

}  // namespace

Result<text::markdown::SpannedRecordList> build_page_records(ByteView data, uint64_t paragraphs_per_page, const PageRules& rules) {
    return build_page_records_from_blocks(read_blocks(rules.dialect, data), paragraphs_per_page, rules);
}

Result<text::markdown::SpannedRecordList> build_page_records_from_blocks(std::vector<SourceBlock> blocks,
                                                             uint64_t paragraphs_per_page, const PageRules& rules) {
    // The count covers every block read, including headings and those add_block skips for having
    // no text.
    PageBuilder builder(rules, paragraphs_per_page, document_metadata(rules.dialect, blocks.size()));
    for (SourceBlock& block : blocks) builder.add_block(block);
    return builder.finish();
}

}  // namespace brevora::modes
