// The content walk: one pull pass over content.xml, routing text to the paragraph, table cell,
// note body or speaker-notes buffer that is open, and appending finished blocks in order.
#include "formats/odf/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "base/core_limits.h"
#include "base/ascii.h"
#include "codecs/encoding/entities.h"
#include "codecs/unicode.h"
#include "text/markdown_escape.h"

namespace brevora::odf::text {

// "./Object 1/" becomes "Object 1". `Walker::object` looks formulas up by this form, so the keys
// of that map must have it too.
std::string object_name(std::string_view href) {
    while (href.starts_with("./")) href.remove_prefix(2);
    while (href.ends_with("/")) href.remove_suffix(1);
    return std::string(href);
}

// Only the local part of `name` reaches the lookup; the prefix callers write does not take part.
// An attribute that is present but empty gives an empty string, not nothing.
std::optional<std::string> attr(const xml::Event& element, std::string_view name) {
    auto raw = xml::attribute_value(element.attributes(), xml::local_name(name));
    if (!raw) return std::nullopt;
    return encoding::decode_attr_value(*raw);
}


namespace {

// Equal to the length of "covered-table-cell", the longest name the walk handles. A longer name
// added to the walker needs a higher limit, or its events are dropped before they arrive.
constexpr size_t LOCAL_NAME_MAX = 18;  // longer local names are nothing the walk acts on

// Where text goes; the first that applies wins.
enum class Sink : uint8_t { Paragraph, NoteBody, Cell, SlideNotes };

// A search that only moves forward: the last match is kept while it lies at or after the asked
// position, so a scan whose start positions only grow reads every byte once per pattern.
class Cursor {
public:
    explicit Cursor(std::string_view pattern) : pattern_(pattern) {}
    // The caller must pass the same text each time and positions that do not go back; otherwise a
    // match between an earlier position and the kept one would be missed.
    size_t next(std::string_view text, size_t from) {
        if (exhausted_) return std::string_view::npos;
        if (known_ && found_ >= from) return found_;
        found_ = text.find(pattern_, from);
        known_ = true;
        // Without this, a pattern missing from the rest of the text would be searched for to the
        // end again on each call.
        if (found_ == std::string_view::npos) exhausted_ = true;
        return found_;
    }

private:
    std::string_view pattern_;
    size_t found_ = 0;
    bool known_ = false;
    bool exhausted_ = false;
};

// List style name -> numbered, from a substring scan of the raw text (no XML parsing), so that
// styles defined anywhere in content.xml count.
std::unordered_map<std::string, bool> scan_list_styles(std::string_view content) {
    std::unordered_map<std::string, bool> styles;
    constexpr std::string_view NAME_ATTR = "style:name=\"";
    constexpr std::string_view CLOSE = "</text:list-style>";
    constexpr std::string_view NUMBER = "<text:list-level-style-number";
    // One cursor per pattern keeps the scan linear in the content, however many styles there are.
    Cursor open("<text:list-style"), name_attr(NAME_ATTR), quote("\""), close(CLOSE), number(NUMBER);
    size_t from = 0;
    for (;;) {
        const size_t s = open.next(content, from);
        if (s == std::string_view::npos) break;
        const size_t n = name_attr.next(content, s);
        if (n == std::string_view::npos) break;
        const size_t name_start = n + NAME_ATTR.size();
        const size_t name_end = quote.next(content, name_start);
        if (name_end == std::string_view::npos) break;
        const size_t c = close.next(content, s);
        // A style that is not closed reaches to the end of the content, and the scan stops after
        // it.
        const size_t e = c == std::string_view::npos ? content.size() : c;
        const size_t hit = number.next(content, s);
        // One numbered level inside the style is enough to make the whole style numbered. A hit
        // beyond the closing tag belongs to a later style and does not count.
        const bool numbered = hit != std::string_view::npos && hit + NUMBER.size() <= e;
        styles[std::string(content.substr(name_start, name_end - name_start))] = numbered;
        if (c == std::string_view::npos) break;
        from = c + 1;
    }
    return styles;
}

// "text:outline-level": an unsigned 8-bit decimal with one optional "+"; anything else is 1.
uint8_t outline_level(const xml::Event& ev) {
    std::optional<std::string> value = attr(ev, "text:outline-level");
    if (!value) return 1;
    return static_cast<uint8_t>(ascii_parse_unsigned(*value, 255).value_or(1));
}

// What a nested paragraph sets aside of its host and gives back at its end.
struct HostParagraph {
    std::string paragraph;
    bool in_heading = false;
    uint8_t heading_level = 1;
    std::optional<std::string> link_href;
    // An offset into the buffer named by `link_sink`, so it has a meaning only together with that
    // field and the table depth.
    uint64_t link_start = 0;
    Sink link_sink = Sink::Paragraph;
    size_t link_table = 0;
};

// Turns the element events into Markdown blocks. Text first gathers in `pending_`, moves to the
// buffer of the current sink when an element may change the routing, and becomes a block when its
// paragraph, table or notes end. Stacks hold the open lists, tables and interrupted paragraphs.
// Once a limit is passed a flag stays set, and the caller must stop feeding events. `finish` is
// called once, after the last event.
class Walker {
public:
    // The maps and the budget are held by reference and must outlive the walker.
    Walker(bool is_presentation, const std::map<std::string, std::string>& picture_names,
           const std::map<std::string, std::string>& formulas, uint64_t cap,
           OutputBudget& output)
        : is_presentation_(is_presentation),
          picture_names_(picture_names),
          formulas_(formulas),
          cap_(cap),
          output_(output) {}

