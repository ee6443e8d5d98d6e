/*
 * Walks classified elements in order and turns them into records of text, metadata and kind.
 * `visit` either emits records at once or holds the element in one of two buffers: the open
 * section, which starts at a heading, or the short paragraphs met outside a section. Whatever ends
 * a buffer flushes it before adding its own records, so this walk keeps document order, and
 * `finish` flushes what is left. The loop stops once the output budget is exceeded, and `finish`
 * then returns the budget's error.
 */
#include "formats/docx/structural/build.h"

#include "base/core_limits.h"
#include "formats/docx/structural/text.h"
#include "modes/meta_object.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::docx {

namespace {

// Lines at the top of a table's text that the splitter is told to treat as its header.
constexpr size_t TABLE_HEADER_LINES = 2;
// Window and overlap are in bytes: 1,500 ASCII bytes with no spaces at the cuts give pieces
// starting at 0, 600 and 1,200.
constexpr size_t SHORTS_WINDOW = 700;
constexpr size_t SHORTS_OVERLAP = 100;

// Order and repeats are kept, and no pairs gives an empty array rather than null.
Json note_array(const NotePairs& pairs) {
    Json arr = Json::array();
    for (const auto& [id, text] : pairs) arr.push_back(std::move(modes::MetaObject(2).add("id", id).add("text", text)).take());
    return arr;
}

}  // namespace

// Ids without an entry are skipped. Nothing is cleared or checked for duplicates, so callers can
// gather several elements into the same lists, and an id listed twice appears twice.
void collect_element_refs(const DocumentElement& e, const NotesMap& footnotes, const NotesMap& endnotes,
                          NotePairs& foot_pairs, NotePairs& end_pairs) {
    for (const std::string& id : e.footnote_ids)
        if (auto it = footnotes.find(id); it != footnotes.end()) foot_pairs.emplace_back(id, it->second);
    for (const std::string& id : e.endnote_ids)
        if (auto it = endnotes.find(id); it != endnotes.end()) end_pairs.emplace_back(id, it->second);
}

// Heading and level are filled in only for records made from a section; the other callers pass
// none.
Meta base_chunk_metadata(const std::optional<std::string>& heading, std::optional<uint32_t> level,
                         const NotePairs& foot_pairs, const NotePairs& end_pairs, const Json& document_metadata,
                         uint64_t page) {
    return std::move(Meta::object(6)
                         .add(MetaKey::footnotes, MetaValue(note_array(foot_pairs)))
                         .add(MetaKey::endnotes, MetaValue(note_array(end_pairs)))
                         .add(MetaKey::page_number, page)
                         .add(MetaKey::section_heading, heading)
                         .add(MetaKey::section_heading_level, level)
                         .add(MetaKey::document_metadata, MetaValue(document_metadata)));
}

// Joins the buffered short paragraphs with single spaces and cuts the result into overlapping
// windows. All pieces get the page of the first buffered element, even if later ones lie on later
// pages.
void StructuralBuilder::flush_outside_shorts() {
    if (pending_shorts_.empty()) return;
    std::string joined;
    NotePairs fp, ep;
    for (size_t k = 0; k < pending_shorts_.size(); ++k) {
        if (k) joined.push_back(' ');
        joined.append(pending_shorts_[k].content);
        collect_element_refs(pending_shorts_[k], footnotes_, endnotes_, fp, ep);
    }
    // Buffer and page are reset before the blank-text return, so a run that trims to nothing
    // cannot pass its page on to the next run.
    pending_shorts_.clear();
    const uint64_t page = pending_shorts_page_.value_or(1);
    pending_shorts_page_.reset();
    std::string_view text = unicode::trim(joined);
    if (text.empty()) return;
    std::vector<std::string> pieces = recursive_char_chunks(text, SHORTS_WINDOW, SHORTS_OVERLAP);
    for (size_t k = 0; k < pieces.size(); ++k) {
        // Notes go on the first piece only; later pieces get empty note arrays.
        const NotePairs none;
        records_.push_back({std::move(pieces[k]),
                            base_chunk_metadata(std::nullopt, std::nullopt, k == 0 ? fp : none, k == 0 ? ep : none,
                                                meta_, page),
                            RecordKind::ShortDisconnectedParagraph});
    }
}

