/*
 * Flattens the deck into one list of sentences, each tagged with its slide number, and has
 * slide_runs group them into chunks. Grouping works on the whole list, so a chunk may span slides.
 * Titles and lines are read directly, without the joined text of the slide.
 */
#include "formats/pptx/modes/sentence.h"

#include <string>
#include <utility>
#include <vector>

#include "formats/pptx/slide_xml.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::pptx::sentence {

Result<RecordList> build_sentence_chunks(ByteView bytes, uint64_t sentences_per_chunk) {
    auto deck = read_deck(bytes, "No slides found");
    if (!deck) return std::move(deck).error();

    SlideTexts sentences;
    for (const auto& [number, slide] : deck->slides) {
        // A title is one sentence whatever its punctuation.
        if (slide.title) {
            std::string_view t = unicode::trim(*slide.title);
            if (!t.empty()) sentences.emplace_back(std::string(t), number);
        }
        // Each line is split by itself, so a sentence never runs across two lines, and a line
        // without end punctuation is not joined to the next.
        for (const std::string& line : slide.lines) {
            std::string_view t = unicode::trim(line);
            if (t.empty()) continue;
            for (std::string& s : text::split_sentences(t))
                if (!s.empty()) sentences.emplace_back(std::move(s), number);
        }
    }

    RecordList out;
    for (SlideRun& run : slide_runs(sentences, sentences_per_chunk, " ")) {
        Meta meta = std::move(Meta::object(6)
                                  .add(MetaKey::sentences_per_chunk, sentences_per_chunk)
                                  .add(MetaKey::actual_sentence_count, run.count)
                                  .add(MetaKey::chunk_index, uint64_t{out.size()})
                                  .add(MetaKey::source_slide, run.first_slide)
                                  .add(MetaKey::slide_range, MetaPair{run.first_slide, run.last_slide})
                                  .add(MetaKey::document_metadata, pptx_document_metadata(deck->total_slides)));
        out.push_back({std::move(run.text), std::move(meta), RecordKind::Sentence});
    }
    return out;
}

}  // namespace brevora::pptx::sentence
