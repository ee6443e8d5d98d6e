/*
 * Cuts paragraphs into sentences and packs a fixed number of them into each chunk. A byte scan
 * looks for terminal punctuation, tests what follows, and for periods also tests what comes
 * before. Each sentence carries a copy of its paragraph's index and flags, which lets grouping run
 * across paragraph borders and still report a source. The plain and the picture entry points
 * differ in how they obtain paragraphs, then share the same splitting and grouping.
 */
#include "formats/docx/modes/sentence.h"

#include <algorithm>

#include "base/ascii.h"
#include "formats/docx/block_api.h"
#include "formats/docx/modes/paragraph_pictures.h"
#include "formats/docx/xml_text.h"
#include "codecs/unicode.h"
#include "modes/mode.h"

namespace brevora::docx::sentence {

// The chunks' content type: the mode's name.
constexpr std::string_view CONTENT_TYPE = modes::mode_name(modes::Mode::Sentence);

namespace {

// Entries must be lower case and end in the period, because they are compared with lower-cased
// text that includes it.
constexpr std::string_view ABBREVIATIONS[] = {"mr.",  "mrs.", "ms.",  "dr.",  "prof.", "sr.",  "jr.",  "vs.",
                                               "etc.", "st.",  "capt.", "lt.", "sgt.",  "gen.", "col.", "rev.",
                                               "hon.", "gov.", "sen.", "rep.", "fig.",  "vol."};

bool is_terminator(char c) { return c == '.' || c == '!' || c == '?'; }

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of a closing quotation mark or bracket at `i`, 0 when there is none.
size_t closing_len(std::string_view s, size_t i) {
    // The index must lie inside the text. The three-byte comparisons may run past the end, where
    // they compare a shorter piece and simply fail.
    const char c = s[i];
    if (c == '"' || c == '\'' || c == ')' || c == ']') return 1;
    // U+2019 and U+201D.
    if (s.compare(i, 3, "\xE2\x80\x99") == 0 || s.compare(i, 3, "\xE2\x80\x9D") == 0) return 3;
    return 0;
}

// Only a capital can start the next sentence, so a digit, a lower-case letter or an opening
// quotation mark after the space leaves the sentence open.
bool is_capital(char32_t cp) { return (cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && unicode::is_uppercase(cp)); }

// The text through a period ends in one of the abbreviations (a plain suffix test).
bool ends_with_abbreviation(std::string_view through) {
    // The shortest entries have three bytes, so this early exit loses no match.
    if (through.size() <= 2) return false;
    for (std::string_view a : ABBREVIATIONS)
        if (through.size() >= a.size() && ascii_lower(through.substr(through.size() - a.size())) == a) return true;
    return false;
}

// The last word before the period is 1 to 3 ASCII digits ("Step 3.", "No 42.").
bool ends_with_short_number(std::string_view before) {
    while (!before.empty() && is_ascii_space(before.back())) before.remove_suffix(1);
    size_t digits = 0;
    // Counts up to a fourth digit to tell 3 from more. "Step 3" gives 1 and counts as a short
    // number; "in 1984" reaches 4 and does not, so a year can end a sentence. "v2" fails at the
    // letter.
    while (digits < before.size() && digits <= 3) {
        const char c = before[before.size() - 1 - digits];
        if (is_ascii_space(c)) break;
        if (c < '0' || c > '9') return false;
        ++digits;
    }
    return digits >= 1 && digits <= 3;
}

// The text through the period ends with two or more capital-and-period pairs ("U.S.").
bool ends_with_initials(std::string_view through) {
    if (through.size() < 4) return false;
    size_t pairs = 0, k = through.size();
    // Reads pairs backwards and stops at two. "U.S." gives two; "Plan B." gives one and can still
    // end a sentence. The pairs must touch, so "U. S." also gives only one.
    while (k >= 2 && through[k - 1] == '.' && through[k - 2] >= 'A' && through[k - 2] <= 'Z' && pairs < 2) {
        ++pairs;
        k -= 2;
    }
    return pairs >= 2;
}

IndexedSentence sentence_of(const IndexedParagraph& p, std::string text) {
    return {std::move(text), p.index, p.heading_level, p.is_heading, p.is_list, p.is_table};
}

}  // namespace

// Here `start` marks the beginning of the current sentence and `i` the scan position. A rejected
// terminator moves only `i`, so the text before it stays in the sentence.
std::vector<IndexedSentence> split_paragraph_sentences(const IndexedParagraph& paragraph) {
    std::vector<IndexedSentence> out;
    // Code has no sentences: its lines stay together, as they stand.
    if (paragraph.is_code) {
        if (!paragraph.text.empty()) out.push_back(sentence_of(paragraph, paragraph.text));
        return out;
    }
    const std::string_view text = paragraph.text;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (!is_terminator(text[i])) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        // Closing marks belong to the sentence they end, so in (He left.) She stayed. the first
        // sentence keeps its bracket.
        while (end < text.size()) {
            size_t n = closing_len(text, end);
            if (!n) break;
            end += n;
        }
        // Needs a plain space and at least one byte after it; a line break does not count. In
        // "What?! No" the question mark fails because "!" follows it, and the exclamation mark
        // makes the cut.
        bool boundary = end + 1 < text.size() && text[end] == ' ';
        if (boundary) {
            size_t k = end + 1;
            boundary = is_capital(unicode::next_cp(text, k));
        }
        // The exceptions concern periods only. The tested text stops at the period, leaving out
        // closing marks, and the number test gets it without the period.
        if (boundary && text[i] == '.') {
            const std::string_view through = text.substr(0, i + 1);
            boundary = !ends_with_abbreviation(through) && !ends_with_short_number(text.substr(0, i)) &&
                       !ends_with_initials(through);
        }
        if (!boundary) {
            ++i;
            continue;
        }
        std::string s = unicode::collapse_white_space(text.substr(start, end - start));
        if (!s.empty()) out.push_back(sentence_of(paragraph, std::move(s)));
        start = end;
        // Skips Unicode white space as well. The decoder advances its own copy of the position, so
        // `start` moves only past characters that proved to be white space.
        while (start < text.size()) {
            size_t k = start;
            if (!unicode::is_white_space(unicode::next_cp(text, k))) break;
            start = k;
        }
        i = start;
    }
    // A boundary needs text after it, so the last sentence comes out here, with or without
    // punctuation.
    std::string rest = unicode::collapse_white_space(text.substr(std::min(start, text.size())));
    if (!rest.empty()) out.push_back(sentence_of(paragraph, std::move(rest)));
    return out;
}