    void set_numbered_styles(std::unordered_map<std::string, bool> styles) { numbered_styles_ = std::move(styles); }

    bool over() const { return over_; }
    bool over_budget() const { return over_budget_; }
    uint64_t slide_count() const { return slide_count_; }

    void start(const xml::Event& ev, std::string_view name);
    void end(std::string_view name);
    void empty(const xml::Event& ev, std::string_view name);
    void push_text(std::string_view text);
    std::string finish();

private:
    // The order matters when contexts overlap: a table inside a footnote sends its text to the
    // note body, not to the cell. A table between two of its cells is no target, so text there
    // falls through to the speaker notes or the paragraph.
    Sink sink() const {
        if (in_note_body_) return Sink::NoteBody;
        if (!tables_.empty() && tables_.back().in_cell) return Sink::Cell;
        if (in_notes_) return Sink::SlideNotes;
        return Sink::Paragraph;
    }
    // Sink::Cell needs an open table, which `sink` has made sure of. The reference does not
    // survive a push to or pop from `tables_`.
    std::string& buffer(Sink s) {
        switch (s) {
            case Sink::NoteBody: return note_body_;
            case Sink::Cell: return tables_.back().cell;
            case Sink::SlideNotes: return slide_notes_;
            case Sink::Paragraph: break;
        }
        return paragraph_;
    }

    // Bytes held in blocks and buffers, kept against the cap.
    void charge(uint64_t n) {
        used_ += n;
        if (used_ > cap_) over_ = true;
    }
    // Clamped, so that releasing more than is held gives zero instead of wrapping around to a huge
    // count.
    void release(uint64_t n) { used_ -= std::min(n, used_); }
    // Compares by subtraction so that a huge `n` cannot overflow a sum. With a cap of 100 and 90
    // used, 15 fails because 90 is more than 85.
    bool fits(uint64_t n) const { return n <= cap_ && used_ <= cap_ - n; }

    void append_block(std::string block) {
        charge(block.size());
        // Each block is also a record of the chunked document (its text is the cap's): the cap
        // on bytes alone would let millions of one-letter paragraphs cost many times their text.
        if (!output_.take_records(1, 0)) over_budget_ = true;
        blocks_.push_back(std::move(block));
    }

