// The "section" mode of the text dialects (plain text, Markdown, HTML), written once: every
// heading becomes a "heading" record, and the blocks up to the next heading become one or more
// "section" records that carry it. A section grows while its joined text stays within
// limits::SECTION_MAX_BYTES; the next block then opens a continuation under the same heading. A
// section text that is still longer when it is emitted is cut at blank lines.
//
// The engine is parameterised by a dialect (section_dialects.h), which supplies the blocks and
// states the few rules in which the dialects differ. A dialect F provides:
//   Block, Record                  its block type; ChunkRecordInput or text::markdown::SpannedRecord
//   source_type                    "txt", "md" or "html", for document_metadata
//   preamble                       heading of the section before the first heading (or none)
//   heading_char_count             whether heading records carry char_count
//   blocks(data)                   decoded and parsed blocks; empty for blank text
//   block_index(block, position)   the block's index (its position, or the parser's number)
//   read(block)                    the block as a heading, a part or nothing (SectionItem)
//   growth_tested(type_name)       whether a part of this type is held to the size limit
//   update_heading_stack(...)      the dialect's heading stack rule
//   pieces(parts, joined)          the pieces of a section's joined text, with spans
//   make_record(record, span)      the dialect's result record
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "base/core_limits.h"
#include "text/blocks/markdown/regroup.h"
#include "text/blocks/markdown/spanned_record.h"
#include "text/blocks/txt/txt_blocks.h"
#include "base/json.h"
#include "base/output_budget.h"
#include "modes/text_dialect.h"
#include "codecs/unicode.h"

namespace brevora::modes::section {

using Piece = text::markdown::SpannedPiece;
using HeadingStack = text::txt::HeadingStack;

// One part of a section: the block's text, its type name ("paragraph", "list", "table",
// "code_block") and the index of its block.
struct SectionPart {
    std::string text;
    std::string_view type_name;
    uint64_t block = 0;
};

// The open section.
struct SectionBody {
    std::vector<SectionPart> parts;   // in document order
    std::optional<std::string> heading;  // title of the heading that opened it, or the preamble's
    Json heading_path = Json::array();   // the stack's titles when it was opened
    uint8_t level = 0;                   // the heading's level; 0 before the first heading
    size_t parts_bytes = 0;              // sum of the parts' lengths, kept as parts are added

