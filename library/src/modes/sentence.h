// The "sentence" mode of the three text dialects: headings, tables and code blocks as records of
// their own, each closing the run of sentences before it; the sentences of prose (and, where the
// dialect says so, the lines of lists) in groups of sentences_per_chunk, joined with one space.
//
// One engine; the dialects differ only in the rules below, side by side.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "modes/source.h"
#include "base/result.h"

namespace brevora::modes {

enum class ListSentences : uint8_t {
    // Every non-empty trimmed line of the list, marker and all, is one sentence of the run; the
    // list takes a paragraph number even when no line is kept.
    LinesAreSentences,
    // The list, stripped, is one "bullet_list" record with the sentence keys ("actual_sentence_count"
    // 0) that closes the run before it; a list that strips to nothing is passed over unnumbered.
    OneRecord,
};

enum class SentenceSplitter : uint8_t {
    Plain,          // text::split_sentences: any mark followed by white space or the end
    MarkdownAware,  // text::markdown::sentence::split_md_sentences: abbreviations, numbers, initials
};

struct SentenceRules {
    TextFormat dialect;
    // The text of a prose block before splitting, and of a list that is one record. Under Raw every
    // prose block takes a paragraph number; under the other rules a block whose text comes out empty
    // is passed over unnumbered.
    BodyText body;
    ListSentences lists;
    SentenceSplitter splitter;
    // "section_level" also on table, code-block, list and sentence records (always on headings).
    bool section_level_on_body;
};

// The dialects side by side.
//                                                  dialect            body                        lists                             splitter                         section_level_on_body
inline constexpr SentenceRules TXT_SENTENCE_RULES  {TextFormat::Txt,  BodyText::Raw,              ListSentences::LinesAreSentences, SentenceSplitter::Plain,         false};
inline constexpr SentenceRules MD_SENTENCE_RULES   {TextFormat::Md,   BodyText::MarkdownStripped, ListSentences::OneRecord,         SentenceSplitter::MarkdownAware, true};
inline constexpr SentenceRules HTML_SENTENCE_RULES {TextFormat::Html, BodyText::Trimmed,          ListSentences::LinesAreSentences, SentenceSplitter::Plain,         false};

// Records in document order, each with the span of the blocks it came from (a sentence group: its
// first sentence's block to its last sentence's block). sentences_per_chunk is greater than 0, as
// the call's entry point checked it (modes/arg_rules.h). Memory is bounded by the input whatever
// sentences_per_chunk is: a group is emitted as soon as it is full.
Result<text::markdown::SpannedRecordList> build_sentence_records(ByteView data, uint64_t sentences_per_chunk,
                                                     const SentenceRules& rules);

// The same over blocks already read (as read_blocks gives them for rules.dialect).
Result<text::markdown::SpannedRecordList> build_sentence_records_from_blocks(std::vector<SourceBlock> blocks,
                                                                 uint64_t sentences_per_chunk,
                                                                 const SentenceRules& rules);

}  // namespace brevora::modes
