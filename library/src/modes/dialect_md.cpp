// The Markdown dialect: each document mode over the text's blocks, each record keeping its span.
#include "modes/dialects.h"

#include "modes/arg_rules.h"
#include "modes/markdown/structural.h"
#include "modes/page_aware.h"
#include "modes/section_dialects.h"
#include "modes/semantic_dialects.h"
#include "modes/sentence.h"
#include "modes/sliding_window.h"

namespace brevora::modes {

// Each engine's result is returned as it comes, spans included; sending one through drop_spans_of
// would lose what this return type promises.
Result<text::markdown::SpannedRecordList> md_records(ByteView data, const ModeParams& p) {
    switch (p.with_default(Mode::Structural).mode) {
        case Mode::Structural: return modes::markdown::structural::build_chunks_from_md_bytes(data);
        case Mode::Section: return section::build_section_chunks<section::MdDialect>(data);
        case Mode::Semantic: return semantic::build_semantic_chunks<semantic::MdDialect>(data);
        case Mode::Sentence: return build_sentence_records(data, p.sentences_per_chunk, MD_SENTENCE_RULES);
        case Mode::PageAware: return build_page_records(data, p.paragraphs_per_page, MD_PAGE_RULES);
        // The sizes are not tested here: the Document rows want overlap below window_size, so 3
        // with 3 has to be refused before this call, 3 < 3 being false.
        case Mode::SlidingWindow: return build_window_records(data, p.window_size, p.overlap, MD_WINDOW_RULES);
        // The name replaces the braces in the text: "foo" gives "Unknown MD mode: foo".
        default: return refuse_mode(Refusal::Md, p.name);
    }
}

}  // namespace brevora::modes