    void flush_pending();

    void paragraph_start(bool heading, const xml::Event& ev);
    void paragraph_end();
    void link_start(const xml::Event& ev);
    void link_end();
    void list_start(const xml::Event& ev);
    void list_end();
    void image(const xml::Event& ev);
    void object(const xml::Event& ev);
    void page_start();
    void flush_slide_notes();
    void cell_start(const xml::Event& ev);
    void cell_end();
    void empty_cell(const xml::Event& ev);
    void push_cell(TableState& t, const std::string& text, uint64_t repeat);
    void row_end();
    void flush_table();

    const bool is_presentation_;
    const std::map<std::string, std::string>& picture_names_;
    const std::map<std::string, std::string>& formulas_;
    bool frame_formula_ = false;  // the open frame showed a formula: its picture of it is not read
    std::unordered_map<std::string, bool> numbered_styles_;

    std::vector<std::string> blocks_;
    // Text not yet in its buffer: what runs between two elements that may change where it goes or
    // how it reads is escaped as one piece.
    std::string pending_;
    std::string paragraph_;
    // Whether each open list is numbered, innermost last. Grows and shrinks together with
    // `item_marked_`.
    std::vector<bool> list_kinds_;
    std::vector<bool> item_marked_;  // per open list: its current item has written its marker
    // Open tables, innermost last. `table_bytes_` must have an entry for each of them.
    std::vector<TableState> tables_;
    std::vector<uint64_t> table_bytes_;  // charged bytes of each open table's rows
    std::vector<std::string> note_texts_;
    std::string note_body_;
    std::string slide_notes_;
    std::optional<std::string> frame_name_;
    std::optional<std::string> link_href_;
    uint64_t link_start_ = 0;
    Sink link_sink_ = Sink::Paragraph;
    size_t link_table_ = 0;
    uint64_t list_depth_ = 0;
    uint64_t slide_count_ = 0;
    bool in_heading_ = false;
    uint8_t heading_level_ = 1;
    bool in_list_item_ = false;
    bool in_note_body_ = false;
    bool in_notes_ = false;
    // Paragraphs and headings open now. With balanced events `hosts_` holds one fewer while at
    // least one is open, since the innermost keeps its state in the walker's own fields.
    uint64_t open_paragraphs_ = 0;
    std::vector<HostParagraph> hosts_;

