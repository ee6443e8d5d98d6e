// The walker's paragraphs: their properties, runs, breaks and links as the events open and close
// them, and the records a paragraph becomes when it ends.
#include "formats/docx/walker/state.h"

namespace brevora::docx::walker {

namespace {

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

}  // namespace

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

}  // namespace brevora::docx::walker
