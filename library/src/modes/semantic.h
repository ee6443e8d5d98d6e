// The "semantic" mode of the text dialects (plain text, Markdown, HTML), written once: consecutive
// paragraphs join one chunk while each next one reads as a continuation of it (a cue phrase, an
// answer, a definition, a short paragraph, a shared keyword) and the chunk stays within
// limits::SEMANTIC_MAX_SIZE. A topic-shift phrase, or a paragraph that passes no test, starts a
// new chunk; headings and the other blocks close the open chunk. Every chunk carries the reasons
// for which its parts were joined.
//
// The engine is parameterised by a dialect (semantic_dialects.h), which supplies the blocks and
// states the few rules in which the dialects differ. A dialect F provides:
//   Block, Record             its block type; ChunkRecordInput or text::markdown::SpannedRecord
//   source_type               "txt", "md" or "html", for document_metadata
//   rules                     its example phrases and whether lists continue by keyword
//   heading_opens_chunk       a heading opens a chunk that the next paragraph joins at once,
//                             rather than being a record of its own
//   min_record_bytes          records other than headings whose trimmed content is shorter are
//                             dropped (0: none)
//   blocks(data), block_index(block, position), read(block), update_heading_stack(...)
//   chunk_metadata, heading_metadata, other_metadata   the keys it writes, from RecordFacts
//   make_record(record, span) its result record
//
// Running totals (joined length, keyword set, last-part flags) are kept as parts are appended,
// so the size and keyword tests never look back over the chunk: time is linear in the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "base/core_limits.h"
#include "text/blocks/markdown/spanned_record.h"
#include "text/blocks/txt/txt_blocks.h"
#include "base/json.h"
#include "base/output_budget.h"
#include "modes/semantic_rules.h"
#include "modes/text_dialect.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::modes::semantic {

using HeadingStack = text::txt::HeadingStack;

// One part of the open chunk: a paragraph (or list, or an HTML heading) and why it joined.
struct SemPart {
    std::string text;
    Reason reason = Reason::Initial;
    PartKind kind = PartKind::Paragraph;
};

// The open chunk.
// Where a chunk was opened: the innermost heading above it, the heading stack's titles and the level.
struct SectionPlace {
    std::optional<std::string> heading;
    std::vector<std::string> path;
    uint8_t level = 0;
};

struct SemAccum {
    std::vector<SemPart> parts;                  // never empty
    std::optional<std::string> section_heading;  // innermost heading when it was opened
    std::vector<std::string> heading_path;       // the stack's titles when it was opened
    uint8_t section_level = 0;
    KeywordIndex keywords;        // union of the parts' keywords (an HTML heading adds none)
    size_t total_len = 0;         // byte length of the parts joined with "\n\n"
    uint64_t word_count = 0;      // white-space-separated words of the parts
    bool last_ends_with_question = false;
    bool last_is_short_colon = false;
    text::markdown::BlockSpan span;              // first and last block covered
    bool opened_by_heading = false;  // HTML: its first part is a heading

    // Opened by a paragraph: one part with reason "initial"; flags from the paragraph.
    SemAccum(std::string first, const ParagraphWords& words, PartKind kind, SectionPlace place, uint64_t block)
        : section_heading(std::move(place.heading)),
          heading_path(std::move(place.path)),
          section_level(place.level),
          total_len(first.size()),
          word_count(words.word_count()),
          last_ends_with_question(ends_with_question(first)),
          last_is_short_colon(is_short_colon(first)),
          span{block, block} {
        keywords.add(words);
        parts.push_back(SemPart{std::move(first), Reason::Initial, kind});
    }

    // Opened by a heading: its text is the first part and its words count, but it adds no keyword
    // and sets neither flag.
    static SemAccum opened_by_heading_text(std::string title, const ParagraphWords& words, SectionPlace place,
                                           uint64_t block) {
        SemAccum acc(std::string(), ParagraphWords(), PartKind::Paragraph, std::move(place), block);
        acc.total_len = title.size();
        acc.word_count = words.word_count();
        acc.parts.front().text = std::move(title);
        acc.opened_by_heading = true;
        return acc;
    }

    void append(std::string text, const ParagraphWords& words, Reason reason, PartKind kind, uint64_t block) {
        total_len += text.size() + 2;
        // The parts are joined by white space, so the chunk's words are the parts' words.
        word_count += words.word_count();
        last_ends_with_question = ends_with_question(text);
        last_is_short_colon = is_short_colon(text);
        keywords.add(words);
        span = text::markdown::span_union(span, text::markdown::BlockSpan{block, block});
        parts.push_back(SemPart{std::move(text), reason, kind});
    }

    bool heading_only() const { return opened_by_heading && parts.size() == 1; }

    OpenChunk state() const { return OpenChunk{last_ends_with_question, last_is_short_colon, keywords}; }
};

// Everything a dialect may write about a record; each dialect picks its keys and their order.
struct RecordFacts {
    std::optional<std::string> section_heading;
    std::vector<std::string> heading_path;
    uint64_t section_level = 0;
    uint64_t paragraph_count = 0;
    Json block_types = Json::array();
    Json merge_reasons = Json::array();
    std::string primary_merge_reason = "initial";
    bool has_list = false;
    double keyword_density = 0.0;
    uint64_t avg_block_length = 0;
    uint64_t chunk_index = 0;
    bool has_body_content = true;
    const Json* document_metadata = nullptr;
};

// The facts of a finished chunk and its content (the parts joined with "\n\n").
std::pair<std::string, RecordFacts> summarize(SemAccum acc, uint64_t chunk_index, const Json& document_metadata);