// Seven sentences at three per chunk give groups of 3, 3 and 1, starting at 0, 3 and 6. An empty
// list gives no records.
RecordList build_sentence_chunks(std::vector<IndexedSentence> sentences, uint64_t sentences_per_chunk) {
    RecordList out;
    const uint64_t n = sentences.size();
    // Zero would never advance the loop, so it is raised to one.
    const uint64_t per = std::max<uint64_t>(sentences_per_chunk, 1);
    for (uint64_t start = 0, index = 0; start < n; ++index) {
        // Taking the smaller of the two keeps the end within the list even for a huge group size,
        // with no overflow in the addition.
        const uint64_t count = std::min(per, n - start);
        std::string content;
        for (uint64_t k = start; k < start + count; ++k) {
            if (k > start) content.push_back(' ');
            content.append(sentences[k].text);
        }
        // The source fields describe the first sentence's paragraph, even when later sentences in
        // the group come from others.
        const IndexedSentence& first = sentences[start];
        Meta meta = Meta::object(9);
        meta.add(MetaKey::sentences_per_chunk, sentences_per_chunk)
            .add(MetaKey::actual_sentence_count, count)
            .add(MetaKey::chunk_index, index)
            .add(MetaKey::source_paragraph_index, first.paragraph_index)
            .add(MetaKey::source_paragraph_is_heading, first.is_heading)
            .add(MetaKey::source_paragraph_heading_level, first.heading_level ? MetaValue(*first.heading_level) : MetaValue())
            .add(MetaKey::source_paragraph_is_list, first.is_list)
            .add(MetaKey::source_paragraph_is_table, first.is_table)
            .add(MetaKey::document_metadata, docx_document_metadata());
        out.push_back({std::move(content), std::move(meta)});
        start += count;
    }
    return out;
}

namespace {

// Puts the sentences of the whole document in one list before grouping, which is what lets a chunk
// span paragraphs.
RecordList records_of(const std::vector<IndexedParagraph>& paragraphs, uint64_t sentences_per_chunk) {
    std::vector<IndexedSentence> sentences;
    for (const IndexedParagraph& p : paragraphs)
        for (IndexedSentence& s : split_paragraph_sentences(p)) sentences.push_back(std::move(s));
    return build_sentence_chunks(std::move(sentences), sentences_per_chunk);
}

}  // namespace

// The output budget goes to the parser, and a parse error is returned unchanged.
Result<ChunkList> chunk(ByteView bytes, OutputBudget& output, uint64_t sentences_per_chunk) {
    auto paragraphs = parse_docx_indexed_paragraphs(bytes, &output);
    if (!paragraphs) return std::move(paragraphs).error();
    ChunkList out;
    append_mode_chunks(out, records_of(*paragraphs, sentences_per_chunk), CONTENT_TYPE);
    return out;
}

Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output, uint64_t sentences_per_chunk) {
    // The driver supplies paragraph events instead of indexed paragraphs; once indexed, they take
    // the same path as in the plain call.
    return chunk_paragraph_mode_with_images(bytes, output, CONTENT_TYPE, [&](std::vector<ParagraphEvent> events) {
        return records_of(index_events(std::move(events)), sentences_per_chunk);
    });
}

}  // namespace brevora::docx::sentence
