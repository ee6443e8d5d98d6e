/*
 * Turns a document's paragraphs into chunk records in six ways. The builders give the paragraphs
 * their contexts with position(), walk them in order, join trimmed texts and close a chunk by a
 * rule of their own. Structural, section and page-aware building also close the open chunk at a
 * page break; the other three join across it. Records are pushed with index 0, and number() sets
 * the real indexes once the list is complete, so it has to come last.
 */
#include "modes/office97/builders.h"

#include <array>

#include "base/core_limits.h"
#include "base/output_budget.h"
#include "modes/mode.h"
#include "modes/window_range.h"
#include "codecs/unicode.h"

namespace brevora::modes::office97::builders {

namespace {

using modes::LastWindow;
using Tag = ParagraphKind::Tag;

// The element type of a joining mode's records is the mode's name.

// Structural mode: a body paragraph shorter than this is merged with its short neighbours.
constexpr size_t SHORT_PARAGRAPH_BYTES = 80;

// The trailing space makes each opener a whole word: "it " matches "It works" but not "Items".
constexpr std::array<std::string_view, 6> CONTINUATION_OPENERS = {"this ", "it ", "they ", "these ", "that ", "those "};

void number(std::vector<ParagraphRecord>& records) {
    for (size_t i = 0; i < records.size(); ++i) records[i].chunk_index = i;
}

RecordKind element_kind_of(ParagraphKind kind) {
    switch (kind.tag) {
        case Tag::Heading: return RecordKind::Heading;
        case Tag::Table: return RecordKind::Table;
        case Tag::ListItem: return RecordKind::BulletList;
        // Takes Normal and any tag not listed. Page breaks do not get here, since each_paragraph
        // diverts them to its other callback.
        default: return RecordKind::PlainParagraph;
    }
}

// The record of a chunk-to-be; its metadata is made at conversion.
ChunkRecordInput unstamped(std::string content, RecordKind kind) { return {std::move(content), Meta(), kind}; }

// Cuts at the last character boundary at or before `max` bytes from each start; cuts are trimmed
// and empty ones dropped.
void hard_cut(std::string_view text, size_t max, std::vector<std::string>& out) {
    // With max 4, the five bytes of "abcé" give end = 4, which is the second byte of "é"; end
    // steps back to 3, so the cuts are "abc" and "é".
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start + max;
        if (end >= text.size()) {
            end = text.size();
        } else {
            while (end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
            // The walk back reached the start, so no boundary was found. Without a forced cut the
            // next round would begin at the same place and the loop would not end.
            if (end == start) end = start + max;  // not UTF-8 at all: cut anyway
        }
        std::string_view cut = unicode::trim(text.substr(start, end - start));
        if (!cut.empty()) out.emplace_back(cut);
        start = end;
    }
}

// The items in order: a page break calls `on_break`, a paragraph with text calls
// `on_text(its index, its trimmed text)`; blank paragraphs are passed over.
template <typename OnBreak, typename OnText>
void each_paragraph(const std::vector<Positioned>& items, OnBreak on_break, OnText on_text) {
    // The index given to on_text counts the skipped items too, so it can be used on `items`
    // directly. The text is a view into the item and lives only as long as that string is neither
    // moved nor changed.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].paragraph.kind.is(Tag::PageBreak)) {
            on_break();
            continue;
        }
        std::string_view text = unicode::trim(items[i].paragraph.text);
        if (!text.empty()) on_text(i, text);
    }
}

// Looks at the half-open range [from, to) and stops at the first paragraph that has a level.
std::optional<uint8_t> first_heading_level(const std::vector<Positioned>& items, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (items[i].paragraph.heading_level) return items[i].paragraph.heading_level;
    return std::nullopt;
}

}  // namespace

std::vector<Positioned> content_paragraphs(std::vector<Positioned> positioned) {
    std::vector<Positioned> out;
    out.reserve(positioned.size());
    for (Positioned& p : positioned) {
        // Trimming here only decides what is kept. The kept text still has its outer blanks, so
        // the builders trim it again when they join.
        if (p.paragraph.kind.is(Tag::PageBreak) || unicode::trim(p.paragraph.text).empty()) continue;
        out.push_back(std::move(p));
    }
    return out;
}

text::KeywordSet keyword_set(std::string_view text) { return text::tokenize_keywords(text); }

