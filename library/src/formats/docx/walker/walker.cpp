#include "formats/docx/stream_walker.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "formats/docx/harvest.h"
#include "formats/docx/sym_table.h"
#include "formats/docx/table_render.h"
#include "formats/docx/xml_text.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace brevora::docx {

bool is_list_style(std::string_view style) {
    return style.size() >= 4 && ascii_lower(style.substr(0, 4)) == "list";
}

namespace {

// Requires prefixes of an alternate-content choice this walker can read: drawing shapes, groups,
// canvases and the later Word markup it treats like the base one.
bool choice_readable(std::string_view requires_list) {
    static constexpr std::string_view known[] = {"wps", "wpg", "wpc", "wp14", "w14", "w15", "a14"};
    bool any = false;
    size_t i = 0;
    while (i < requires_list.size()) {
        while (i < requires_list.size() && requires_list[i] == ' ') ++i;
        size_t j = i;
        while (j < requires_list.size() && requires_list[j] != ' ') ++j;
        if (j > i) {
            std::string_view p = requires_list.substr(i, j - i);
            if (std::find(std::begin(known), std::end(known), p) == std::end(known)) return false;
            any = true;
        }
        i = j;
    }
    return any;
}

// The element names the walker acts on, told apart by length first so each event costs a
// comparison or two.
enum class Tag : uint8_t { Other, AlternateContent, Choice, Fallback, altChunk, b, blip, br, cNvPr, cr, docPr, drawing, endnoteReference, footnoteReference, gridCol, gridSpan, hyperlink, i, ilvl, lastRenderedPageBreak, noBreakHyphen, numId, numPr, outlineLvl, p, pStyle, ptab, r, rPr, rt, sectPr, sym, t, tab, tbl, tblGrid, tblHeader, tc, tr, trPr, vMerge };

Tag classify(std::string_view n) {
    switch (n.size()) {
        case 1:
            if (n == "b") return Tag::b;
            if (n == "i") return Tag::i;
            if (n == "p") return Tag::p;
            if (n == "r") return Tag::r;
            if (n == "t") return Tag::t;
            return Tag::Other;
        case 2:
            if (n == "br") return Tag::br;
            if (n == "cr") return Tag::cr;
            if (n == "rt") return Tag::rt;
            if (n == "tc") return Tag::tc;
            if (n == "tr") return Tag::tr;
            return Tag::Other;
        case 3:
            if (n == "rPr") return Tag::rPr;
            if (n == "sym") return Tag::sym;
            if (n == "tab") return Tag::tab;
            if (n == "tbl") return Tag::tbl;
            return Tag::Other;
        case 4:
            if (n == "blip") return Tag::blip;
            if (n == "ilvl") return Tag::ilvl;
            if (n == "ptab") return Tag::ptab;
            if (n == "trPr") return Tag::trPr;
            return Tag::Other;
        case 5:
            if (n == "cNvPr") return Tag::cNvPr;
            if (n == "docPr") return Tag::docPr;
            if (n == "numId") return Tag::numId;
            if (n == "numPr") return Tag::numPr;
            return Tag::Other;
        case 6:
            if (n == "Choice") return Tag::Choice;
            if (n == "pStyle") return Tag::pStyle;
            if (n == "sectPr") return Tag::sectPr;
            if (n == "vMerge") return Tag::vMerge;
            return Tag::Other;
        case 7:
            if (n == "drawing") return Tag::drawing;
            if (n == "gridCol") return Tag::gridCol;
            if (n == "tblGrid") return Tag::tblGrid;
            return Tag::Other;
        case 8:
            if (n == "Fallback") return Tag::Fallback;
            if (n == "altChunk") return Tag::altChunk;
            if (n == "gridSpan") return Tag::gridSpan;
            return Tag::Other;
        case 9:
            if (n == "hyperlink") return Tag::hyperlink;
            if (n == "tblHeader") return Tag::tblHeader;
            return Tag::Other;
        case 10:
            if (n == "outlineLvl") return Tag::outlineLvl;
            return Tag::Other;
        case 13:
            if (n == "noBreakHyphen") return Tag::noBreakHyphen;
            return Tag::Other;
        case 16:
            if (n == "AlternateContent") return Tag::AlternateContent;
            if (n == "endnoteReference") return Tag::endnoteReference;
            return Tag::Other;
        case 17:
            if (n == "footnoteReference") return Tag::footnoteReference;
            return Tag::Other;
        case 21:
            if (n == "lastRenderedPageBreak") return Tag::lastRenderedPageBreak;
            return Tag::Other;
        default: return Tag::Other;
    }
}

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

struct AltFrame {
    size_t depth;  // walker depth of the AlternateContent element
    bool chosen = false;
};

class Walker {
public:
    explicit Walker(OutputBudget& budget) : budget_(budget) {}

