/*
 * Turns the two core streams into paragraphs. The FIB is parsed first because its offsets locate
 * the stylesheet, the paragraph properties and the piece table. Each story is then rebuilt from
 * its CP range, matched with its properties and split into paragraphs. Stories draw on one text
 * budget and hand a single buffer from one to the next, so the order in which they are rebuilt
 * matters.
 */
#include "formats/doc/loader.h"

#include <algorithm>

#include "base/core_limits.h"
#include "formats/doc/text_extractor.h"
#include "codecs/unicode.h"

namespace brevora::doc {

using modes::office97::DocParagraph;
using modes::office97::IndexedDocParagraph;

Result<ParsedDoc> ParsedDoc::open(std::string_view bytes) {
    auto cfb = DocCfb::open(bytes);
    if (!cfb) return std::move(cfb).error();
    auto streams = cfb->core_streams();
    if (!streams) return std::move(streams).error();
    return from_streams(std::move(streams->word_document), std::move(streams->table));
}

// Takes over both strings, as later calls to story() read them again. Failures are reported in
// parsing order: FIB, then stylesheet, then paragraph properties.
Result<ParsedDoc> ParsedDoc::from_streams(std::string word_document, std::string table_stream) {
    ParsedDoc doc;
    doc.word_document_ = std::move(word_document);
    doc.table_ = std::move(table_stream);
    auto fib = parse_fib(doc.word_document_);
    if (!fib) return std::move(fib).error();
    doc.fib_ = *fib;
    auto styles = parse_stylesheet(doc.table_, doc.fib_.fc_stshf, doc.fib_.lcb_stshf);
    if (!styles) return std::move(styles).error();
    doc.styles_ = std::move(styles.value());
    auto props = parse_paragraph_props(doc.word_document_, doc.table_, doc.fib_.fc_plcf_bte_papx,
                                       doc.fib_.lcb_plcf_bte_papx);
    if (!props) return std::move(props).error();
    doc.props_ = std::move(props.value());
    // Dividing first detects a product that would not fit size_t; the budget is then capped at
    // SIZE_MAX instead of wrapping to a small number.
    const size_t per_stream = doc.word_document_.size() > SIZE_MAX / limits::DOC_TEXT_BUDGET_PER_STREAM_BYTE
                                  ? SIZE_MAX
                                  : doc.word_document_.size() * limits::DOC_TEXT_BUDGET_PER_STREAM_BYTE;
    doc.budget_.remaining = std::max(limits::DOC_TEXT_BUDGET_MIN_BYTES, per_stream);
    return doc;
}

Result<Story> ParsedDoc::story(uint32_t first_cp, int32_t end_cp) {
    auto pieces = parse_pieces_range(table_, fib_.fc_clx, fib_.lcb_clx, first_cp, end_cp);
    if (!pieces) return std::move(pieces).error();
    Story s;
    s.text = reconstruct_from_pieces(word_document_, *pieces, &budget_, std::move(spare_));
    // Must follow the rebuilding, since the properties are placed by the paragraph starts found in
    // this text. The spare buffer was given up in the step before.
    s.props = index_by_paragraph(props_, *pieces, s.text);
    return s;
}

Result<std::vector<IndexedDocParagraph>> ParsedDoc::main_paragraphs_indexed() {
    auto s = story(0, fib_.ccp_text);
    if (!s) return std::move(s).error();
    return extract_paragraphs_indexed(s->text, s->props, styles_);
}

void ParsedDoc::append_side_stories(std::vector<DocParagraph>& out) {
    // Listed in the order in which the stories follow each other after the main text; reordering
    // the entries would shift every start computed below.
    const std::pair<const char*, int32_t> stories[] = {
        {"Footnotes", fib_.ccp_ftn}, {"Headers and footers", fib_.ccp_hdd}, {"Macros", fib_.ccp_mcr},
        {"Comments", fib_.ccp_atn},  {"Endnotes", fib_.ccp_edn},            {"Text boxes", fib_.ccp_txbx},
    };
    // CPs are 32-bit; a start pushed past that range by hostile counts reads nothing more.
    uint64_t start = static_cast<uint64_t>(std::max(fib_.ccp_text, 0));
    for (const auto& [label, count] : stories) {
        if (count <= 0) continue;
        const uint64_t first = start;
        // Advances before any check that may skip the story, so a broken one does not displace its
        // successors. With 1000 main CPs, 50 of footnotes and 20 of comments, the comments span
        // 1050 to 1070.
        start += static_cast<uint64_t>(count);
        if (first > INT32_MAX) continue;
        const int32_t end = static_cast<int32_t>(std::min<uint64_t>(start, INT32_MAX));
        auto s = story(static_cast<uint32_t>(first), end);
        if (!s) continue;
        std::vector<DocParagraph> paragraphs = extract_paragraphs(s->text, s->props, styles_);
        // The buffer is taken back only after the paragraphs have been extracted from it.
        spare_ = std::move(s->text.text);
        bool labelled = false;
        for (DocParagraph& p : paragraphs) {
            if (unicode::trim(p.text).empty()) continue;
            // The label waits for the first paragraph with visible text, so a story of blanks adds
            // nothing.
            if (!labelled) {
                out.push_back(DocParagraph::heading("[" + std::string(label) + "]", 1));
                labelled = true;
            }
            out.push_back(std::move(p));
        }
    }
}

Result<std::vector<DocParagraph>> ParsedDoc::all_paragraphs() {
    std::vector<DocParagraph> out;
    {
        auto s = story(0, fib_.ccp_text);
        // Unlike a side story, a main story that cannot be read fails the whole call.
        if (!s) return std::move(s).error();
        out = extract_paragraphs(s->text, s->props, styles_);
        spare_ = std::move(s->text.text);
    }  // the rest of the main story is freed before the side stories are rebuilt
    append_side_stories(out);
    return out;
}

}  // namespace brevora::doc
