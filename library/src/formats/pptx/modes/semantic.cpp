/*
 * Walks the slides in order and joins neighbours into chunks while the shared rules find a reason
 * to continue. One open SemAccum holds the chunk being built; a slide with text either joins it or
 * closes it and starts the next. Divider slides close it too and get a record of their own. The
 * section heading carries over from slide to slide, set by the deck's named sections or by a
 * divider's title. Slides are not cut here, so one that is longer than the merge limit forms a
 * chunk alone.
 */
#include "formats/pptx/modes/semantic.h"

#include <optional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "formats/pptx/presentation.h"
#include "formats/pptx/slide_xml.h"
#include "modes/semantic_keywords.h"
#include "modes/semantic_rules.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::pptx::semantic {

namespace {

namespace rules = modes::semantic;
using rules::Reason;

// The chunk stays within 1,500 bytes: a slide whose text, with the two-byte separator, would
// reach past that starts a new one.
constexpr uint64_t MERGE_LIMIT_BYTES = 1499;

// Only the example phrases are set; the other members keep their defaults.
constexpr rules::ContinuationRules RULES{.example_phrases = rules::EXAMPLE_PHRASES_WITH_AS_SEEN};

struct SlideUnit {
    std::string text;
    std::optional<std::string> title;
    std::optional<std::string> section_heading;
    uint64_t slide_number;
};

// The chunk being built. units is never empty once a slide has been handled, and reasons has one
// entry fewer than units, since the first slide joins nothing. content_len is the length of the
// joined text, separators included.
struct SemAccum {
    std::vector<SlideUnit> units;
    std::vector<Reason> reasons;
    rules::KeywordIndex keywords;
    uint64_t content_len = 0;
    uint64_t words = 0;
    bool ends_question = false;
    bool ends_colon = false;
    bool ends_conclusive = false;

    // Replaces the flags instead of combining them, so they describe the ending of the last slide
    // added, the one the next slide would follow.
    void set_flags(std::string_view text) {
        ends_question = rules::ends_with_question(text);
        ends_colon = rules::is_short_colon(text);
        ends_conclusive = ends_conclusive_phrase(text);
    }

    // Turns the chunk into its record. It needs at least one unit, because the title, section
    // heading and start of the range come from the first.
    ChunkRecordInput finalize(uint64_t chunk_index, uint64_t total_slides) && {
        std::string content;
        for (size_t i = 0; i < units.size(); ++i) {
            if (i) content.append("\n\n");
            content.append(units[i].text);
        }
        std::vector<std::string> reason_list;
        std::string primary = "single_unit";
        if (reasons.empty()) {
            reason_list.push_back("single_unit");
        } else {
            std::vector<text::MergeReasonCount> counts;
            for (Reason r : reasons) {
                std::string name(rules::reason_name(r));
                // The name is copied here because the line that adds a new count moves it away.
                reason_list.push_back(name);
                auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
                if (it == counts.end()) counts.emplace_back(std::move(name), 1);
                else ++it->second;
            }
            text::sort_merge_reason_counts(counts);
            // reason_list keeps every reason in slide order, repeats included; the primary one is
            // whichever the sort places first.
            primary = counts.front().first;
        }
        const SlideUnit& first = units.front();
        Meta meta = std::move(Meta::object(10)
                                  .add(MetaKey::slide_range, MetaPair{first.slide_number, units.back().slide_number})
                                  .add(MetaKey::slide_count, uint64_t{units.size()})
                                  .add(MetaKey::slide_title, first.title ? MetaValue(*first.title) : MetaValue())
                                  .add(MetaKey::section_heading, first.section_heading ? MetaValue(*first.section_heading)
                                                                                : MetaValue())
                                  .add(MetaKey::merge_reasons, std::move(reason_list))
                                  .add(MetaKey::primary_merge_reason, primary)
                                  .add(MetaKey::merge_reason, primary)
                                  .add(MetaKey::keyword_density, rules::keyword_density(keywords.size(), words))
                                  .add(MetaKey::chunk_index, chunk_index)
                                  .add(MetaKey::document_metadata, pptx_document_metadata(total_slides)));
        return {std::move(content), std::move(meta), RecordKind::Semantic};
    }
};

// Requires a slide with a title, as is_divider ensures. The fields match those of a merged chunk,
// with has_body_content added and the title used as section heading too.
ChunkRecordInput divider_record(uint64_t number, const SlideContent& slide, uint64_t chunk_index,
                                uint64_t total_slides) {
    const std::string& title = *slide.title;
    Meta meta = std::move(Meta::object(11)
                              .add(MetaKey::slide_range, MetaPair{number, number})
                              .add(MetaKey::slide_count, uint64_t{1})
                              .add(MetaKey::slide_title, title)
                              .add(MetaKey::section_heading, title)
                              .add(MetaKey::merge_reasons, std::vector<std::string>{"section_divider"})
                              .add(MetaKey::primary_merge_reason, "section_divider")
                              .add(MetaKey::merge_reason, "section_divider")
                              .add(MetaKey::keyword_density, 0.0)
                              .add(MetaKey::chunk_index, chunk_index)
                              .add(MetaKey::has_body_content, false)
                              .add(MetaKey::document_metadata, pptx_document_metadata(total_slides)));
    // The divider's text keeps its notes.
    return {slide.all_text(), std::move(meta), RecordKind::Semantic};
}

bool is_divider(const SlideContent& slide) {
    if (!slide.title) return false;
    for (const std::string& line : slide.lines)
        if (!unicode::is_blank(line)) return false;
    return true;
}

// The section name of each slide number 1..total: a listed number makes its section current,
// and every number from there on takes the current name.
std::vector<std::optional<std::string>> section_table(Package& pkg, uint64_t total) {
    auto sections = parse_presentation_sections(pkg);
    // An empty table makes the bounds test in build_semantic_chunks fail for each slide, which
    // leaves headings to the dividers.
    if (!sections || sections->empty()) return {};
    // Slot 0 is unused, so slide numbers index directly. The pointers refer to names inside
    // sections, which outlives them here.
    std::vector<const std::string*> listed(total + 1, nullptr);
    for (const NamedSection& s : *sections)
        for (uint64_t p : s.positions)
            if (p <= total) listed[p] = &s.name;
    std::vector<std::optional<std::string>> table(total + 1);
    const std::string* current = nullptr;
    // With five slides, A listing 2 and B listing 4, slide 1 has no name, 2 and 3 get A, and 4 and
    // 5 get B.
    for (uint64_t n = 1; n <= total; ++n) {
        if (listed[n]) current = listed[n];
        if (current) table[n] = *current;
    }
    return table;
}

}  // namespace

