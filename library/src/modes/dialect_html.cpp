// The HTML dialect: each document mode over the page's blocks.
#include "modes/dialects.h"

#include "modes/arg_rules.h"
#include "modes/html/structural.h"
#include "modes/page_aware.h"
#include "modes/section_dialects.h"
#include "modes/semantic_dialects.h"
#include "modes/sentence.h"
#include "modes/sliding_window.h"
#include "modes/source.h"

namespace brevora::modes {

// The mode left after with_default(Mode::Structural) picks the engine, while a refusal quotes
// p.name, the caller's own text. Structural, section and semantic take the raw bytes; the other
// three take blocks read first.
Result<RecordList> html_records(ByteView data, const ModeParams& p, OutputBudget* counted) {
    // Deferred, so a refused mode reads nothing and the engines given the bytes do not cause a
    // second reading. It captures counted, without which these blocks would go uncharged.
    auto blocks = [&] { return read_blocks(TextFormat::Html, data, counted); };
    switch (p.with_default(Mode::Structural).mode) {
        case Mode::Structural: return modes::html::structural::build_chunks_from_html_bytes(data, counted);
        case Mode::Section: return section::build_section_chunks<section::HtmlDialect>(data, counted);
        case Mode::Semantic: return semantic::build_semantic_chunks<semantic::HtmlDialect>(data, counted);
        case Mode::Sentence:
            // The engine's records hold spans that RecordList has no place for; an error passes
            // through unchanged.
            return drop_spans_of(build_sentence_records_from_blocks(blocks(), p.sentences_per_chunk, HTML_SENTENCE_RULES));
        case Mode::PageAware:
            return drop_spans_of(build_page_records_from_blocks(blocks(), p.paragraphs_per_page, HTML_PAGE_RULES));
        case Mode::SlidingWindow:
            return drop_spans_of(build_window_records_from_blocks(blocks(), p.window_size, p.overlap, HTML_WINDOW_RULES));
        default: return refuse_mode(Refusal::Html, p.name);
    }
}

}  // namespace brevora::modes