    // The same heading, no parts: a continuation, or a section just opened.
    SectionBody continuation() const { return SectionBody{{}, heading, heading_path, level, 0}; }
};

// What a dialect makes of one block.
struct SectionItem {
    enum class Role : uint8_t { Heading, Part, Skip };
    Role role = Role::Skip;
    std::string text;            // the heading's title or the part's text
    std::string_view type_name;  // parts only
    uint8_t level = 0;           // headings only
};

namespace detail {

inline Json block_types_of(const std::vector<SectionPart>& parts, uint64_t& paragraph_count) {
    std::vector<std::string_view> seen;
    paragraph_count = 0;
    for (const auto& p : parts) {
        if (p.type_name == "paragraph" || p.type_name == "list") ++paragraph_count;
        bool known = false;
        for (auto s : seen) known = known || s == p.type_name;
        if (!known) seen.push_back(p.type_name);
    }
    Json out = Json::array();
    for (auto s : seen) out.push_back(s);
    return out;
}

}  // namespace detail

// Consumes `body` and appends its "section" records (none when its joined text is blank), each
// numbered by `chunk_index`, which advances by the number appended.
template <class F>
void flush_section(std::vector<typename F::Record>& records, SectionBody body, uint64_t& chunk_index,
                   uint64_t total_input_blocks) {
    std::string joined;
    joined.reserve(body.parts_bytes + 2 * body.parts.size());
    for (size_t i = 0; i < body.parts.size(); ++i) {
        if (i) joined.append("\n\n");
        joined.append(body.parts[i].text);
    }
    if (unicode::is_blank(joined)) return;

    uint64_t paragraph_count = 0;
    const Json block_types = detail::block_types_of(body.parts, paragraph_count);
    const Json heading = body.heading ? Json(*body.heading) : Json(nullptr);
    const Json document = document_metadata(F::source_type, total_input_blocks);
    std::vector<Piece> pieces = F::pieces(std::move(body.parts), std::move(joined));
    const bool split = pieces.size() > 1;
    for (size_t k = 0; k < pieces.size(); ++k) {
        Meta m = Meta::object(10);
        m.add(MetaKey::section_heading, MetaValue(heading));
        m.add(MetaKey::section_level, static_cast<uint64_t>(body.level));
        m.add(MetaKey::heading_path, MetaValue(body.heading_path));
        m.add(MetaKey::paragraph_count, paragraph_count);
        m.add(MetaKey::block_types, MetaValue(block_types));
        m.add(MetaKey::char_count, static_cast<uint64_t>(pieces[k].text.size()));
        m.add(MetaKey::split_part, MetaValue(split ? Json(static_cast<uint64_t>(k + 1)) : Json(nullptr)));
        m.add(MetaKey::split_total, MetaValue(split ? Json(static_cast<uint64_t>(pieces.size())) : Json(nullptr)));
        m.add(MetaKey::chunk_index, chunk_index);
        m.add(MetaKey::document_metadata, MetaValue(document));
        records.push_back(F::make_record(
            ChunkRecordInput{std::move(pieces[k].text), std::move(m), RecordKind::Section}, pieces[k].span));
        ++chunk_index;
    }
}

// The whole mode over a document's bytes. Never fails; blank text gives an empty list. With
// `counted`, the blocks are charged to it as they are read, where the dialect counts them (HTML).
template <class F>
std::vector<typename F::Record> build_section_chunks(ByteView data, OutputBudget* counted = nullptr) {
    std::vector<typename F::Record> records;
    std::vector<typename F::Block> blocks = F::blocks(data, counted);
    const uint64_t total_input_blocks = blocks.size();
    const Json document = document_metadata(F::source_type, total_input_blocks);
    HeadingStack stack;
    std::optional<SectionBody> open;
    uint64_t chunk_index = 0;

    for (size_t position = 0; position < blocks.size(); ++position) {
        const uint64_t index = F::block_index(blocks[position], position);
        SectionItem item = F::read(blocks[position]);
        if (item.role == SectionItem::Role::Skip) continue;

        if (item.role == SectionItem::Role::Heading) {
            if (open) flush_section<F>(records, std::move(*open), chunk_index, total_input_blocks);
            F::update_heading_stack(stack, item.level, item.text);
            Json path = text::txt::heading_path_json(stack);
            Meta m = Meta::object(8);
            m.add(MetaKey::section_heading, item.text);
            m.add(MetaKey::section_level, static_cast<uint64_t>(item.level));
            m.add(MetaKey::heading_path, MetaValue(path));
            m.add(MetaKey::paragraph_count, uint64_t{0});
            m.add(MetaKey::block_types, MetaValue(Json::array({"heading"})));
            if constexpr (F::heading_char_count) m.add(MetaKey::char_count, static_cast<uint64_t>(item.text.size()));
            m.add(MetaKey::chunk_index, chunk_index);
            m.add(MetaKey::document_metadata, MetaValue(document));
            open = SectionBody{{}, item.text, std::move(path), item.level, 0};
            records.push_back(F::make_record(
                ChunkRecordInput{std::move(item.text), std::move(m), RecordKind::Heading}, text::markdown::BlockSpan{index, index}));
            ++chunk_index;
            continue;
        }

        if (!open) {
            open = SectionBody{};
            if (F::preamble) open->heading = std::string(*F::preamble);
        }
        const size_t n = open->parts.size();
        if (n > 0 && F::growth_tested(item.type_name) &&
            open->parts_bytes + 2 * n + item.text.size() > limits::SECTION_MAX_BYTES) {
            SectionBody next = open->continuation();
            flush_section<F>(records, std::move(*open), chunk_index, total_input_blocks);
            open = std::move(next);
        }
        open->parts_bytes += item.text.size();
        open->parts.push_back(SectionPart{std::move(item.text), item.type_name, index});
    }
    if (open) flush_section<F>(records, std::move(*open), chunk_index, total_input_blocks);
    return records;
}

}  // namespace brevora::modes::section