bool ends_conclusive_phrase(std::string_view text) {
    std::string lowered = ascii_lower(unicode::trim_end(text));
    // Spaces are removed in the same loop as the marks, so "Thank you !" is reduced to "thank you"
    // and matches.
    while (!lowered.empty() &&
           (lowered.back() == ' ' || lowered.back() == '!' || lowered.back() == '.' || lowered.back() == ':'))
        lowered.pop_back();
    if (lowered.empty()) return false;
    for (std::string_view end : {"in summary", "to summarize", "in conclusion", "to conclude", "to wrap up",
                                 "in closing", "overall", "that's all", "thank you"})
        if (std::string_view(lowered).ends_with(end)) return true;
    return false;
}

Result<RecordList> build_semantic_chunks(ByteView bytes) {
    auto pkg = open_pptx(bytes);
    if (!pkg) return std::move(pkg).error();
    const SlideList names = collect_slide_names(pkg->archive);
    if (names.empty()) return ChunkError{"No slides found"};
    const uint64_t total = names.size();
    const auto table = section_table(*pkg, total);
    auto slides = read_all_slides(*pkg, names);
    if (!slides) return std::move(slides).error();

    RecordList out;
    std::optional<SemAccum> open;
    std::optional<std::string> heading;
    rules::ParagraphWords words;
    // Moves the open chunk, if there is one, to the output. The reset lets the next slide with
    // text start afresh.
    auto close = [&] {
        if (!open) return;
        out.push_back(std::move(*open).finalize(out.size(), total));
        open.reset();
    };
    for (const auto& [number, slide] : *slides) {
        // A table name replaces a heading left by an earlier divider, so a divider's title carries
        // on only over slides without a table entry.
        if (number < table.size() && table[number]) heading = table[number];
        if (is_divider(slide)) {
            // Closing first keeps the output in deck order and lets out.size() give the divider
            // its right index.
            close();
            heading = *slide.title;
            out.push_back(divider_record(number, slide, out.size(), total));
            continue;
        }
        std::string text = slide.all_text();
        // An empty slide does not close the chunk, so slides 2 and 4 can merge around it, giving
        // range 2 to 4 and count 2.
        if (text.empty()) continue;
        words.scan(text);
        const uint64_t n = text.size();
        std::optional<Reason> reason;
        // The test on open guards the reads after it. With 1,000 bytes held, a slide of 498 fits,
        // as the separator brings the total to 1,500; one of 499 starts a new chunk.
        if (open && open->content_len + n < MERGE_LIMIT_BYTES && !open->ends_conclusive &&
            !rules::is_topic_shift(text)) {
            // The rules see the chunk as it was before this slide. Adding the slide's keywords
            // earlier would compare it with itself.
            const rules::OpenChunk chunk{open->ends_question, open->ends_colon, open->keywords};
            reason = rules::continuation_reason(text, words, rules::PartKind::Paragraph, chunk, RULES);
        }
        if (!reason) {
            close();
            open.emplace();
            open->content_len = n;
        } else {
            open->reasons.push_back(*reason);
            // The two extra bytes are the separator that finalize puts between units.
            open->content_len += n + 2;
        }
        open->keywords.add(words);
        open->words += words.word_count();
        open->set_flags(text);
        // This comes last because it moves text away, and set_flags still reads it.
        open->units.push_back({std::move(text), slide.title, heading, number});
    }
    // The last chunk has no following slide to close it.
    close();
    return out;
}

}  // namespace brevora::pptx::semantic