std::vector<ParagraphRecord> build_structural_chunks(std::vector<DocParagraph> paragraphs) {
    std::vector<Positioned> items = modes::office97::context::position(std::move(paragraphs));
    std::vector<ParagraphRecord> out;
    out.reserve(items.size());  // about one record a paragraph: no regrowth copying the records
    std::string pending;
    // The context of the run's first paragraph; those merged into it later do not change it.
    ChunkContext pending_context;
    // Does nothing when no run is open, so it can be called without a check at page breaks, before
    // a standalone paragraph and at the end.
    auto flush = [&] {
        std::string_view text = unicode::trim(pending);
        if (!text.empty())
            out.push_back({unstamped(std::string(text), RecordKind::ShortDisconnectedParagraph), "normal", pending_context, 0, std::nullopt});
        pending.clear();
    };
    each_paragraph(items, flush, [&](size_t i, std::string_view text) {
        Positioned& item = items[i];
        const DocParagraph& p = item.paragraph;
        // The length is in bytes after trimming: a normal paragraph of 79 bytes joins the run, one
        // of 80 stands alone. Short headings, list items and tables are not merged.
        if (p.kind.is(Tag::Normal) && text.size() < SHORT_PARAGRAPH_BYTES) {
            if (pending.empty()) {
                pending.assign(text);
                pending_context = item.context;
            } else if (pending.size() + 1 + text.size() > limits::STRUCTURAL_PIECE_MAX_SIZE) {
                // The 1 added in the test is the joining newline, so a run closed here is within
                // the piece limit and the new paragraph opens the next one.
                flush();
                pending.assign(text);
                pending_context = item.context;
            } else {
                pending += '\n';
                pending += text;
            }
            return;
        }
        // The open run precedes this paragraph in the document, so its record has to be pushed
        // first.
        flush();
        if (text.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
            // Most paragraphs are one record: their text is taken, not copied, when trimming
            // leaves it whole.
            std::string content = text.size() == p.text.size() ? std::move(item.paragraph.text) : std::string(text);
            // Only the text and the context are moved out of the item; the kind and heading level
            // read through `p` are still intact. `text` may no longer be used after the move.
            out.push_back(
                {unstamped(std::move(content), element_kind_of(p.kind)), kind_name(p.kind), std::move(item.context), 0, p.heading_level});
            return;
        }
        // Sentence ends are the preferred cuts. A piece that is still over the limit, such as one
        // very long sentence, is cut by bytes at character boundaries.
        std::vector<std::string> pieces;
        for (std::string& piece : text::split_at_sentences(text, limits::STRUCTURAL_PIECE_MAX_SIZE)) {
            if (piece.size() > limits::STRUCTURAL_PIECE_MAX_SIZE) hard_cut(piece, limits::STRUCTURAL_PIECE_MAX_SIZE, pieces);
            else if (!piece.empty()) pieces.push_back(std::move(piece));
        }
        // Keeps the paragraph as one record if splitting gave nothing, so its text is not lost.
        if (pieces.empty()) pieces.emplace_back(unicode::trim(text));
        // The context is copied here, not moved, because all pieces of the paragraph share it.
        for (std::string& piece : pieces)
            out.push_back({unstamped(std::move(piece), element_kind_of(p.kind)), kind_name(p.kind), item.context, 0, p.heading_level});
    });
    // A run at the end of the document has no later paragraph to close it.
    flush();
    number(out);
    return out;
}

Result<std::vector<ParagraphRecord>> build_sliding_window_chunks(std::vector<DocParagraph> paragraphs,
                                                             uint64_t window_size, uint64_t overlap) {
    std::vector<ParagraphRecord> out;
    // Each window has to start after the one before, which needs a step of window_size - overlap
    // above zero. The test also covers a window size of 0.
    if (window_size <= overlap) return out;
    std::vector<Positioned> items = content_paragraphs(modes::office97::context::position(std::move(paragraphs)));
    const size_t n = items.size();
    // Trimmed text of the items before each one, separators included: a window's size before it
    // is joined.
    std::vector<uint64_t> before(n + 1, 0);
    // Running totals make a window's size one subtraction. Texts of 10, 20 and 30 bytes give 0,
    // 12, 34, 66; the window of the first two counts 34 bytes, 2 more than its joined text, as a
    // separator is counted after the last item too.
    for (size_t i = 0; i < n; ++i) before[i + 1] = before[i] + unicode::trim(items[i].paragraph.text).size() + 2;
    OutputBudget budget(before[n]);
    const auto window = [&](modes::WindowRange w, uint64_t) -> Status {
        const size_t start = static_cast<size_t>(w.start), end = static_cast<size_t>(w.end);
        // The window is charged before its text is joined, so a refused one costs no allocation.
        // Overlapped paragraphs are charged again in each window that repeats them.
        if (!budget.take_records(1, before[end] - before[start])) return budget.error();
        std::string content;
        content.reserve(before[end] - before[start]);
        for (size_t i = start; i < end; ++i) {
            if (i > start) content += "\n\n";
            content += unicode::trim(items[i].paragraph.text);
        }
        // Type and context come from the first paragraph, but the level from the first one that
        // has any: a normal paragraph followed by a level 2 heading gives a record of normal type
        // with level 2.
        out.push_back({unstamped(std::move(content), RecordKind::SlidingWindow), kind_name(items[start].paragraph.kind),
                       items[start].context, 0, first_heading_level(items, start, end)});
        return ok_status();
    };
    // An error from the callback becomes the result, and the records built so far are dropped.
    if (Status st = modes::each_window(n, window_size, overlap, LastWindow::ReachesEnd, window); !st)
        return std::move(st).error();
    number(out);
    return out;
}

