#include "modes/semantic_rules.h"

#include <cmath>

#include "base/ascii.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::modes::semantic {

namespace {

// A part of at most this many bytes ending in ":" introduces what follows.
constexpr size_t SHORT_COLON_MAX_BYTES = 80;
// After such a part, a paragraph of at least this many bytes expands it.
constexpr size_t DEFINITION_MIN_BYTES = 61;
// A paragraph of at most this many bytes continues the chunk it follows.
constexpr size_t SHORT_PARAGRAPH_MAX_BYTES = 80;

// Indexed by Reason's values; the assert keeps the two in step.
constexpr std::string_view REASON_NAMES[] = {
    "initial",         "reference_continuity", "elaboration",    "example",
    "cause_effect",    "contrast_continuation", "question_answer", "definition_expansion",
    "short_paragraph", "keyword_overlap",       "list_continuation", "heading_merge"};
static_assert(std::size(REASON_NAMES) == static_cast<size_t>(Reason::HeadingMerge) + 1);

bool begins_with_any(std::string_view text, std::span<const std::string_view> phrases) {
    if (text.empty()) return false;
    // Every phrase begins with a lower-case letter: most are ruled out by the first byte alone.
    const char first = ascii_lower(text.front());
    for (std::string_view phrase : phrases)
        if (phrase.front() == first && text::ci_starts_with(text, phrase)) return true;
    return false;
}

}  // namespace

std::string_view reason_name(Reason reason) {
    const auto i = static_cast<size_t>(reason);
    return i < std::size(REASON_NAMES) ? REASON_NAMES[i] : REASON_NAMES[0];
}

bool ends_with_question(std::string_view part) {
    std::string_view t = unicode::trim_end(part);
    return !t.empty() && t.back() == '?';
}

bool is_short_colon(std::string_view part) {
    if (part.size() > SHORT_COLON_MAX_BYTES) return false;
    std::string_view t = unicode::trim_end(part);
    return !t.empty() && t.back() == ':';
}

bool is_topic_shift(std::string_view paragraph) {
    return begins_with_any(unicode::trim_start(paragraph), TOPIC_SHIFT_PHRASES);
}

std::optional<Reason> continuation_reason(std::string_view paragraph, const ParagraphWords& words, PartKind kind,
                                          const OpenChunk& chunk, const ContinuationRules& rules) {
    const std::string_view p = unicode::trim_start(paragraph);
    if (begins_with_any(p, REFERENCE_CONTINUITY_PHRASES)) return Reason::ReferenceContinuity;
    if (begins_with_any(p, ELABORATION_PHRASES)) return Reason::Elaboration;
    if (begins_with_any(p, rules.example_phrases)) return Reason::Example;
    if (begins_with_any(p, CAUSE_EFFECT_PHRASES)) return Reason::CauseEffect;
    if (begins_with_any(p, CONTRAST_CONTINUATION_PHRASES)) return Reason::ContrastContinuation;
    if (chunk.last_ends_with_question) return Reason::QuestionAnswer;
    const size_t len = paragraph.size();
    if (len >= DEFINITION_MIN_BYTES && chunk.last_is_short_colon) return Reason::DefinitionExpansion;
    if (len <= SHORT_PARAGRAPH_MAX_BYTES) return Reason::ShortParagraph;
    if (chunk.keywords.shares_keyword(words))
        return rules.list_continuation && kind == PartKind::List ? Reason::ListContinuation : Reason::KeywordOverlap;
    return std::nullopt;
}

double keyword_density(size_t distinct_keywords, uint64_t words) {
    double ratio = static_cast<double>(distinct_keywords) / static_cast<double>(words == 0 ? 1 : words);
    return std::round(ratio * 1000.0) / 1000.0;
}

}  // namespace brevora::modes::semantic
