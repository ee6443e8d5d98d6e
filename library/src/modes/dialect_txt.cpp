// The plain-text dialect: each document mode over the text's blocks.
#include "modes/dialects.h"

#include "modes/arg_rules.h"
#include "modes/page_aware.h"
#include "modes/section_dialects.h"
#include "modes/semantic_dialects.h"
#include "modes/sentence.h"
#include "modes/sliding_window.h"
#include "modes/txt/structural.h"

namespace brevora::modes {

// Sentence, page and window engines are shared with Markdown and differ only in the rules passed;
// they return spanned records, hence drop_spans_of on those three.
Result<RecordList> txt_records(ByteView data, const ModeParams& p) {
    switch (p.with_default(Mode::Structural).mode) {
        case Mode::Structural: return modes::txt::structural::build_chunks_from_txt_bytes(data);
        case Mode::Section: return section::build_section_chunks<section::TxtDialect>(data);
        case Mode::Semantic: return semantic::build_semantic_chunks<semantic::TxtDialect>(data);
        case Mode::Sentence: return drop_spans_of(build_sentence_records(data, p.sentences_per_chunk, TXT_SENTENCE_RULES));
        // A paragraphs_per_page of 0 breaks the Positive row for page_aware, so it must be refused
        // before the call gets here.
        case Mode::PageAware: return drop_spans_of(build_page_records(data, p.paragraphs_per_page, TXT_PAGE_RULES));
        case Mode::SlidingWindow:
            return drop_spans_of(build_window_records(data, p.window_size, p.overlap, TXT_WINDOW_RULES));
        // Takes whatever is outside the six modes above, Mode::Row for one; the error is returned
        // without the bytes being read.
        default: return refuse_mode(Refusal::Txt, p.name);
    }
}

}  // namespace brevora::modes