std::vector<ParagraphRecord> build_section_chunks(std::vector<DocParagraph> paragraphs) {
    std::vector<Positioned> items = modes::office97::context::position(std::move(paragraphs));
    std::vector<ParagraphRecord> out;
    std::string title = "Preamble";
    // Kept beside `level` so that text before the first heading gets no level instead of level 0.
    bool has_heading = false;
    uint8_t level = 0;
    std::vector<std::string_view> body;  // views into the items' texts, which stay put
    ChunkContext section_context;
    // Emits the open section but leaves title, level and has_heading alone, so text after a page
    // break still belongs to the heading before it.
    auto close = [&] {
        if (body.empty()) return;
        std::string joined;
        for (size_t i = 0; i < body.size(); ++i) {
            if (i) joined += '\n';
            joined += body[i];
        }
        body.clear();
        std::string_view content = unicode::trim(joined);
        if (content.empty()) return;
        std::string_view paragraph_type = title == "Preamble" ? "normal" : "heading";
        std::optional<uint8_t> heading_level = has_heading ? std::optional<uint8_t>(level) : std::nullopt;
        std::vector<std::string> cuts;
        if (content.size() <= limits::SECTION_MAX_BYTES) cuts.emplace_back(content);
        else hard_cut(content, limits::SECTION_MAX_BYTES, cuts);
        // All cuts of a long section carry the same type, context and level; only the first holds
        // the heading's text at its start.
        for (std::string& cut : cuts)
            out.push_back({unstamped(std::move(cut), RecordKind::Section), paragraph_type, section_context, 0, heading_level});
    };
    each_paragraph(items, close, [&](size_t i, std::string_view text) {
        const Positioned& item = items[i];
        const DocParagraph& p = item.paragraph;
        if (p.kind.is(Tag::Heading)) {
            // close() reads the title, level and context by reference, so it has to run before the
            // new heading replaces them.
            close();
            title.assign(text);
            has_heading = true;
            level = p.kind.level;
            section_context = item.context;
        } else if (body.empty()) {
            // The body is empty without a heading only at the start of the document or after a
            // page break; the section then takes the context of the first paragraph that follows.
            section_context = item.context;
        }
        // The heading itself goes into the body, so it opens its section's text, and a heading
        // with nothing under it still gives a record.
        body.push_back(text);
    });
    close();
    number(out);
    return out;
}

std::vector<ParagraphRecord> build_semantic_chunks(std::vector<DocParagraph> paragraphs) {
    // Page breaks are dropped here, so a group can run across pages.
    std::vector<Positioned> items = content_paragraphs(modes::office97::context::position(std::move(paragraphs)));
    std::vector<ParagraphRecord> out;
    if (items.empty()) return out;
    std::string group;
    text::KeywordSet group_keywords;
    ChunkContext group_context;
    std::optional<uint8_t> group_heading_level;
    std::string_view group_type = "normal";
    auto flush = [&] {
        std::string_view text = unicode::trim(group);
        if (!text.empty()) {
            out.push_back({unstamped(std::string(text), RecordKind::Semantic), group_type, group_context, 0, group_heading_level});
            group.clear();
        }
        group_keywords.clear();
    };
    for (Positioned& item : items) {
        const DocParagraph& p = item.paragraph;
        std::string_view t = unicode::trim(p.text);
        text::KeywordSet keywords = keyword_set(t);
        // Compared with the words of the whole group, not just the last paragraph.
        const bool shared_word = !group_keywords.empty() && text::has_keyword_overlap(group_keywords, keywords);
        bool continues = false;
        for (std::string_view opener : CONTINUATION_OPENERS)
            if (text::ci_starts_with(t, opener)) continues = true;
        if (p.kind.is(Tag::Heading)) {
            // A heading opens a new group even when it shares words with the old one; the
            // paragraphs after it may then join it.
            flush();
        } else if (!(continues || shared_word || group.empty()) && t.size() + group.size() + 2 > limits::PARAGRAPH_SEMANTIC_MAX_BYTES) {
            // Size alone does not close a group: the paragraph must also have no opener and no
            // shared word. An unrelated one still joins while the sum fits; a group of 900 bytes
            // and a paragraph of 200 are tested as 1102, separator included.
            flush();
        }
        // An empty group means this paragraph is its first, so the context is set once per group
        // and no separator is written.
        if (group.empty()) group_context = item.context;
        else group += "\n\n";
        group += t;
        group_keywords.merge(keywords);
        // Level and type are overwritten by each paragraph, so the record shows those of the
        // group's last one, while its context is that of the first.
        group_heading_level = p.heading_level;
        group_type = kind_name(p.kind);
    }
    flush();
    number(out);
    return out;
}

