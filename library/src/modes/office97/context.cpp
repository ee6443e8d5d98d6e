/*
 * Walks the paragraph list once and pairs each paragraph with the page, table shape, list level
 * and open headings that hold at that point. The tracker publishes an immutable heading stack;
 * contexts keep a pointer to it, and the accessors read titles and levels from it on demand. A
 * heading is observed before its own context is filled, so it is the last entry of its own path.
 */
#include "modes/office97/context.h"

#include "codecs/unicode.h"

namespace brevora::modes::office97::context {

std::vector<std::string> ChunkContext::heading_path() const {
    std::vector<std::string> out;
    if (!headings) return out;
    out.reserve(headings->size());
    for (const auto& entry : *headings) out.push_back(*entry.second);
    return out;
}

std::optional<std::string> ChunkContext::joined_heading_path() const {
    if (!headings || headings->empty()) return std::nullopt;
    std::string joined;
    for (const auto& entry : *headings) {
        if (&entry != &headings->front()) joined += " > ";
        joined += *entry.second;
    }
    return joined;
}

const std::string* ChunkContext::section_heading() const {
    if (!headings || headings->empty()) return nullptr;
    return headings->back().second.get();
}

std::optional<uint8_t> ChunkContext::section_level() const {
    if (!headings || headings->empty()) return std::nullopt;
    return headings->back().first;
}

void SectionTracker::observe(const DocParagraph& paragraph) {
    if (!paragraph.kind.is(ParagraphKind::Tag::Heading)) return;
    std::string_view title = unicode::trim(paragraph.text);
    if (title.empty()) return;
    const uint8_t level = paragraph.kind.level;
    // Edits a copy, since contexts already handed out still point at the old stack. With levels 1,
    // 2 and 3 open, a new level 2 pops 3 and 2 and leaves 1, 2.
    auto next = std::make_shared<HeadingStack>(*stack_);
    while (!next->empty() && next->back().first >= level) next->pop_back();
    next->emplace_back(level, std::make_shared<const std::string>(title));
    stack_ = std::move(next);
}

std::vector<Positioned> position(std::vector<DocParagraph> paragraphs) {
    SectionTracker tracker;
    std::vector<Positioned> out;
    out.reserve(paragraphs.size());
    for (DocParagraph& p : paragraphs) {
        tracker.observe(p);
        ChunkContext ctx;
        if (p.page) ctx.page_number = static_cast<uint64_t>(*p.page) + 1;
        ctx.table = p.table;
        ctx.headings = tracker.snapshot();
        ctx.list_level = p.list_level;
        out.push_back({std::move(p), std::move(ctx)});
    }
    return out;
}

}  // namespace brevora::modes::office97::context