    const uint64_t cap_;
    uint64_t used_ = 0;
    bool over_ = false;
    OutputBudget& output_;
    bool over_budget_ = false;
};

// Charged on arrival, so later steps add or release just the difference their change of size
// makes.
void Walker::push_text(std::string_view text) {
    pending_.append(text);
    charge(text.size());
}

void Walker::flush_pending() {
    if (pending_.empty()) return;
    // The sink is asked for now, before the element at hand changes any state, so the text lands
    // where it stood in the document.
    const Sink s = sink();
    std::string& buf = buffer(s);
    const size_t before = buf.size();
    // Cells are escaped when their table is written; headings keep their text as it stands, as
    // their titles are not stripped of inline markup. Paragraphs are folded onto one line.
    if (s == Sink::Cell || (s == Sink::Paragraph && in_heading_)) {
        buf.append(pending_);
    } else {
        // Text counts as link text only in the sink where the link began. A note body opened
        // within the link is escaped as ordinary text.
        const bool link_text = link_href_ && link_sink_ == s;
        brevora::text::md_escape::append_literal(buf, pending_, {0, false, link_text});
    }
    // The pending bytes are already charged, so only growth from escaping is added: 3 bytes that
    // become 4 cost 1 more.
    charge(buf.size() - before - pending_.size());
    pending_.clear();
}

void Walker::paragraph_start(bool heading, const xml::Event& ev) {
    // A paragraph opened inside another (a footnote, a text box, an annotation) is read on its
    // own, so that the host stays one block.
    if (open_paragraphs_ > 0) {
        // The host's text is moved, not released, so it stays charged while it waits on the stack.
        HostParagraph host{std::move(paragraph_), in_heading_, heading_level_, std::move(link_href_),
                           link_start_,           link_sink_,  link_table_};
        hosts_.push_back(std::move(host));
        paragraph_.clear();
        in_heading_ = false;
        heading_level_ = 1;
        // A moved-from optional still holds a value, so without the reset the inner paragraph
        // would seem to be inside a link.
        link_href_.reset();
    }
    ++open_paragraphs_;
    if (heading) {
        in_heading_ = true;
        heading_level_ = outline_level(ev);
    }
}

void Walker::paragraph_end() {
    // When the text went to a cell, note or speaker notes, `paragraph_` is empty and no block
    // results from this call.
    std::string text = unicode::collapse_white_space(paragraph_);
    release(paragraph_.size());
    paragraph_.clear();
    // A link still open here is dropped, because its start offset means nothing in the next
    // paragraph's text.
    link_href_.reset();
    const bool heading = in_heading_;
    in_heading_ = false;
    // Paragraphs whose text went to a cell, note or speaker notes are kept apart by a space.
    if (Sink s = sink(); s != Sink::Paragraph) {
        buffer(s) += ' ';
        charge(1);
    }
    if (!text.empty()) {
        if (heading) {
            const unsigned n = std::clamp<unsigned>(heading_level_, 1, 6);
            append_block(std::string(n, '#') + " " + text);
        } else if (in_list_item_ && list_depth_ > 0) {
            const bool numbered = !list_kinds_.empty() && list_kinds_.back();
            const std::string_view marker = numbered ? "1." : "-";
            // Two spaces per outer list. At depth 2 in a numbered list the first paragraph becomes
            // "  1. text", and a second one in the same item gets five spaces: two for the depth
            // and three for the width of "1. ".
            std::string block(static_cast<size_t>(2 * (list_depth_ - 1)), ' ');
            if (!item_marked_.empty() && item_marked_.back()) {
                // A later paragraph of the same item lines up with the item's text.
                block.append(marker.size() + 1, ' ');
            } else {
                block += marker;
                block += ' ';
                if (!item_marked_.empty()) item_marked_.back() = true;
            }
            block += text;
            append_block(std::move(block));
        } else {
            append_block(std::move(text));
        }
    }
    if (open_paragraphs_ > 0) --open_paragraphs_;
    // After the count is lowered, a host is due back when the stack is at least as high as the
    // count. Ending the inner of two paragraphs leaves count 1 and stack 1, so the host returns;
    // ending the host leaves both at 0.
    if (!hosts_.empty() && hosts_.size() >= open_paragraphs_) {
        HostParagraph& host = hosts_.back();
        paragraph_ = std::move(host.paragraph);
        in_heading_ = host.in_heading;
        heading_level_ = host.heading_level;
        link_href_ = std::move(host.link_href);
        link_start_ = host.link_start;
        link_sink_ = host.link_sink;
        link_table_ = host.link_table;
        hosts_.pop_back();
    }
}

void Walker::link_start(const xml::Event& ev) {
    link_href_ = attr(ev, "xlink:href").value_or(std::string());
    link_sink_ = sink();
    link_table_ = tables_.size();
    // `start` has flushed the pending text by now, so the buffer's size is exactly where the
    // link's text begins.
    link_start_ = buffer(link_sink_).size();
}

void Walker::link_end() {
    std::optional<std::string> href = std::move(link_href_);
    link_href_.reset();
    // Without a target the text stays in the buffer as plain text.
    if (!href || href->empty()) return;
    const Sink s = sink();
    // The offset is valid just for the buffer it was taken from. If the link ends in another sink,
    // or in a cell at another table depth, the text is left as it is.
    if (s != link_sink_ || (s == Sink::Cell && tables_.size() != link_table_)) return;
    std::string& buf = buffer(s);
    if (buf.size() < link_start_) return;
    std::string text = buf.substr(link_start_);
    buf.resize(link_start_);
    brevora::text::md_escape::append_link(buf, text, *href);
    // The link's text was charged before, so only the added markup counts: 4 bytes that become 9
    // cost 5.
    charge(buf.size() - link_start_ - text.size());
}

void Walker::list_start(const xml::Event& ev) {
    ++list_depth_;
    // A list with no style name, or with one the scan did not find, takes the kind of the list
    // around it; an outermost one is bulleted.
    bool kind = !list_kinds_.empty() && list_kinds_.back();
    if (std::optional<std::string> style = attr(ev, "text:style-name")) {
        auto it = numbered_styles_.find(*style);
        if (it != numbered_styles_.end()) kind = it->second;
    }
    list_kinds_.push_back(kind);
    item_marked_.push_back(false);
}

void Walker::list_end() {
    const uint64_t before = list_depth_;
    if (list_depth_ > 0) --list_depth_;
    if (!list_kinds_.empty()) list_kinds_.pop_back();
    if (!item_marked_.empty()) item_marked_.pop_back();
    // Closing a nested list leaves the outer item open, so the flag falls only with the outermost
    // list.
    if (before < 2) in_list_item_ = false;
}

// An embedded object: a formula is written where it stands, on one line.
void Walker::object(const xml::Event& ev) {
    auto it = formulas_.find(object_name(attr(ev, "xlink:href").value_or(std::string())));
    if (it == formulas_.end()) return;
    // Sent as ordinary text, so it goes to the current sink at the next flush and is escaped like
    // the words around it.
    push_text(it->second);
    frame_formula_ = true;
}

void Walker::image(const xml::Event& ev) {
    if (frame_formula_) return;
    std::string alt;
    if (frame_name_) alt = std::string(unicode::trim(*frame_name_));
    // The name is used up by the first picture of the frame; another one in the same frame gets an
    // empty description.
    frame_name_.reset();
    const std::string href = attr(ev, "xlink:href").value_or(std::string());
    const size_t slash = href.rfind('/');
    const std::string file_name = slash == std::string::npos ? href : href.substr(slash + 1);
    auto it = picture_names_.find(file_name);
    // "Pictures/a.png" is looked up as "a.png". A picture missing from the map is still written,
    // under its file name.
    const std::string& target = it == picture_names_.end() ? file_name : it->second;
    // Written as a block at once, so a picture anchored inside a paragraph comes before that
    // paragraph, whose block is added at its end.
    append_block(fmt::format("![{}]({})", alt, target));
}

void Walker::page_start() {
    ++slide_count_;
    // `slide_number_of` reads this wording back from the chunks to number them, so the two must
    // change together.
    append_block(fmt::format("## Slide {}", slide_count_));
}

// Runs at the end of the notes and again at the end of the page. The second call finds an empty
// buffer and writes nothing.
void Walker::flush_slide_notes() {
    std::string text = unicode::collapse_white_space(slide_notes_);
    release(slide_notes_.size());
    slide_notes_.clear();
    if (!text.empty()) append_block(fmt::format("**Notes:** {}", text));
}

// `t` must be the innermost table, because the cost is booked to the last entry of `table_bytes_`.
void Walker::push_cell(TableState& t, const std::string& text, uint64_t repeat) {
    // Checked before copying: a long text repeated across a row is the expansion to stop.
    const uint64_t copies = std::min<uint64_t>(repeat == 0 ? 1 : repeat, limits::ODF_ROW_CELLS_MAX);
    const uint64_t cell_cost = sizeof(std::string);
    // An upper bound: held-back empty cells are counted as if they carried the text too. An empty
    // cell costs nothing yet, as it is merely counted.
    const uint64_t worst = text.empty() ? 0 : (text.size() + cell_cost) * (copies + std::min<uint64_t>(t.pending_empty, limits::ODF_ROW_CELLS_MAX));
    if (!fits(worst)) {
        over_ = true;
        return;
    }
    // The real cost counts the string objects as well as the text, because padding cells take
    // memory without holding a byte of text.
    const size_t cells_before = t.row.size();
    const uint64_t text_bytes = t.push_cell(text, repeat);
    const uint64_t cost = text_bytes + (t.row.size() - cells_before) * cell_cost;
    charge(cost);
    table_bytes_.back() += cost;
}

void Walker::cell_start(const xml::Event& ev) {
    if (tables_.empty()) return;
    TableState& t = tables_.back();
    t.in_cell = true;
    release(t.cell.size());
    t.cell.clear();
    t.repeat = cell_repeat(ev);
}

void Walker::cell_end() {
    if (tables_.empty()) return;
    TableState& t = tables_.back();
    std::string text = unicode::collapse_white_space(t.cell);
    // The raw text is released before the cell is pushed, so the same text is not counted twice
    // against the cap.
    release(t.cell.size());
    t.cell.clear();
    push_cell(t, text, t.repeat);
    t.in_cell = false;
    t.repeat = 1;
}

void Walker::empty_cell(const xml::Event& ev) {
    if (tables_.empty()) return;
    push_cell(tables_.back(), std::string(), cell_repeat(ev));
}

void Walker::row_end() {
    if (tables_.empty()) return;
    TableState& t = tables_.back();
    // Closing the row may add trailing empty cells. Their cost is the difference to the size noted
    // here; a dropped row costs nothing.
    const size_t cells = t.row.size();
    const size_t rows = t.rows.size();
    t.end_row();
    if (t.rows.size() > rows) {
        const uint64_t cost = (t.rows.back().size() - cells) * sizeof(std::string);
        charge(cost);
        table_bytes_.back() += cost;
    }
}

void Walker::flush_table() {
    if (tables_.empty()) return;
    // Picks up cells left without a closing row. After a normal row end the row is empty and this
    // changes nothing.
    row_end();
    TableState t = std::move(tables_.back());
    const uint64_t held = table_bytes_.back() + t.cell.size();
    tables_.pop_back();
    table_bytes_.pop_back();
    // The table is popped and its bytes are released first, so `tables_` now tells whether an
    // outer table exists, and the size check below does not count the stored cells on top of the
    // rendered text.
    release(held);
    if (t.rows.empty()) return;
    if (tables_.empty()) {
        if (!fits(pipe_table_size(t.rows))) {
            over_ = true;
            return;
        }
        std::string table = render_pipe_table(t.rows);
        append_block(std::move(table));
        return;
    }
    std::string line = nested_table_line(t.rows);
    if (line.empty()) return;
    std::string& cell = tables_.back().cell;
    // The space keeps the nested table's line apart from text already in the outer cell.
    if (!cell.empty() && cell.back() != ' ') {
        cell += ' ';
        charge(1);
    }
    cell += line;
    charge(line.size());
}

// Elements inside a run of text that change neither where it goes nor how it reads: the text
// around them is escaped as one piece.
bool inside_text_run(std::string_view name) {
    return name == "span" || name == "s" || name == "tab" || name == "line-break" || name == "soft-page-break" ||
           name == "bookmark" || name == "bookmark-start" || name == "bookmark-end";
}

void Walker::start(const xml::Event& ev, std::string_view name) {
    // Must come before the dispatch, since the handlers change the sink and measure buffer sizes.
    if (!inside_text_run(name)) flush_pending();
    if (name == "p") paragraph_start(false, ev);
    else if (name == "h") paragraph_start(true, ev);
    else if (name == "a") link_start(ev);
    else if (name == "page") {
        if (is_presentation_) page_start();
    } else if (name == "list") list_start(ev);
    else if (name == "frame") {
        // Each frame replaces the name and clears the formula flag, so neither leaks from the
        // frame before it.
        frame_name_ = attr(ev, "draw:name");
        frame_formula_ = false;
    } else if (name == "image") image(ev);
    else if (name == "object") object(ev);
    else if (name == "notes") in_notes_ = true;
    else if (name == "table") {
        // Pushed as a pair; `flush_table` pops both.
        tables_.emplace_back();
        table_bytes_.push_back(0);
    } else if (name == "note-body") in_note_body_ = true;
    else if (name == "list-item") {
        in_list_item_ = true;
        // The new item has not written its marker, so its first paragraph gets one.
        if (!item_marked_.empty()) item_marked_.back() = false;
    } else if (name == "table-row") {
        if (!tables_.empty()) tables_.back().row.clear();
    } else if (name == "table-cell" || name == "covered-table-cell") cell_start(ev);
    else if (name == "s" || name == "tab") push_text(" ");
    else if (name == "line-break") push_text("\n");
}

void Walker::end(std::string_view name) {
    if (!inside_text_run(name)) flush_pending();
    if (name == "p" || name == "h") paragraph_end();
    else if (name == "a") link_end();
    else if (name == "page") {
        if (is_presentation_) flush_slide_notes();
    } else if (name == "list") list_end();
    else if (name == "notes") {
        in_notes_ = false;
        // Speaker notes outside a page (always so in a text document) are written here.
        flush_slide_notes();
    } else if (name == "table") flush_table();
    else if (name == "note-body") {
        // Cleared before the text is stored, so what follows the note goes back to the sink that
        // was in force around it. The notes themselves wait for `finish`, which numbers them in
        // the order they closed.
        in_note_body_ = false;
        std::string text = unicode::collapse_white_space(note_body_);
        release(note_body_.size());
        note_body_.clear();
        if (!text.empty()) {
            charge(text.size());
            note_texts_.push_back(std::move(text));
        }
    } else if (name == "list-item") {
        // Stays set while a list is open. A paragraph that follows a nested list is then still
        // part of the outer item and lines up with its text.
        in_list_item_ = list_depth_ != 0;
        if (!item_marked_.empty()) item_marked_.back() = false;
    } else if (name == "table-row") row_end();
    else if (name == "table-cell" || name == "covered-table-cell") cell_end();
}

// An empty element has no end event, so it must not open any state here. What has no output of its
// own, such as an empty paragraph, link or list, is ignored.
void Walker::empty(const xml::Event& ev, std::string_view name) {
    if (!inside_text_run(name)) flush_pending();
    // One space is enough whatever the count asked for, because runs of white space are collapsed
    // when the buffer is closed.
    if (name == "s" || name == "tab") push_text(" ");
    else if (name == "line-break") push_text("\n");
    else if (name == "table-cell" || name == "covered-table-cell") empty_cell(ev);
    else if (name == "image") image(ev);
    else if (name == "object") object(ev);
    else if (name == "page") {
        if (is_presentation_) page_start();
    }
}

std::string Walker::finish() {
    flush_pending();
    if (!note_texts_.empty()) {
        append_block("## Notes");
        for (size_t i = 0; i < note_texts_.size(); ++i) append_block(fmt::format("{}. {}", i + 1, note_texts_[i]));
    }
    // Two bytes per block for the blank line between them, one pair more than needed, so the
    // joining does not reallocate.
    size_t total = 0;
    for (const std::string& b : blocks_) total += b.size() + 2;
    std::string out;
    out.reserve(total);
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (i > 0) out += "\n\n";
        out += blocks_[i];
    }
    std::string_view trimmed = unicode::trim(out);
    if (trimmed.size() == out.size()) return out;
    return std::string(trimmed);
}

}  // namespace

