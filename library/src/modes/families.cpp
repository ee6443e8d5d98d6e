/*
 * Turns a document's bytes into chunk records for plain text, Markdown and HTML, with one function
 * per format that switches from the call's mode to the engine for it. Engines get the bytes, or
 * for three of the HTML modes blocks read beforehand, along with the sizes from ModeParams.
 * Spanned results stay as they are for Markdown and lose their spans for the other two. A mode
 * that is not offered ends as an InvalidArgument error.
 */
#include "modes/families.h"

#include "modes/arg_rules.h"
#include "modes/html/structural.h"
#include "modes/markdown/structural.h"
#include "modes/page_aware.h"
#include "modes/section_families.h"
#include "modes/semantic_families.h"
#include "modes/sentence.h"
#include "modes/sliding_window.h"
#include "modes/source.h"
#include "modes/txt/structural.h"

namespace brevora::modes {

namespace {

// The span-keeping engines' records for the families whose records carry no span.
Result<RecordList> without_spans(Result<text::markdown::SpannedRecordList> records) {
    // The two Result types differ, so the error is moved out and wrapped anew; this has to come
    // before value(), which needs a success.
    if (!records) return std::move(records).error();
    return drop_spans(std::move(records).value());
}

}  // namespace

// Sizes go to the engines untested, so the Document rules must already hold: a sentences_per_chunk
// of 0, for one, is refused earlier.
Result<RecordList> txt_records(ByteView data, const ModeParams& p) {
    switch (p.with_default(Mode::Structural).mode) {
        case Mode::Structural: return modes::txt::structural::build_chunks_from_txt_bytes(data);
        case Mode::Section: return section::build_section_chunks<section::TxtFamily>(data);
        case Mode::Semantic: return semantic::build_semantic_chunks<semantic::TxtFamily>(data);
        case Mode::Sentence: return without_spans(build_sentence_records(data, p.sentences_per_chunk, TXT_SENTENCE_RULES));
        case Mode::PageAware: return without_spans(build_page_records(data, p.paragraphs_per_page, TXT_PAGE_RULES));
        case Mode::SlidingWindow:
            return without_spans(build_window_records(data, p.window_size, p.overlap, TXT_WINDOW_RULES));
        default: return refuse_mode(Refusal::Txt, p.name);
    }
}

// No without_spans here: the return type carries the spans to the caller.
Result<text::markdown::SpannedRecordList> md_records(ByteView data, const ModeParams& p) {
    switch (p.with_default(Mode::Structural).mode) {
        case Mode::Structural: return modes::markdown::structural::build_chunks_from_md_bytes(data);
        case Mode::Section: return section::build_section_chunks<section::MdFamily>(data);
        case Mode::Semantic: return semantic::build_semantic_chunks<semantic::MdFamily>(data);
        case Mode::Sentence: return build_sentence_records(data, p.sentences_per_chunk, MD_SENTENCE_RULES);
        case Mode::PageAware: return build_page_records(data, p.paragraphs_per_page, MD_PAGE_RULES);
        case Mode::SlidingWindow: return build_window_records(data, p.window_size, p.overlap, MD_WINDOW_RULES);
        default: return refuse_mode(Refusal::Md, p.name);
    }
}

Result<RecordList> html_records(ByteView data, const ModeParams& p, OutputBudget* counted) {
    // Called in at most one case per call, so the page is read once; the first three engines
    // receive data and counted themselves.
    auto blocks = [&] { return read_blocks(TextFormat::Html, data, counted); };
    switch (p.with_default(Mode::Structural).mode) {
        case Mode::Structural: return modes::html::structural::build_chunks_from_html_bytes(data, counted);
        case Mode::Section: return section::build_section_chunks<section::HtmlFamily>(data, counted);
        case Mode::Semantic: return semantic::build_semantic_chunks<semantic::HtmlFamily>(data, counted);
        case Mode::Sentence:
            return without_spans(build_sentence_records_from_blocks(blocks(), p.sentences_per_chunk, HTML_SENTENCE_RULES));
        case Mode::PageAware:
            return without_spans(build_page_records_from_blocks(blocks(), p.paragraphs_per_page, HTML_PAGE_RULES));
        case Mode::SlidingWindow:
            // The result of the reading goes straight into the engine, with no test of it in
            // between.
            return without_spans(build_window_records_from_blocks(blocks(), p.window_size, p.overlap, HTML_WINDOW_RULES));
        // Quotes p.name and not the resolved mode, so the caller sees the text it passed.
        default: return refuse_mode(Refusal::Html, p.name);
    }
}

}  // namespace brevora::modes
