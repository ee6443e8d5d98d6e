// The structural chunk builder of the Word default mode: sections under headings, tables and code
// on their own, list runs, buffered short paragraphs, over-long texts cut by the shared splitters.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/docx/structural/model.h"

namespace brevora::docx {

using NotePairs = std::vector<std::pair<std::string, std::string>>;

// Appends (id, text) for every note id of the element that the maps define.
void collect_element_refs(const DocumentElement& e, const NotesMap& footnotes, const NotesMap& endnotes,
                          NotePairs& foot_pairs, NotePairs& end_pairs);

// {"footnotes", "endnotes", "page_number", "section_heading", "section_heading_level",
// "document_metadata"}.
Meta base_chunk_metadata(const std::optional<std::string>& heading, std::optional<uint32_t> level,
                         const NotePairs& foot_pairs, const NotePairs& end_pairs, const Json& document_metadata,
                         uint64_t page);

// The walk's state and its two flushes; the picture variant changes only the `image` case.
class StructuralBuilder {
public:
    // A table's row pieces repeat its header: each is charged to `output` as it is made.
    StructuralBuilder(const Json& document_metadata, const NotesMap& footnotes, const NotesMap& endnotes,
                      OutputBudget& output)
        : meta_(document_metadata), footnotes_(footnotes), endnotes_(endnotes), output_(output) {}

    // Visits the element at `i` (a list run may take several) and returns the index after it.
    size_t visit(std::vector<DocumentElement>& elements, size_t i);
    // The image case of the picture variant: the element joins the text like a short paragraph.
    void add_as_short(DocumentElement e);
    void flush_outside_shorts();
    void flush_section();
    bool section_open() const { return section_heading_.has_value(); }
    bool over_budget() const { return output_.used() > output_.limit(); }
    // The records, or the budget's error once a table's pieces went past it.
    Result<RecordList> finish();
    RecordList& records() { return records_; }

private:
    void prose(DocumentElement& e);
    void bullet_run(std::vector<DocumentElement>& elements, size_t& i);

    const Json& meta_;
    const NotesMap& footnotes_;
    const NotesMap& endnotes_;
    OutputBudget& output_;
    RecordList records_;
    std::optional<std::string> section_heading_;
    std::vector<DocumentElement> section_elements_;
    std::vector<DocumentElement> pending_shorts_;
    std::optional<uint64_t> pending_shorts_page_;
};

Result<RecordList> build_chunks_from_elements(std::vector<DocumentElement> elements, const Json& document_metadata,
                                              const NotesMap& footnotes, const NotesMap& endnotes, OutputBudget& output);

}  // namespace brevora::docx