Expected<Rendered, std::string> content_to_markdown(std::string_view content, bool is_presentation,
                                                    const std::map<std::string, std::string>& picture_names,
                                                    const std::map<std::string, std::string>& formulas,
                                                    OutputBudget& output) {
    // Twice the content's size leaves room for escaping and markup in large documents, and the
    // fixed limit is the floor for small ones.
    const uint64_t cap = std::max<uint64_t>(limits::ODF_MARKDOWN_MAX_BYTES, 2 * static_cast<uint64_t>(content.size()));
    Walker walker(is_presentation, picture_names, formulas, cap, output);
    // Has to happen before the walk, as `list_start` needs the kinds and a style may be defined
    // after the list that uses it.
    walker.set_numbered_styles(scan_list_styles(content));

    xml::Reader reader(content);
    xml::Event ev;
    int64_t depth = 0;
    int64_t skip_until = -1;  // inside a skipped subtree: the depth at which it closes
    for (;;) {
        // Taken before the read, so an error names the place where reading the failing piece
        // began.
        const uint64_t position = reader.position();
        if (!reader.next(ev))
            return fmt::format("ODF content.xml is malformed at byte {}: {}", position, reader.error()->message);
        if (ev.kind == xml::EventKind::Eof) {
            if (depth > 0)
                return fmt::format(
                    "ODF content.xml ends with {} unclosed element(s) at byte {}: the document is truncated", depth,
                    position);
            break;
        }
        switch (ev.kind) {
            case xml::EventKind::Start: {
                std::string_view name = xml::local_name(ev.name);
                // Tracked changes keep deleted text, which must not appear in the output. At depth
                // 3 the skip is set to 3 and the depth rises to 4; inner elements come back down
                // to 4, and the element's own end reaches 3 and lifts the skip.
                if (skip_until < 0 && name == "tracked-changes") skip_until = depth;
                ++depth;
                // Tested after the depth is counted, so ignored elements still balance with their
                // ends.
                if (skip_until >= 0 || name.empty() || name.size() > LOCAL_NAME_MAX) break;
                walker.start(ev, name);
                break;
            }
            case xml::EventKind::End: {
                --depth;
                if (skip_until >= 0) {
                    if (depth == skip_until) skip_until = -1;
                    break;
                }
                std::string_view name = xml::local_name(ev.name);
                if (name.empty() || name.size() > LOCAL_NAME_MAX) break;
                walker.end(name);
                break;
            }
            case xml::EventKind::Empty: {
                // The depth is untouched, as no end follows. For the same reason an empty
                // tracked-changes element starts no skip.
                if (skip_until >= 0) break;
                std::string_view name = xml::local_name(ev.name);
                if (name.empty() || name.size() > LOCAL_NAME_MAX) break;
                walker.empty(ev, name);
                break;
            }
            case xml::EventKind::Text:
                if (skip_until < 0 && !ev.content.empty()) walker.push_text(encoding::decode_predefined(ev.content));
                break;
            case xml::EventKind::Reference:
                if (skip_until < 0) {
                    // A reference that resolves to nothing adds no text and does not fail the
                    // document.
                    std::string resolved = encoding::resolve_entity(ev.name);
                    if (!resolved.empty()) walker.push_text(encoding::decode_predefined(resolved));
                }
                break;
            default: break;  // CDATA, comments, declarations, PIs and the DOCTYPE give no text
        }
        // Checked after each event, so the walk stops soon after passing a limit. If both limits
        // are passed at once, the cap's message is the one reported.
        if (walker.over()) return fmt::format("ODF content.xml expands beyond {} bytes of Markdown", cap);
        if (walker.over_budget()) return output.message();
    }
    Rendered out;
    out.markdown = walker.finish();
    out.slide_count = walker.slide_count();
    return out;
}

Expected<Rendered, std::string> content_to_markdown(std::string_view content, bool is_presentation,
                                                    const std::map<std::string, std::string>& picture_names) {
    OutputBudget output(content.size());
    // The empty formula map is a temporary that lives until this call returns, which is as long as
    // the walker refers to it.
    return content_to_markdown(content, is_presentation, picture_names, {}, output);
}

}  // namespace brevora::odf::text