    BlockList out;
    bool over_budget() const { return over_budget_; }

    void start(const xml::Event& ev, Tag tag, bool empty);
    void end(Tag tag);
    void text(std::string_view bytes, bool lossy);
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

// Every record costs its text and a record's share of the call's budget as it is made: a main
// part of tiny paragraphs just under the decompression limit would otherwise hold gigabytes of
// records before any later stage counted them.
void Walker::emit(DocxBlock b) {
    unrecorded_ = 0;
    if (!budget_.take_records(1, b.text.size())) over_budget_ = true;
    out.push_back(std::move(b));
}

void Walker::push_piece(std::string_view piece, bool preserve) {
    if (table_open()) {
        TableState& t = tables_.back();
        if (t.in_cell) push_text(t.cell, piece, preserve);
        return;
    }
    if (!para_open_) return;
    push_text(para_.run ? para_.run_text : para_.segment, piece, preserve);
    if (para_.link) push_text(para_.link_text, piece, preserve);
}

// A break that does not split the text still parts the words on either side of it.
void Walker::separate() {
    if (table_open()) {
        TableState& t = tables_.back();
        if (t.in_cell) push_separator(t.cell);
        return;
    }
    if (!para_open_) return;
    // In a run that holds no text yet the space goes before it, into the segment.
    push_separator(para_.run && !para_.run_text.empty() ? para_.run_text : para_.segment);
    if (para_.link) push_separator(para_.link_text);
}

void Walker::cell_link_start(const xml::Event& ev) {
    TableState& t = tables_.back();
    cell_link_ = tables_.size() == 1 && t.in_cell;
    if (!cell_link_) return;
    cell_link_from_ = t.cell.size();
    std::optional<std::string_view> id = first_attr(ev, "id");
    cell_link_id_ = id ? attr_text(*id) : std::string();
}

void Walker::cell_link_end() {
    TableState& t = tables_.back();
    if (!cell_link_ || tables_.size() != 1 || !t.in_cell || cell_link_from_ > t.cell.size()) {
        cell_link_ = false;
        return;
    }
    cell_link_ = false;
    std::string_view all = t.cell;
    std::string_view text = all.substr(cell_link_from_);
    std::string_view kept = unicode::trim(text);
    if (kept.empty() || cell_link_id_.empty()) return;
    const size_t start = static_cast<size_t>(kept.data() - all.data());
    t.cell_links.push_back({start, start + kept.size(), std::move(cell_link_id_)});
    cell_link_id_.clear();
}

void Walker::push_tab() {
    if (table_open()) {
        TableState& t = tables_.back();
        if (t.in_cell) t.cell.push_back('\t');
        return;
    }
    if (!para_open_) return;
    (para_.run ? para_.run_text : para_.segment).push_back('\t');
}

void Walker::text(std::string_view bytes, bool lossy) {
    if (!text_flag_) return;
    const size_t before = text_buf_.size();
    if (encoding::is_valid_utf8(bytes)) text_buf_.append(bytes);
    else if (lossy) text_buf_.append(encoding::decode_utf8_lossy(bytes));
    // Text counts as it grows, not only once its paragraph or table is a record: one paragraph of
    // a million pieces could otherwise hold far more than the budget before it ends.
    unrecorded_ += text_buf_.size() - before;
    if (budget_.used() + unrecorded_ > budget_.limit()) over_budget_ = true;
}

void Walker::symbol(const xml::Event& ev) {
    std::optional<std::string_view> font, code_text;
    for (const xml::Attribute& a : ev.attributes()) {
        if (!a.ok()) continue;
        if (qname_eq(a.name, "font")) font = a.value;
        else if (qname_eq(a.name, "char")) code_text = a.value;
    }
    if (!font || !code_text) return;
    std::string_view hex = unicode::trim(*code_text);
    if (!hex.empty() && hex.front() == '+') hex.remove_prefix(1);
    if (hex.empty() || hex.size() > 8) return;
    uint32_t code = 0;
    for (char c : hex) {
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
        else return;
        code = code * 16 + d;
    }
    if (!(code < 0x100 || (code >= 0xF000 && code <= 0xF0FF))) return;
    std::optional<char32_t> ch = sym_lookup(attr_text(*font), code);
    if (!ch) return;
    std::string utf8;
    unicode::append_utf8(utf8, *ch);
    push_piece(utf8, true);
}

void Walker::paragraph_picture_description(const xml::Event& ev) {
    std::optional<std::string> d = harvest_image_alt(ev);
    if (!d) return;
    if (!para_.first_image_alt) para_.first_image_alt = *d;
    if (!para_.pending_desc) para_.pending_desc = std::move(d);
}

void Walker::paragraph_picture(const xml::Event& ev) {
    std::optional<std::string> id = harvest_blip_embed(ev);
    if (!id) return;
    para_.drawing_has_picture = true;
    if (!para_.first_image_rel_id) para_.first_image_rel_id = *id;
    if (!para_.picture_ids.insert(*id).second) return;
    para_.pictures.emplace_back(std::move(*id), std::move(para_.pending_desc));
    para_.pending_desc.reset();
}

void Walker::table_picture_description(const xml::Event& ev) {
    std::optional<std::string> d = harvest_image_alt(ev);
    if (d && !table_pending_desc_) table_pending_desc_ = std::move(d);
}

void Walker::table_picture(const xml::Event& ev) {
    std::optional<std::string> id = harvest_blip_embed(ev);
    if (!id) return;
    if (!table_picture_ids_.insert(*id).second) return;
    table_pictures_.emplace_back(std::move(*id), std::move(table_pending_desc_));
    table_pending_desc_.reset();
}

// Bold and italic: no "val" is on; "0", "false" and "off" are off; anything else is on.
bool toggle_value(const xml::Event& ev) {
    std::optional<std::string_view> v = first_attr(ev, "val");
    if (!v) return true;
    std::string_view t = unicode::trim(*v);
    if (t.size() == 1) return t != "0";
    return t != "false" && t != "off";
}

template <typename T>
void parse_into(const xml::Event& ev, uint64_t max, T& field) {
    std::optional<std::string_view> v = first_attr(ev, "val");
    uint64_t n = 0;
    if (v && parse_unsigned(*v, max, n)) field = static_cast<typename std::remove_reference_t<T>>(n);
}

bool Walker::start_table_element(Tag tag, const xml::Event& ev, bool empty) {
    if (tag == Tag::tbl) {
        if (!empty) tables_.emplace_back();
        return true;
    }
    if (!table_open()) return false;
    TableState& t = tables_.back();
    if (tag == Tag::tblGrid) {
        if (!empty) t.in_grid = true;
    } else if (tag == Tag::gridCol) {
        if (t.in_grid) ++t.grid_columns;
    } else if (tag == Tag::tr) {
        if (!empty) {
            t.row.clear();
            t.in_row_props = t.row_is_header = false;
        }
    } else if (tag == Tag::trPr) {
        if (!empty) t.in_row_props = true;
    } else if (tag == Tag::tblHeader) {
        if (t.in_row_props) t.row_is_header = true;
    } else if (tag == Tag::tc) {
        if (!empty) {
            t.in_cell = true;
            t.cell.clear();
            t.grid_span = 1;
            t.v_merge_continue = false;
        }
    } else if (tag == Tag::gridSpan) {
        if (!t.in_cell) return true;
        std::optional<std::string_view> v = first_attr(ev, "val");
        uint64_t n = 0;
        if (v && parse_unsigned(*v, UINT64_MAX, n) && n > 1)
            t.grid_span = static_cast<unsigned long>(std::min<uint64_t>(n, limits::DOCX_TABLE_MAX_COLUMNS));
    } else if (tag == Tag::vMerge) {
        if (!t.in_cell) return true;
        std::optional<std::string_view> v = first_attr(ev, "val");
        t.v_merge_continue = !v || unicode::trim(*v) != "restart";
    } else {
        return false;
    }
    return true;
}

// A drawing opens: in a table its pictures are the table's; in a paragraph the outermost one
// remembers the drawing flag before it, so a drawing that holds only a text box can give it back.
void Walker::drawing_start(bool empty) {
    if (empty) {
        if (!table_open() && para_open_) para_.drawing = true;
        return;
    }
    if (table_open()) {
        if (table_drawing_depth_ < INT32_MAX) ++table_drawing_depth_;
    } else if (para_open_) {
        if (para_.drawing_depth == 0) {
            para_.drawing_flag_before = para_.drawing;
            para_.drawing_has_text_box = para_.drawing_has_picture = false;
        }
        if (para_.drawing_depth < UINT32_MAX) ++para_.drawing_depth;
        para_.drawing = true;
    }
}

void Walker::picture_description(const xml::Event& ev, bool empty) {
    const bool table_side = table_drawing_depth_ >= 1;
    const bool para_side = para_open_ && para_.drawing_depth >= 1;
    if (empty && para_side) paragraph_picture_description(ev);
    else if (table_side) table_picture_description(ev);
    else if (para_side) paragraph_picture_description(ev);
}

void Walker::picture(const xml::Event& ev) {
    if (table_drawing_depth_ >= 1) table_picture(ev);
    else if (para_open_ && para_.drawing_depth >= 1) paragraph_picture(ev);
}

void Walker::paragraph_start(bool empty) {
    if (empty || table_open()) return;
    if (para_open_) {
        // A text-box paragraph inside this one: read on its own, the host set aside.
        if (para_.drawing_depth > 0) para_.drawing_has_text_box = true;
        hosts_.push_back(std::move(para_));
    }
    para_ = ParaState();
    para_open_ = true;
}

void Walker::text_start(const xml::Event& ev, bool empty) {
    if (empty) return;
    text_buf_.clear();
    text_flag_ = true;
    std::optional<std::string_view> space = first_attr(ev, "space");
    text_preserve_ = space && unicode::trim(*space) == "preserve";
}

// An imported part between paragraphs becomes a record of its own.
void Walker::alt_chunk(const xml::Event& ev) {
    if (table_open() || para_open_) return;
    std::optional<std::string_view> id = first_attr(ev, "id");
    if (!id || id->empty()) return;
    DocxBlock b;
    b.alt_chunk_rel_id = encoding::is_valid_utf8(*id) ? std::string(*id) : encoding::decode_utf8_lossy(*id);
    emit(std::move(b));
}

void Walker::tab_start(const xml::Event& ev, bool empty) {
    if (!empty || ruby_depth_ > 0 || (para_open_ && para_.run_props)) return;
    if (first_attr(ev, "pos") || first_attr(ev, "val")) return;  // a tab stop
    push_tab();
}

// A line break in a paragraph ends its segment; a page break only parts the words around it.
void Walker::paragraph_break(const xml::Event& ev) {
    ParaState& p = para_;
    std::optional<std::string_view> type = first_attr(ev, "type");
    if (type && ascii_lower(unicode::trim(*type)) == "page") {
        p.page_break = true;
        separate();
        return;
    }
    if (p.code) {
        code_line_break();
        return;
    }
    p.end_segment();
    p.marked = {};
    // The run's text before the break joins the new segment with the text after it.
    if (p.run) push_separator(p.run_text);
    if (p.link) push_separator(p.link_text);
}

// A line of code ends where it breaks, the run's text before the break with it, and the next one
// starts in the same segment; a blank line is a line too.
void Walker::code_line_break() {
    ParaState& p = para_;
    if (p.run && !p.run_text.empty()) {
        const bool bold = p.bold, italic = p.italic, run_props = p.run_props;
        run_end();
        p.run = true;
        p.bold = bold;
        p.italic = italic;
        p.run_props = run_props;
    }
    while (!p.segment.empty() && (p.segment.back() == ' ' || p.segment.back() == '\t' || p.segment.back() == '\r'))
        p.segment.pop_back();
    p.segment.push_back('\n');
    p.marked = {};
}

// The elements that only mean something inside an open paragraph outside tables: its properties,
// runs, links, breaks and note references.
void Walker::paragraph_element(const xml::Event& ev, Tag tag, bool empty) {
    ParaState& p = para_;
    switch (tag) {
        case Tag::numPr: p.numbering = true; break;
        case Tag::br: paragraph_break(ev); break;
        case Tag::sectPr: p.section_break = true; break;
        case Tag::lastRenderedPageBreak: p.rendered_break = true; break;
        case Tag::footnoteReference:
        case Tag::endnoteReference: {
            std::optional<std::string> id = harvest_note_id(ev);
            if (id) (tag == Tag::footnoteReference ? p.footnotes : p.endnotes).push_back(std::move(*id));
            break;
        }
        case Tag::pStyle: {
            std::optional<std::string_view> v = first_attr(ev, "val");
            if (v) p.style = encoding::is_valid_utf8(*v) ? std::string(*v) : encoding::decode_utf8_lossy(*v);
            p.code = is_code_style(p.style);
            break;
        }
        case Tag::ilvl: parse_into(ev, UINT8_MAX, p.list_level); break;
        case Tag::numId: {
            std::optional<std::string_view> v = first_attr(ev, "val");
            uint64_t x = 0;
            if (v && parse_unsigned(*v, UINT32_MAX, x)) p.num_id = static_cast<uint32_t>(x);
            break;
        }
        case Tag::outlineLvl: {
            std::optional<std::string_view> v = first_attr(ev, "val");
            uint64_t x = 0;
            if (v && parse_unsigned(*v, UINT32_MAX, x)) p.outline_level = static_cast<uint32_t>(x);
            break;
        }
        case Tag::hyperlink: {
            if (empty) break;
            p.link_text.clear();
            std::optional<std::string_view> id = first_attr(ev, "id");
            if (id) p.link_id = attr_text(*id);
            p.link = true;
            break;
        }
        case Tag::r:
            if (empty) break;
            p.run_text.clear();
            p.bold = p.italic = false;
            p.run = true;
            break;
        case Tag::rPr:
            if (!empty && p.run) p.run_props = true;
            break;
        case Tag::b:
        case Tag::i:
            if (empty && p.run_props) (tag == Tag::b ? p.bold : p.italic) = toggle_value(ev);
            break;
        default: break;
    }
}

void Walker::start(const xml::Event& ev, Tag tag, bool empty) {
    switch (tag) {
        case Tag::tbl:
        case Tag::tblGrid:
        case Tag::gridCol:
        case Tag::tr:
        case Tag::trPr:
        case Tag::tblHeader:
        case Tag::tc:
        case Tag::gridSpan:
        case Tag::vMerge: start_table_element(tag, ev, empty); return;
        case Tag::drawing: drawing_start(empty); return;
        case Tag::docPr:
        case Tag::cNvPr: picture_description(ev, empty); return;
        case Tag::blip: picture(ev); return;
        case Tag::p: paragraph_start(empty); return;
        case Tag::rt:
            if (!empty) ++ruby_depth_;
            return;
        case Tag::t: text_start(ev, empty); return;
        case Tag::altChunk: alt_chunk(ev); return;
        case Tag::tab: tab_start(ev, empty); return;
        case Tag::ptab:
            if (empty && ruby_depth_ == 0) push_tab();
            return;
        case Tag::noBreakHyphen:
            if (ruby_depth_ == 0) push_piece("-", true);
            return;
        case Tag::cr: separate(); return;
        case Tag::sym:
            if (empty && ruby_depth_ == 0) symbol(ev);
            return;
        // In a table a line break only parts words and a link marks a span of the cell; outside
        // one they belong to the paragraph.
        case Tag::br:
            if (table_open()) {
                separate();
                return;
            }
            break;
        case Tag::hyperlink:
            if (table_open()) {
                if (!empty) cell_link_start(ev);
                return;
            }
            break;
        default: break;
    }
    if (para_open_) paragraph_element(ev, tag, empty);
}

void Walker::run_end() {
    ParaState& p = para_;
    const std::string_view mark = p.bold && p.italic ? "***" : p.bold ? "**" : p.italic ? "*" : "";
    if (mark.empty() || unicode::is_blank(p.run_text)) {
        p.segment.append(p.run_text);
    } else {
        // The markers hug the text: spaces at the run's ends stay outside them.
        auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
        std::string_view t = p.run_text;
        size_t lead = 0, trail = 0;
        while (lead < t.size() && space(t[lead])) ++lead;
        while (trail < t.size() - lead && space(t[t.size() - 1 - trail])) ++trail;
        p.segment.append(t.substr(0, lead));
        if (lead == 0 && p.marked == mark && p.marked_end == p.segment.size()) {
            p.segment.resize(p.segment.size() - mark.size());  // one span with the run it touches
            if (!p.marks.empty()) p.marks.pop_back();
        } else {
            p.marks.push_back({p.segment.size(), mark.size()});
            p.segment.append(mark);
        }
        p.segment.append(t.substr(lead, t.size() - lead - trail));
        p.marks.push_back({p.segment.size(), mark.size()});
        p.segment.append(mark);
        p.marked = mark;
        p.marked_end = p.segment.size();
        p.segment.append(t.substr(t.size() - trail));
    }
    p.run_text.clear();
    p.bold = p.italic = p.run_props = p.run = false;
}

void Walker::paragraph_end() {
    ParaState& p = para_;
    DocxBlock b;
    b.style = p.style;
    b.is_list = p.numbering || (p.style && is_list_style(*p.style));
    b.list_level = p.list_level;
    b.outline_level = p.outline_level;
    b.num_id = p.num_id;
    if (p.code) {
        // One record: its lines are in the segment, parted by line feeds.
        p.segment = std::string(trim_code(p.segment));
        p.marks.clear();
    } else if (!p.segments.empty()) {
        p.end_segment();
    } else {
        // Kept spaces at the paragraph's ends say nothing (tabs stay).
        auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
        size_t end = p.segment.size();
        while (end > 0 && space(p.segment[end - 1])) --end;
        size_t start = 0;
        while (start < end && space(p.segment[start])) ++start;
        p.segment.resize(end);
        p.segment.erase(0, start);
        for (EmphasisMark& m : p.marks) m.at -= start;  // markers hug text: none lies in a cut space
    }
    b.images = std::move(p.pictures);
    b.footnote_ids = std::move(p.footnotes);
    b.endnote_ids = std::move(p.endnotes);
    b.hyperlinks = std::move(p.links);
    b.first_image_alt = std::move(p.first_image_alt);
    b.first_image_rel_id = std::move(p.first_image_rel_id);
    b.has_drawing = p.drawing;
    b.page_break = p.page_break;
    b.section_break = p.section_break;
    b.rendered_page_break = p.rendered_break;
    if (p.segments.empty()) {
        b.text = std::move(p.segment);
        b.emphasis = std::move(p.marks);
        emit(std::move(b));
    } else {
        for (size_t i = 0; i < p.segments.size(); ++i) {
            DocxBlock piece;
            if (i == 0) piece = std::move(b);
            else {
                piece.style = out.back().style;
                piece.is_list = out.back().is_list;
                piece.list_level = out.back().list_level;
                piece.outline_level = out.back().outline_level;
                piece.num_id = out.back().num_id;
            }
            piece.text = std::move(p.segments[i]);
            piece.emphasis = std::move(p.segment_marks[i]);
            emit(std::move(piece));
        }
    }
    if (!hosts_.empty()) {
        para_ = std::move(hosts_.back());
        hosts_.pop_back();
    } else {
        para_ = ParaState();
        para_open_ = false;
    }
}

void Walker::cell_end() {
    TableState& t = tables_.back();
    std::string_view kept = unicode::trim(t.cell);
    const size_t cut = static_cast<size_t>(kept.data() - t.cell.data());
    std::string value(kept);
    t.cell.clear();
    const size_t column = t.row.size();
    // The cell's links, placed in the finished rows; a merged continuation shows the text above.
    if (!t.v_merge_continue && column < limits::DOCX_TABLE_MAX_COLUMNS) {
        for (CellLink& l : t.cell_links) {
            if (l.start < cut || l.end - cut > value.size()) continue;
            t.links.push_back({t.rows.size(), column, l.start - cut, l.end - cut, std::move(l.rel_id)});
        }
    }
    t.cell_links.clear();
    cell_link_ = false;
    size_t span = std::max<unsigned long>(t.grid_span, 1);
    // Hostile spans: never past the column cap, nor past the grid when the table declares one.
    if (column < limits::DOCX_TABLE_MAX_COLUMNS) {
        span = std::min(span, limits::DOCX_TABLE_MAX_COLUMNS - column);
        if (t.grid_columns > 0) span = column < t.grid_columns ? std::min(span, t.grid_columns - column) : 1;
        std::string shown;
        if (t.v_merge_continue) {
            if (column < t.above.size()) shown = t.above[column];
        } else {
            shown = value;
        }
        for (size_t k = 0; k < span; ++k) {
            if (!t.v_merge_continue) {
                if (t.above.size() < column + k + 1) t.above.resize(column + k + 1);
                t.above[column + k] = value;
            }
            // Every shown text but a cell's own first one is a copy; copies are bounded.
            const bool copy = k > 0 || t.v_merge_continue;
            if (copy && repeated_cell_bytes_ + shown.size() > limits::DOCX_MAX_REPEATED_CELL_BYTES) {
                t.row.emplace_back();
                continue;
            }
            if (copy) repeated_cell_bytes_ += shown.size();
            t.row.push_back(shown);
        }
    }
    t.in_cell = false;
    t.grid_span = 1;
    t.v_merge_continue = false;
}

void Walker::row_end() {
    TableState& t = tables_.back();
    if (!t.row.empty()) {
        t.header_rows.push_back(t.row_is_header);
        t.rows.push_back(std::move(t.row));
        t.row.clear();
    }
    t.in_row_props = t.row_is_header = false;
}

void Walker::table_end() {
    TableState done = std::move(tables_.back());
    tables_.pop_back();
    if (tables_.empty()) {
        std::vector<TableLinkSpan> links;
        std::string text = render_table_markdown(done, &links);
        if (text.empty() && table_pictures_.empty()) return;
        DocxBlock b;
        b.text = std::move(text);
        b.table_links = std::move(links);
        b.images = std::move(table_pictures_);
        table_pictures_.clear();
        table_picture_ids_.clear();
        b.is_table = true;
        b.has_drawing = !b.images.empty();
        emit(std::move(b));
        return;
    }
    std::string line = render_table_inline(done);
    if (line.empty()) return;
    std::string& cell = tables_.back().cell;
    if (!cell.empty() && cell.back() != ' ') cell.push_back(' ');
    cell.append(line);
    // The table ends like a paragraph: what follows it in the cell is a word of its own.
    push_separator(cell);
}

// A drawing closes: the paragraph's outermost one gives back the drawing flag if it held only a
// text box; the table's forgets a description that no picture took.
void Walker::drawing_end() {
    if (para_.drawing_depth > 0) {
        --para_.drawing_depth;
        if (para_.drawing_depth == 0 && para_.drawing_has_text_box && !para_.drawing_has_picture)
            para_.drawing = para_.drawing_flag_before;
    }
    if (table_drawing_depth_ > 0) {
        table_pending_desc_.reset();
        --table_drawing_depth_;
    }
}

void Walker::hyperlink_end() {
    if (table_open()) {
        cell_link_end();
        return;
    }
    if (!para_open_) return;
    std::string_view text = unicode::trim(para_.link_text);
    if (!text.empty() && !para_.link_id.empty()) para_.links.emplace_back(std::string(text), para_.link_id);
    para_.link_text.clear();
    para_.link_id.clear();
    para_.link = false;
}

void Walker::end(Tag tag) {
    switch (tag) {
        case Tag::rt:
            if (ruby_depth_ > 0) --ruby_depth_;
            break;
        case Tag::t: {
            std::string piece = std::move(text_buf_);
            text_buf_.clear();
            if (ruby_depth_ == 0) push_piece(piece, text_preserve_);
            text_flag_ = false;
            break;
        }
        case Tag::drawing: drawing_end(); break;
        case Tag::hyperlink: hyperlink_end(); break;
        case Tag::rPr: para_.run_props = false; break;
        case Tag::r:
            if (para_open_) run_end();
            break;
        case Tag::tblGrid:
            if (table_open()) tables_.back().in_grid = false;
            break;
        case Tag::trPr:
            if (table_open()) tables_.back().in_row_props = false;
            break;
        case Tag::tc:
            if (table_open()) cell_end();
            break;
        case Tag::tr:
            if (table_open()) row_end();
            break;
        case Tag::tbl:
            if (table_open()) table_end();
            break;
        case Tag::p:
            if (table_open()) {
                // A paragraph in a cell ends with a space before the next one's text.
                TableState& t = tables_.back();
                if (t.in_cell && !t.cell.empty() && t.cell.back() != ' ') t.cell.push_back(' ');
            } else if (para_open_) {
                paragraph_end();
            }
            break;
        default: break;
    }
}

}  // namespace

Result<BlockList> parse_document_xml_blocks_streaming(xml::Source& source, OutputBudget& budget) {
    xml::Reader reader(source, xml::Reader::BUFFER_SIZE);
    // One text run held whole by the reader may take half of what the budget has left; its copy
    // the other half.
    reader.limit_held((budget.limit() - std::min(budget.used(), budget.limit())) / 2);
    xml::Event ev;
    Walker w(budget);
    std::vector<AltFrame> alts;
    size_t depth = 0;
    for (;;) {
        if (!reader.next(ev)) {
            if (reader.held_too_much()) return budget.error();
            return ChunkError{"Failed to parse word/document.xml stream: " + reader.error()->describe()};
        }
        if (ev.kind == xml::EventKind::Eof) break;
        if (w.over_budget()) return budget.error();
        if (w.skipping()) {
            if (ev.kind == xml::EventKind::Start) w.skip_start();
            else if (ev.kind == xml::EventKind::End) w.skip_end();
            continue;
        }
        switch (ev.kind) {
            case xml::EventKind::Start:
            case xml::EventKind::Empty: {
                const bool empty = ev.kind == xml::EventKind::Empty;
                const std::string_view local = xml::local_name(ev.name);
                const Tag tag = classify(local);
                if (!empty) ++depth;
                // Former formatting recorded by change tracking is not read at all.
                if (!empty && local.ends_with("PrChange")) {
                    --depth;
                    w.skip_start();
                    break;
                }
                // Of an alternate-content group one branch is read: the first readable Choice,
                // else the Fallback.
                if (tag == Tag::AlternateContent && !empty) {
                    alts.push_back({depth});
                    break;
                }
                const size_t own_depth = empty ? depth + 1 : depth;
                if ((tag == Tag::Choice || tag == Tag::Fallback) && !alts.empty() && alts.back().depth + 1 == own_depth) {
                    AltFrame& f = alts.back();
                    bool take = !f.chosen;
                    if (take && tag == Tag::Choice) {
                        std::optional<std::string_view> req = first_attr(ev, "Requires");
                        take = req && choice_readable(*req);
                    }
                    if (take) f.chosen = true;
                    if (!take && !empty) {
                        --depth;
                        w.skip_start();
                    }
                    break;
                }
                w.start(ev, tag, empty);
                break;
            }
            case xml::EventKind::End: {
                if (!alts.empty() && alts.back().depth == depth) alts.pop_back();
                if (depth > 0) --depth;
                w.end(classify(xml::local_name(ev.name)));
                break;
            }
            case xml::EventKind::Reference: {
                std::string resolved =
                    encoding::is_valid_utf8(ev.name) ? encoding::resolve_entity(ev.name) : std::string();
                w.text(resolved, false);
                break;
            }
            case xml::EventKind::Text: w.text(ev.content, false); break;
            case xml::EventKind::CData: w.text(ev.content, true); break;
            default: break;
        }
    }
    if (w.over_budget()) return budget.error();
    return std::move(w.out);
}

Result<BlockList> parse_document_xml_blocks_streaming(xml::Source& source) {
    OutputBudget budget(0);
    return parse_document_xml_blocks_streaming(source, budget);
}

}  // namespace brevora::docx