// Turns the buffered section into records under its heading and closes it. With nothing buffered
// it only clears the heading, so a second call adds no records.
void StructuralBuilder::flush_section() {
    if (section_elements_.empty()) {
        section_heading_.reset();
        return;
    }
    const std::optional<std::string> heading = section_heading_;
    // The first element is the heading itself, because opening a section pushes it first; page and
    // level therefore describe the heading.
    const uint64_t page = section_elements_.front().page_number;
    const std::optional<uint32_t> level = section_elements_.front().heading_level;
    NotePairs fp, ep;
    // Holds views into the buffered elements and later into `shorts`, so neither may change until
    // `joined` is built.
    std::vector<std::string_view> parts;
    std::string shorts;
    bool other_seen = false;
    for (const DocumentElement& e : section_elements_) {
        collect_element_refs(e, footnotes_, endnotes_, fp, ep);
        if (e.kind != RecordKind::Heading) other_seen = true;
        // Short paragraphs are collected on one line after all other parts: heading H, short a,
        // paragraph P, short b become "H\nP\na b".
        if (e.kind == RecordKind::ShortDisconnectedParagraph) {
            if (!shorts.empty()) shorts.push_back(' ');
            shorts.append(e.content);
        } else {
            parts.push_back(e.content);
        }
    }
    if (!shorts.empty()) parts.push_back(shorts);
    std::string joined;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) joined.push_back('\n');
        joined.append(parts[k]);
    }
    std::string_view text = unicode::trim(joined);
    if (!text.empty()) {
        // A heading alone stays a heading record; any other element in the section makes it mixed
        // content.
        const RecordKind kind = heading && other_seen ? RecordKind::MixedContent : RecordKind::Heading;
        // Unlike prose and short runs, every piece of a section carries all of the section's
        // notes.
        for (std::string& piece : text::split_block_on_lines_and_sentences(text, limits::STRUCTURAL_PIECE_MAX_SIZE))
            records_.push_back({std::move(piece), base_chunk_metadata(heading, level, fp, ep, meta_, page), kind});
    }
    section_elements_.clear();
    section_heading_.reset();
}

// Shorts are buffered outside a section only, and a heading flushes them before it opens one, so
// the two buffers are never filled together.
void StructuralBuilder::add_as_short(DocumentElement e) {
    if (section_open()) {
        section_elements_.push_back(std::move(e));
        return;
    }
    // The first element of a run fixes its page; the flush clears it for the next run.
    if (!pending_shorts_page_) pending_shorts_page_ = e.page_number;
    pending_shorts_.push_back(std::move(e));
}

// In an open section the element waits for `flush_section`; outside one it becomes records of its
// own, with its notes on the first piece.
void StructuralBuilder::prose(DocumentElement& e) {
    if (section_open()) {
        section_elements_.push_back(e);
        return;
    }
    // The buffered shorts came earlier in the document, so their records must be pushed first.
    flush_outside_shorts();
    NotePairs fp, ep;
    collect_element_refs(e, footnotes_, endnotes_, fp, ep);
    std::vector<std::string> pieces = semantic_chunks(e.content, limits::PROSE_PIECE_MAX_BYTES);
    const NotePairs none;
    for (size_t k = 0; k < pieces.size(); ++k)
        records_.push_back({std::move(pieces[k]),
                            base_chunk_metadata(std::nullopt, std::nullopt, k == 0 ? fp : none, k == 0 ? ep : none,
                                                meta_, e.page_number),
                            e.kind});
}

