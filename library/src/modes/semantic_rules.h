// The rules by which the semantic mode of the text dialects joins a paragraph to the open chunk:
// merge reasons, cue phrases, the topic-shift test and the continuation tests, plus the word count
// and keyword density of a finished chunk. Cue phrases match at the start of the paragraph
// (leading white space removed) with text::ci_starts_with: ASCII letters without regard to
// case, no word boundary ("thusly" begins with "thus").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "modes/semantic_keywords.h"

namespace brevora::modes::semantic {

enum class Reason : uint8_t {
    Initial,  // the first part of every chunk
    ReferenceContinuity,
    Elaboration,
    Example,
    CauseEffect,
    ContrastContinuation,
    QuestionAnswer,
    DefinitionExpansion,
    ShortParagraph,
    KeywordOverlap,
    ListContinuation,  // Markdown: a list part that shares a keyword
    HeadingMerge,      // HTML: the first paragraph after a heading
};

// "initial", "reference_continuity", ... "heading_merge".
std::string_view reason_name(Reason reason);

// Whether a part comes from a paragraph or a list block (only Markdown lists are candidates).
enum class PartKind : uint8_t { Paragraph, List };

// A paragraph that begins with one of these starts a new chunk.
inline constexpr std::string_view TOPIC_SHIFT_PHRASES[] = {
    "however",     "nevertheless", "in contrast", "on the other hand", "meanwhile",  "conversely", "that said",
    "in summary",  "to summarize", "to conclude", "in conclusion",     "to wrap up", "overall",    "in closing"};
inline constexpr std::string_view REFERENCE_CONTINUITY_PHRASES[] = {
    "this ", "it ",  "they ",     "these ",        "that ",       "those ",     "its ",
    "their ", "such ", "the above", "the following", "the latter", "the former"};
inline constexpr std::string_view ELABORATION_PHRASES[] = {
    "additionally", "furthermore", "moreover", "in addition", "what is more", "on top of that",
    "notably",      "importantly", "equally",  "similarly",   "likewise"};
inline constexpr std::string_view EXAMPLE_PHRASES[] = {
    "for example", "for instance", "e.g.",     "i.e.",           "as an example", "to illustrate",
    "consider ",   "as shown",     "as demonstrated", "take ",   "imagine "};
// The Markdown and HTML list: "as seen" after "as shown".
inline constexpr std::string_view EXAMPLE_PHRASES_WITH_AS_SEEN[] = {
    "for example", "for instance", "e.g.",    "i.e.",           "as an example", "to illustrate",
    "consider ",   "as shown",     "as seen", "as demonstrated", "take ",        "imagine "};
inline constexpr std::string_view CAUSE_EFFECT_PHRASES[] = {"because", "therefore",   "thus", "hence",
                                                            "as a result", "consequently", "so "};
inline constexpr std::string_view CONTRAST_CONTINUATION_PHRASES[] = {
    "although", "even though", "despite", "whereas", "even if", "regardless", "notwithstanding", "while it",
    "while this"};

// The dialect-specific parts of the continuation tests.
struct ContinuationRules {
    std::span<const std::string_view> example_phrases;
    // A list part that shares a keyword gets "list_continuation" rather than "keyword_overlap".
    bool list_continuation = false;
};

// What the continuation tests need of the open chunk.
struct OpenChunk {
    bool last_ends_with_question = false;
    bool last_is_short_colon = false;
    const KeywordIndex& keywords;
};

// The text, trailing white space removed, ends with "?".
bool ends_with_question(std::string_view part);
// At most 80 bytes, and ends with ":" once trailing white space is removed.
bool is_short_colon(std::string_view part);

bool is_topic_shift(std::string_view paragraph);

// The first continuation test that holds, in order: the cue lists (reference continuity,
// elaboration, example, cause and effect, contrast continuation), an answer to a question, a
// definition expansion (61 bytes or more after a short line ending in ":"), a short paragraph
// (80 bytes or less), a shared keyword. None when no test holds.
std::optional<Reason> continuation_reason(std::string_view paragraph, const ParagraphWords& words, PartKind kind,
                                          const OpenChunk& chunk, const ContinuationRules& rules);

// distinct keywords / words, rounded to three decimals (halves away from zero).
double keyword_density(size_t distinct_keywords, uint64_t words);

}  // namespace brevora::modes::semantic
