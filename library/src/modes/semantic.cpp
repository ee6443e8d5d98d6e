/*
 * Turns a finished chunk into its content and the facts a dialect writes as metadata. One pass
 * over the parts joins their text and gathers block types and merge reasons; the totals kept while
 * the chunk was open supply the rest.
 */
#include "modes/semantic.h"

namespace brevora::modes::semantic {

std::pair<std::string, RecordFacts> summarize(SemAccum acc, uint64_t chunk_index, const Json& document_metadata) {
    RecordFacts facts;
    std::string content;
    content.reserve(acc.total_len);
    // Counts part text without the separators, unlike acc.total_len.
    size_t parts_bytes = 0;
    bool seen_paragraph = false, seen_list = false;
    std::vector<text::MergeReasonCount> counts;
    for (size_t i = 0; i < acc.parts.size(); ++i) {
        const SemPart& part = acc.parts[i];
        if (i) content.append("\n\n");
        content.append(part.text);
        parts_bytes += part.text.size();
        // std::exchange lets each block type through once, in order of first appearance.
        if (part.kind == PartKind::List ? !std::exchange(seen_list, true) : !std::exchange(seen_paragraph, true))
            facts.block_types.push_back(part.kind == PartKind::List ? "list" : "paragraph");
        if (part.reason == Reason::Initial) continue;
        const std::string_view name = reason_name(part.reason);
        bool counted = false;
        for (auto& [reason, count] : counts)
            if (reason == name) {
                ++count;
                counted = true;
            }
        if (!counted) {
            counts.emplace_back(std::string(name), 1);
            // Added on first sight, so merge_reasons keeps the order of joining while counts is
            // sorted later.
            facts.merge_reasons.push_back(name);
        }
    }
    const uint64_t n = acc.parts.size();
    if (n == 1) {
        facts.primary_merge_reason = acc.heading_only() ? "heading" : "initial";
    } else {
        // front() needs a non-empty list: with two or more parts, some part must carry a reason
        // other than Initial.
        text::sort_merge_reason_counts(counts);
        facts.primary_merge_reason = std::move(counts.front().first);
    }
    facts.section_heading = std::move(acc.section_heading);
    facts.heading_path = std::move(acc.heading_path);
    facts.section_level = acc.section_level;
    facts.paragraph_count = n;
    facts.has_list = seen_list;
    facts.keyword_density = keyword_density(acc.keywords.size(), acc.word_count);
    // Whole-number division: parts of 10 and 15 bytes give 12. An empty parts list would divide by
    // zero.
    facts.avg_block_length = parts_bytes / n;
    facts.chunk_index = chunk_index;
    facts.has_body_content = !acc.heading_only();
    facts.document_metadata = &document_metadata;
    return {std::move(content), std::move(facts)};
}

}  // namespace brevora::modes::semantic
