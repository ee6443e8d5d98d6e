// The main-part walker's state between events: the open paragraph, the open tables and what the
// walker has made. walker.cpp reads the events, paragraph.cpp builds the paragraphs' records and
// table.cpp the tables'.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "formats/docx/walker/harvest.h"
#include "formats/docx/sym_table.h"
#include "formats/docx/walker/table_render.h"
#include "formats/docx/xml_text.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "formats/docx/walker/tags.h"
#include "formats/docx/walker/walker.h"

namespace brevora::docx::walker {

struct ParaState {
    std::string segment;
    std::vector<std::string> segments;
    std::vector<EmphasisMark> marks;  // the markers in `segment`
    std::vector<std::vector<EmphasisMark>> segment_marks;  // those of each of `segments`
    std::optional<std::string> style, first_image_alt, first_image_rel_id, pending_desc;
    std::vector<PictureEntry> pictures;
    std::unordered_set<std::string> picture_ids;  // the ids in `pictures`, for a constant-time test
    std::vector<std::string> footnotes, endnotes;
    std::vector<std::pair<std::string, std::string>> links;
    std::string link_text, link_id, run_text;
    // The emphasis markers that close the segment when it ends at `marked_end`: a run of the same
    // emphasis that touches it continues that span.
    std::string_view marked;
    size_t marked_end = 0;
    bool link = false, run = false, run_props = false, bold = false, italic = false;
    uint32_t drawing_depth = 0;
    bool drawing = false, numbering = false;
    bool code = false;  // a code style: its lines make one record and keep their indentation
    bool page_break = false, section_break = false, rendered_break = false;
    uint8_t list_level = 0;
    std::optional<uint32_t> outline_level, num_id;

    // Moves the segment, trimmed, to `segments` when anything is left of it.
    void end_segment() {
        const std::string_view seg = unicode::trim(segment);
        if (!seg.empty()) {
            const size_t lead = static_cast<size_t>(seg.data() - segment.data());
            for (EmphasisMark& m : marks) m.at -= lead;
            segments.emplace_back(seg);
            segment_marks.push_back(std::move(marks));
        }
        segment.clear();
        marks.clear();
    }
    // The outermost open drawing: the drawing flag before it, and what it held.
    bool drawing_flag_before = false, drawing_has_text_box = false, drawing_has_picture = false;
};

class Walker {
public:
    explicit Walker(OutputBudget& budget) : budget_(budget) {}

    BlockList out;
    bool over_budget() const { return over_budget_; }

    void start(const xml::Event& ev, Tag tag, bool empty);
    void end(Tag tag);
    void text(std::string_view bytes, bool lossy);
    // A formula, already written on one line, where the text stands.
    void formula(std::string_view linear);
    bool skipping() const { return skip_depth_ > 0; }
    void skip_start() { ++skip_depth_; }
    void skip_end() { --skip_depth_; }

private:
    void emit(DocxBlock b);
    void push_piece(std::string_view piece, bool preserve);
    void push_tab();
    void separate();
    void cell_link_start(const xml::Event& ev);
    void cell_link_end();
    void run_end();
    void paragraph_end();
    void cell_end();
    void row_end();
    void table_end();
    void symbol(const xml::Event& ev);
    bool table_open() const { return !tables_.empty(); }
    bool start_table_element(Tag tag, const xml::Event& ev, bool empty);
    void drawing_start(bool empty);
    void picture_description(const xml::Event& ev, bool empty);
    void picture(const xml::Event& ev);
    void paragraph_start(bool empty);
    void text_start(const xml::Event& ev, bool empty);
    void alt_chunk(const xml::Event& ev);
    void tab_start(const xml::Event& ev, bool empty);
    void paragraph_break(const xml::Event& ev);
    void code_line_break();
    void paragraph_element(const xml::Event& ev, Tag tag, bool empty);
    void drawing_end();
    void hyperlink_end();
    void paragraph_picture_description(const xml::Event& ev);
    void paragraph_picture(const xml::Event& ev);
    void table_picture_description(const xml::Event& ev);
    void table_picture(const xml::Event& ev);

    std::vector<TableState> tables_;
    std::vector<PictureEntry> table_pictures_;
    std::unordered_set<std::string> table_picture_ids_;
    uint64_t repeated_cell_bytes_ = 0;  // copies of spanned and merged cell text made so far
    std::optional<std::string> table_pending_desc_;
    int32_t table_drawing_depth_ = 0;

    bool para_open_ = false;
    ParaState para_;
    std::vector<ParaState> hosts_;  // paragraphs set aside while a text-box paragraph is read

    bool text_flag_ = false;
    bool text_preserve_ = false;  // the open text element keeps the white space at its ends
    std::string text_buf_;
    size_t ruby_depth_ = 0;

    size_t skip_depth_ = 0;  // >0: inside an element whose content is not read

    // A hyperlink open in a cell of the outermost table: where its text starts in the cell.
    bool cell_link_ = false;
    size_t cell_link_from_ = 0;
    std::string cell_link_id_;

    OutputBudget& budget_;
    uint64_t unrecorded_ = 0;  // text read since the last record was made
    bool over_budget_ = false;
};

}  // namespace brevora::docx::walker