std::vector<ParagraphRecord> build_sentence_chunks(std::vector<DocParagraph> paragraphs, uint64_t sentences_per_chunk) {
    std::vector<ParagraphRecord> out;
    // With 0 the end of each chunk would equal its start and the loop below would not advance.
    if (sentences_per_chunk == 0) return out;
    std::vector<Positioned> items = modes::office97::context::position(std::move(paragraphs));
    struct Entry {
        std::string sentence;
        size_t item;  // the paragraph it came from
    };
    std::vector<Entry> entries;
    each_paragraph(items, [] {}, [&](size_t i, std::string_view text) {
        std::vector<std::string_view> sentences = text::split_sentence_views(text);
        // A paragraph in which no sentence is found counts as one sentence, so its text is kept.
        if (sentences.empty()) sentences.push_back(text);
        for (std::string_view s : sentences) entries.push_back({std::string(s), i});
    });
    for (size_t start = 0; start < entries.size();) {
        // Comparing with what is left avoids overflow in start + sentences_per_chunk for huge
        // values. Five sentences at 2 per chunk give [0, 2), [2, 4) and [4, 5).
        const size_t end =
            sentences_per_chunk >= entries.size() - start ? entries.size() : start + static_cast<size_t>(sentences_per_chunk);
        std::string content;
        for (size_t k = start; k < end; ++k) {
            if (k > start) content += ' ';
            content += entries[k].sentence;
        }
        // A chunk may hold sentences of several paragraphs; the one its first sentence came from
        // supplies type, context and level.
        const Positioned& first = items[entries[start].item];
        out.push_back({unstamped(std::move(content), RecordKind::Sentence), kind_name(first.paragraph.kind), first.context, 0,
                       first.paragraph.heading_level});
        start = end;
    }
    number(out);
    return out;
}

std::vector<ParagraphRecord> build_page_aware_chunks(std::vector<DocParagraph> paragraphs, uint64_t paragraphs_per_page) {
    std::vector<ParagraphRecord> out;
    // A page of 0 paragraphs has no meaning here: the count test below would be true after each
    // paragraph.
    if (paragraphs_per_page == 0) return out;
    std::vector<Positioned> items = modes::office97::context::position(std::move(paragraphs));
    std::vector<size_t> page;  // indexes of the kept paragraphs of the current page
    uint64_t normals = 0;
    auto flush = [&] {
        // An empty page has counted nothing, so `normals` is already 0 on this return.
        if (page.empty()) return;
        std::string content;
        std::optional<uint8_t> heading_level;
        for (size_t k = 0; k < page.size(); ++k) {
            const DocParagraph& p = items[page[k]].paragraph;
            if (k) content += "\n\n";
            content += unicode::trim(p.text);
            // The first level found on the page wins, even if its paragraph is not the first.
            if (!heading_level) heading_level = p.heading_level;
        }
        const Positioned& first = items[page.front()];
        if (!content.empty())
            out.push_back({unstamped(std::move(content), RecordKind::PageAware), kind_name(first.paragraph.kind), first.context, 0, heading_level});
        page.clear();
        normals = 0;
    };
    each_paragraph(items, flush, [&](size_t i, std::string_view) {
        page.push_back(i);
        // Only normal paragraphs count towards the page. At 2 per page, a heading, a normal, a
        // list item and a normal make one page of four; a heading after that opens the next page.
        if (items[i].paragraph.kind.is(Tag::Normal)) ++normals;
        if (normals >= paragraphs_per_page) flush();
    });
    // The last page may hold fewer normal paragraphs than asked for.
    flush();
    number(out);
    return out;
}

}  // namespace brevora::modes::office97::builders
