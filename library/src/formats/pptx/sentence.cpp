/*
 * Flattens the deck into one list of sentences, each paired with its slide number, then cuts that
 * list into groups and joins each group with single spaces. Each line is split on its own, so a
 * line's end also ends a sentence, even without punctuation. Slide boundaries play no part in the
 * grouping and survive only as the numbers in the metadata.
 */
#include "formats/pptx/sentence.h"

#include <string>
#include <utility>
#include <vector>

#include "formats/pptx/slide_xml.h"
#include "modes/meta_object.h"
#include "platform/unicode.h"
#include "text/text_ops.h"

namespace brevora::pptx::sentence {

Outcome<PptxRecords> build_sentence_chunks(ByteView bytes, uint64_t sentences_per_chunk) {
    auto deck = read_deck(bytes, "No slides found");
    if (!deck) return std::move(deck).error();

    std::vector<std::pair<std::string, uint64_t>> sentences;
    for (const auto& [number, slide] : deck->slides) {
        // A title is one sentence whatever its punctuation.
        if (slide.title) {
            std::string_view t = unicode::trim(*slide.title);
            if (!t.empty()) sentences.emplace_back(std::string(t), number);
        }
        for (const std::string& line : slide.lines) {
            std::string_view t = unicode::trim(line);
            if (t.empty()) continue;
            for (std::string& s : shared::split_sentences(t))
                if (!s.empty()) sentences.emplace_back(std::move(s), number);
        }
    }

    // A deck whose slides hold no text gives an empty list, not an error.
    PptxRecords out;
    for (size_t start = 0; start < sentences.size();) {
        // The minimum is taken in 64 bits before the cast, so a huge sentences_per_chunk cannot
        // wrap. Seven sentences at 3 per chunk give counts of 3, 3 and 1. The count must be at
        // least 1, as that is what moves start on.
        const size_t count = static_cast<size_t>(std::min<uint64_t>(sentences_per_chunk, sentences.size() - start));
        std::string text;
        for (size_t i = start; i < start + count; ++i) {
            if (i > start) text.push_back(' ');
            text.append(sentences[i].first);
        }
        // Both ends are inclusive and equal when the chunk stays on one slide.
        const uint64_t first = sentences[start].second, last = sentences[start + count - 1].second;
        Json meta = std::move(modes::MetaObject(6)
                                  .add("sentences_per_chunk", sentences_per_chunk)
                                  .add("actual_sentence_count", uint64_t{count})
                                  .add("chunk_index", uint64_t{out.size()})
                                  .add("source_slide", first)
                                  .add("slide_range", Json::array({first, last}))
                                  .add("document_metadata", pptx_document_metadata(deck->total_slides)))
                        .take();
        out.push_back({std::move(text), std::move(meta), PptxRecordKind::Sentence});
        start += count;
    }
    return out;
}

}  // namespace brevora::pptx::sentence
