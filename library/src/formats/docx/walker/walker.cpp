#include "formats/docx/walker/walker.h"

#include "formats/docx/walker/alternate.h"
#include "formats/docx/walker/state.h"
#include "text/math/formula.h"

namespace brevora::docx::walker {

bool is_list_style(std::string_view style) {
    return style.size() >= 4 && ascii_lower(style.substr(0, 4)) == "list";
}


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

void Walker::formula(std::string_view linear) {
    if (ruby_depth_ > 0 || !encoding::is_valid_utf8(linear)) return;
    push_piece(linear, true);
    unrecorded_ += linear.size();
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

Result<BlockList> parse_document_xml_blocks_streaming(xml::Source& source, OutputBudget& budget) {
    xml::Reader reader(source, xml::Reader::BUFFER_SIZE);
    // One text run held whole by the reader may take half of what the budget has left; its copy
    // the other half.
    reader.limit_held((budget.limit() - std::min(budget.used(), budget.limit())) / 2);
    xml::Event ev;
    Walker w(budget);
    AlternateContent alts;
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
                // An equation is read whole and written on one line: its scripts and fractions
                // would otherwise run into the letters around them.
                if (!empty && (local == "oMath" || local == "oMathPara")) {
                    text::math::Element formula;
                    if (text::math::read_element(reader, ev, formula)) w.formula(text::math::omml_text(formula));
                    break;
                }
                if (!empty) ++depth;
                // Former formatting recorded by change tracking is not read at all.
                if (!empty && local.ends_with("PrChange")) {
                    --depth;
                    w.skip_start();
                    break;
                }
                const AlternateContent::Step step = alts.start(ev, local, depth, empty);
                if (step == AlternateContent::Step::Skipped && !empty) {
                    --depth;
                    w.skip_start();
                }
                if (step != AlternateContent::Step::Element) break;
                w.start(ev, tag, empty);
                break;
            }
            case xml::EventKind::End: {
                alts.end(depth);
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

}  // namespace brevora::docx::walker