// Appends `record` and advances `chunk_index`, unless the dialect drops it: a record other than a
// heading whose trimmed content is shorter than F::min_record_bytes takes no place and no index.
template <class F>
void emit_chunk(std::vector<typename F::Record>& records, ChunkRecordInput record, text::markdown::BlockSpan span,
                uint64_t& chunk_index) {
    if (record.kind != RecordKind::Heading && unicode::trim(record.content).size() < F::min_record_bytes) return;
    records.push_back(F::make_record(std::move(record), span));
    ++chunk_index;
}

// The record of a finished chunk: kind "heading" for an HTML chunk that holds only its heading,
// "semantic" otherwise.
template <class F>
ChunkRecordInput finalize(SemAccum acc, uint64_t chunk_index, const Json& document_metadata) {
    const RecordKind kind = acc.heading_only() ? RecordKind::Heading : RecordKind::Semantic;
    auto [content, facts] = summarize(std::move(acc), chunk_index, document_metadata);
    return ChunkRecordInput{std::move(content), F::chunk_metadata(std::move(facts)), kind};
}

// What a dialect makes of one block.
struct SemanticItem {
    enum class Role : uint8_t { Candidate, Heading, Other, Skip };
    Role role = Role::Skip;
    std::string text;  // the paragraph, the heading's title, or the block's text
    PartKind part_kind = PartKind::Paragraph;  // candidates
    uint8_t level = 0;                         // headings
    RecordKind kind = RecordKind::CodeBlock;   // other blocks
};

// The whole mode over a document's bytes. Never fails; blank text gives an empty list. With
// `counted`, the blocks are charged to it as they are read, where the dialect counts them (HTML).
template <class F>
std::vector<typename F::Record> build_semantic_chunks(ByteView data, OutputBudget* counted = nullptr) {
    std::vector<typename F::Record> records;
    std::vector<typename F::Block> blocks = F::blocks(data, counted);
    const Json document = document_metadata(F::source_type, blocks.size());
    HeadingStack stack;
    std::optional<SemAccum> open;
    uint64_t chunk_index = 0;
    ParagraphWords words;  // of the block at hand, reused

    auto top_title = [&]() -> std::optional<std::string> {
        return stack.empty() ? std::nullopt : std::optional<std::string>(stack.back().second);
    };
    auto top_level = [&]() -> uint8_t { return stack.empty() ? 0 : stack.back().first; };
    auto flush = [&] {
        if (!open) return;
        const text::markdown::BlockSpan span = open->span;
        emit_chunk<F>(records, finalize<F>(std::move(*open), chunk_index, document), span, chunk_index);
        open.reset();
    };

    for (size_t position = 0; position < blocks.size(); ++position) {
        const uint64_t index = F::block_index(blocks[position], position);
        SemanticItem item = F::read(blocks[position]);
        switch (item.role) {
            case SemanticItem::Role::Skip:
                break;

            case SemanticItem::Role::Candidate: {
                words.scan(item.text);
                auto open_with_item = [&] {
                    open.emplace(std::move(item.text), words, item.part_kind,
                                 SectionPlace{top_title(), text::txt::heading_path_strings(stack), top_level()},
                                 index);
                };
                if (!open) {
                    open_with_item();
                    break;
                }
                if (open->total_len + 2 + item.text.size() > limits::SEMANTIC_MAX_SIZE) {
                    flush();
                    open_with_item();
                    break;
                }
                if constexpr (F::heading_opens_chunk) {
                    if (open->heading_only()) {
                        open->append(std::move(item.text), words, Reason::HeadingMerge, item.part_kind, index);
                        break;
                    }
                }
                std::optional<Reason> reason;
                if (!is_topic_shift(item.text))
                    reason = continuation_reason(item.text, words, item.part_kind, open->state(), F::rules);
                if (!reason) {
                    flush();
                    open_with_item();
                    break;
                }
                open->append(std::move(item.text), words, *reason, item.part_kind, index);
                break;
            }

            case SemanticItem::Role::Heading: {
                flush();
                F::update_heading_stack(stack, item.level, item.text);
                std::optional<std::string> below;
                if (stack.size() >= 2) below = stack[stack.size() - 2].second;
                if constexpr (F::heading_opens_chunk) {
                    words.scan(item.text);
                    open = SemAccum::opened_by_heading_text(
                        std::move(item.text), words,
                        SectionPlace{std::move(below), text::txt::heading_path_strings(stack), item.level}, index);
                } else {
                    RecordFacts facts;
                    facts.section_heading = std::move(below);
                    facts.heading_path = text::txt::heading_path_strings(stack);
                    facts.section_level = item.level;
                    facts.block_types.push_back("heading");
                    facts.avg_block_length = item.text.size();
                    facts.chunk_index = chunk_index;
                    facts.has_body_content = false;
                    facts.document_metadata = &document;
                    emit_chunk<F>(records, ChunkRecordInput{std::move(item.text), F::heading_metadata(std::move(facts)), RecordKind::Heading},
                                  text::markdown::BlockSpan{index, index}, chunk_index);
                }
                break;
            }

            case SemanticItem::Role::Other: {
                flush();
                RecordFacts facts;
                facts.section_heading = top_title();
                facts.heading_path = text::txt::heading_path_strings(stack);
                facts.section_level = top_level();
                facts.block_types.push_back(record_kind_name(item.kind));
                // Code blocks and tables stand between chunks rather than joining one.
                facts.primary_merge_reason = "structural_boundary";
                facts.avg_block_length = item.text.size();
                facts.chunk_index = chunk_index;
                facts.has_body_content = false;
                facts.document_metadata = &document;
                emit_chunk<F>(records, ChunkRecordInput{std::move(item.text), F::other_metadata(std::move(facts)), item.kind},
                              text::markdown::BlockSpan{index, index}, chunk_index);
                break;
            }
        }
    }
    flush();
    return records;
}

}  // namespace brevora::modes::semantic