// Merges consecutive list items, one per line, and moves the caller's `i` past them. Outside a
// section the run becomes a single record whatever its length.
void StructuralBuilder::bullet_run(std::vector<DocumentElement>& elements, size_t& i) {
    const size_t first = i;
    std::string text;
    while (i < elements.size() && elements[i].kind == RecordKind::BulletList) {
        if (i > first) text.push_back('\n');
        text.append(elements[i].content);
        ++i;
    }
    // The run joins the section as one element carrying the note ids of all its items;
    // `flush_section` looks their texts up later.
    if (section_open()) {
        DocumentElement e;
        e.page_number = elements[first].page_number;
        e.content = std::move(text);
        for (size_t k = first; k < i; ++k) {
            e.footnote_ids.insert(e.footnote_ids.end(), elements[k].footnote_ids.begin(), elements[k].footnote_ids.end());
            e.endnote_ids.insert(e.endnote_ids.end(), elements[k].endnote_ids.begin(), elements[k].endnote_ids.end());
        }
        e.kind = RecordKind::BulletList;
        section_elements_.push_back(std::move(e));
        return;
    }
    flush_outside_shorts();
    NotePairs fp, ep;
    for (size_t k = first; k < i; ++k) collect_element_refs(elements[k], footnotes_, endnotes_, fp, ep);
    records_.push_back({std::move(text),
                        base_chunk_metadata(std::nullopt, std::nullopt, fp, ep, meta_, elements[first].page_number),
                        RecordKind::BulletList});
}

size_t StructuralBuilder::visit(std::vector<DocumentElement>& elements, size_t i) {
    DocumentElement& e = elements[i];
    switch (e.kind) {
        case RecordKind::PlainParagraph:
        case RecordKind::Image:
        case RecordKind::LongSingleParagraph: prose(e); break;
        // Shorts go out before the new section opens, and the previous section is closed so that
        // its text stays under its own heading.
        case RecordKind::Heading:
            flush_outside_shorts();
            flush_section();
            section_heading_ = e.content;
            section_elements_.push_back(e);
            break;
        case RecordKind::BulletList: bullet_run(elements, i); return i;
        // A table ends the open section instead of joining it, so paragraphs after it have no
        // heading until the next heading element.
        case RecordKind::Table: {
            flush_outside_shorts();
            flush_section();
            NotePairs fp, ep;
            collect_element_refs(e, footnotes_, endnotes_, fp, ep);
            // Making pieces can take the budget past its limit; the walk notices this after
            // `visit` returns. Every piece carries the table's notes.
            for (std::string& piece :
                 text::split_block_on_lines(e.content, limits::TABLE_PIECE_MAX_SIZE, TABLE_HEADER_LINES, &output_))
                records_.push_back({std::move(piece),
                                    base_chunk_metadata(std::nullopt, std::nullopt, fp, ep, meta_, e.page_number),
                                    RecordKind::Table});
            break;
        }
        // Code also ends the section, and stays one record whatever its size.
        case RecordKind::CodeBlock: {
            flush_outside_shorts();
            flush_section();
            NotePairs fp, ep;
            collect_element_refs(e, footnotes_, endnotes_, fp, ep);
            records_.push_back({e.content, base_chunk_metadata(std::nullopt, std::nullopt, fp, ep, meta_, e.page_number),
                                RecordKind::CodeBlock});
            break;
        }
        case RecordKind::ShortDisconnectedParagraph: add_as_short(e); break;
        default: break;  // captions make no record and flush nothing
    }
    return i + 1;
}

// The budget is tested first so that a walk cut short yields an error, not a partial list. The
// records are moved out, so this is the builder's last call.
Result<RecordList> StructuralBuilder::finish() {
    if (over_budget()) return output_.error();
    flush_outside_shorts();
    flush_section();
    return std::move(records_);
}

Result<RecordList> build_chunks_from_elements(std::vector<DocumentElement> elements, const Json& document_metadata,
                                              const NotesMap& footnotes, const NotesMap& endnotes, OutputBudget& output) {
    StructuralBuilder b(document_metadata, footnotes, endnotes, output);
    // `visit` supplies the next index because a list run takes several elements: items at 3, 4 and
    // 5 return 6.
    for (size_t i = 0; i < elements.size() && !b.over_budget();) i = b.visit(elements, i);
    return b.finish();
}

}  // namespace brevora::docx
