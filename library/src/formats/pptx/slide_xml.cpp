/*
 * Reads a deck's slides into plain text content and groups that text for chunking. read_deck opens
 * the package, lists the slide parts and has read_all_slides parse each with a fresh SlideParser,
 * then append diagram and chart lines and set the notes from the parts the slide refers to.
 * slide_units keeps the slides with text, and slide_runs joins their texts into runs. The parser
 * sees one event at a time, so flags and buffers shared by its handlers record which shape,
 * paragraph, run or table cell is open, and text moves on only as those elements end.
 */
#include "formats/pptx/slide_xml.h"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "formats/pptx/chart.h"
#include "formats/pptx/diagram.h"
#include "formats/pptx/xml_walk.h"
#include "base/file_io.h"
#include "codecs/encoding/encoding.h"
#include "codecs/opc/alternate_content.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::pptx {

namespace {

using xml::local_name;

// Treats an empty value as no value, so a reference without an id does not enter the lists that
// are later resolved to parts.
std::optional<std::string> non_empty_attribute(const xml::Attributes& attributes, std::string_view local) {
    auto value = xml_walk::attr_value(attributes, local);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Collects the content of one part. Text moves up a level at each end tag: run to paragraph,
// paragraph to shape or cell, cell to row, row to table. An instance serves one part, since run
// moves the result out and resets nothing.
class SlideParser {
public:
    explicit SlideParser(xml_walk::PartKind kind) : kind_(kind) {}

    Result<SlideContent> run(ByteView bytes) {
        xml::Reader reader(bytes);
        // The walk returns false only on a reader error, so error() has something to describe on
        // the next line.
        if (xml_walk::walk_events(reader, alts_, *this)) return std::move(out_);
        return ChunkError{fmt::format("XML parse error in slide: {}", reader.error()->describe())};
    }

private:
    // The walk calls the handlers below, which are private; this admits just the one instantiation
    // of it.
    friend bool xml_walk::walk_events<>(xml::Reader&, opc::AlternateContent&, SlideParser&);

    // The event handlers of the walk.
    void text(std::string_view piece) {
        // A run can arrive in several pieces, for instance around an entity or CDATA, so they are
        // gathered until the run ends. White space between elements lies outside a run and is
        // ignored.
        if (collecting_run_) run_text_.append(piece);
    }

    void start(const xml::Event& ev, size_t depth) {
        std::string_view name = local_name(ev.name);
        // Alternate-content tags are offered to alts_ first. It gets added_ here and again in
        // end(), which is how it can tell whether a Choice contributed anything.
        if (alts_.start(name, depth, added_)) return;
        if (name == "sp") {
            // Only the outermost shape resets the state. A nested one just raises the depth, so
            // its paragraphs join the outer shape's text.
            if (shape_depth_ == 0) {
                shape_paragraphs_.clear();
                shape_depth_ = 1;
                placeholder_seen_ = false;
                title_placeholder_ = false;
            } else {
                ++shape_depth_;
            }
        } else if (name == "ph") {
            placeholder(ev.attributes());
        } else if (name == "txBody") {
            // The same element name wraps the text of shapes and of table cells; an open shape
            // takes precedence.
            if (shape_depth_ >= 1) in_shape_body_ = true;
            else if (in_cell_) in_cell_body_ = true;
        } else if (name == "p") {
            if (in_shape_body_) {
                paragraph_text_.clear();
                shape_paragraph_open_ = true;
            } else if (in_cell_body_) {
                cell_paragraph_text_.clear();
                cell_paragraph_open_ = true;
            }
        } else if (name == "t") {
            // Text counts only inside an open paragraph. In a dropped field the run is not opened
            // at all, so text() ignores its characters.
            if ((shape_paragraph_open_ || cell_paragraph_open_) && !drop_field_) {
                run_text_.clear();
                collecting_run_ = true;
            }
        } else if (name == "fld") {
            drop_field_ = xml_walk::drops_field(ev.attributes(), kind_);
        } else if (name == "br") {
            line_break();
        } else if (name == "tbl") {
            out_.has_table = true;
            // A table counts as content from its start tag on, even if it turns out to have no
            // text.
            ++added_;
            table_rows_.clear();
            in_table_ = true;
        } else if (name == "tr") {
            if (in_table_) row_cells_.clear();
        } else if (name == "tc") {
            if (in_table_) {
                cell_paragraphs_.clear();
                in_cell_ = true;
            }
        } else {
            references(name, ev.attributes());
        }
    }

    // A self-closing element arrives as a single Empty event, so no flag that waits for an end tag
    // may be set here. An empty paragraph or run has no text to lose.
    void empty(const xml::Event& ev) {
        std::string_view name = local_name(ev.name);
        if (name == "ph") placeholder(ev.attributes());
        else if (name == "br") line_break();
        else references(name, ev.attributes());
    }

    // References are only noted by id here; their parts are read after the walk, when the slide's
    // relationships are at hand.
    void references(std::string_view name, const xml::Attributes& attributes) {
        if (name == "chart") {
            if (auto id = chart_rel_id(attributes)) {
                out_.chart_rel_ids.push_back(std::move(*id));
                ++added_;
            }
        } else if (name == "relIds") {
            if (auto id = diagram_data_rid(attributes)) {
                out_.diagram_rel_ids.push_back(std::move(*id));
                ++added_;
            }
        }
    }

    void placeholder(const xml::Attributes& attributes) {
        // The first placeholder element of a shape decides; later ones, and those outside a shape,
        // are ignored.
        if (shape_depth_ == 0 || placeholder_seen_) return;
        std::optional<std::string> idx, type;
        for (const xml::Attribute& a : attributes) {
            if (!a.ok()) continue;
            std::string_view local = local_name(a.name);
            if (local != "idx" && local != "type") continue;
            auto value = xml::unescape(a.value);
            if (!value) continue;
            (local == "idx" ? idx : type) = std::string(unicode::trim(*value));
        }
        // A type outranks idx: type "body" with idx 0 is no title, while idx 0 without a type is
        // one.
        if (type) {
            std::string t = ascii_lower(*type);
            title_placeholder_ = t == "title" || t == "ctrtitle" || t == "subtitle";
        } else if (idx && *idx == "0") {
            title_placeholder_ = true;
        }
        placeholder_seen_ = true;
    }

    // A line break between runs reads as one space.
    void line_break() {
        if (!shape_paragraph_open_ && !cell_paragraph_open_) return;
        std::string& target = cell_paragraph_open_ ? cell_paragraph_text_ : paragraph_text_;
        // No space is added at the start or after an existing one: "a", break, break, "b" gives "a
        // b".
        if (!target.empty() && target.back() != ' ' && target.back() != '\t') target.push_back(' ');
    }

    void end(std::string_view name, size_t depth) {
        if (alts_.end(name, depth, added_)) return;
        if (name == "t") {
            if (!collecting_run_) return;
            // Runs join as written: a word whose letters are formatted apart stays one word.
            if (!run_text_.empty()) {
                (cell_paragraph_open_ ? cell_paragraph_text_ : paragraph_text_).append(run_text_);
                // Counted as soon as the run ends, because an alternate-content block can close
                // while the shape or table around it is still open.
                ++added_;
            }
            collecting_run_ = false;
        } else if (name == "p") {
            if (shape_paragraph_open_) {
                close_paragraph(paragraph_text_, shape_paragraphs_);
                shape_paragraph_open_ = false;
            } else if (cell_paragraph_open_) {
                close_paragraph(cell_paragraph_text_, cell_paragraphs_);
                cell_paragraph_open_ = false;
            }
        } else if (name == "fld") {
            drop_field_ = false;
        } else if (name == "sp") {
            // The test for zero comes first because the counter is unsigned and would wrap.
            if (shape_depth_ > 0 && --shape_depth_ == 0) finish_shape();
        } else if (name == "tc") {
            if (!in_cell_) return;
            // A cell's paragraphs are joined by a space, as newlines divide rows. An empty cell is
            // stored too, which keeps the columns in place: "a", "", "b" gives "a |  | b".
            row_cells_.emplace_back(unicode::trim(text::join(cell_paragraphs_, " ")));
            cell_paragraphs_.clear();
            in_cell_ = false;
        } else if (name == "tr") {
            if (!in_table_) return;
            std::string row = text::join(row_cells_, " | ");
            if (!unicode::is_blank(row)) table_rows_.push_back(std::move(row));
            row_cells_.clear();
        } else if (name == "tbl") {
            if (!in_table_) return;
            std::string text = text::join(table_rows_, "\n");
            if (!text.empty()) {
                // The index is taken before the push, so it is the table's own position: with two
                // lines stored it is 2. Later tables leave it alone.
                if (!out_.first_table_line) out_.first_table_line = out_.lines.size();
                out_.lines.push_back(std::move(text));
                ++added_;
            }
            table_rows_.clear();
            in_table_ = false;
        } else if (name == "txBody") {
            if (in_shape_body_) in_shape_body_ = false;
            else in_cell_body_ = false;
        }
    }

    // Stores the trimmed paragraph unless it is blank, so blank ones leave no empty lines in a
    // shape and no double spaces in a cell. The text is cleared only after the copy, as t is a
    // view into it.
    static void close_paragraph(std::string& text, std::vector<std::string>& into) {
        std::string_view t = unicode::trim(text);
        if (!t.empty()) into.emplace_back(t);
        text.clear();
    }

    // Runs when the outermost shape closes. Once a title is set, the text of a further title shape
    // is kept as an ordinary line rather than lost.
    void finish_shape() {
        std::string text(unicode::trim(text::join(shape_paragraphs_, "\n")));
        if (!text.empty()) {
            if (title_placeholder_ && !out_.title) out_.title = std::move(text);
            else out_.lines.push_back(std::move(text));
            ++added_;
        }
        shape_paragraphs_.clear();
        placeholder_seen_ = false;
        title_placeholder_ = false;
    }

    xml_walk::PartKind kind_;
    SlideContent out_;
    // Number of open shape elements; 0 means outside any shape.
    uint64_t shape_depth_ = 0;
    bool placeholder_seen_ = false;
    bool title_placeholder_ = false;
    bool in_shape_body_ = false;
    bool in_cell_body_ = false;
    bool shape_paragraph_open_ = false;
    bool cell_paragraph_open_ = false;
    bool collecting_run_ = false;
    bool drop_field_ = false;
    bool in_table_ = false;
    bool in_cell_ = false;
    std::string run_text_;
    std::string paragraph_text_;
    std::string cell_paragraph_text_;
    std::vector<std::string> shape_paragraphs_;
    std::vector<std::string> cell_paragraphs_;
    std::vector<std::string> row_cells_;
    std::vector<std::string> table_rows_;

    // A step that adds content must raise this. Otherwise a Choice holding nothing else would look
    // empty, and its Fallback would be read too.
    uint64_t added_ = 0;  // text, title, tables and references found so far
    opc::AlternateContent alts_;
};

// A part that cannot be read adds nothing.
std::optional<std::string> read_side_part(Package& pkg, const std::string& part) {
    auto bytes = read_zip_entry(pkg, part);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

// Appends behind the slide's own lines, so the index in first_table_line stays valid.
void append_diagram_lines(Package& pkg, std::string_view rels, std::string_view slide_part, SlideContent& content) {
    if (content.diagram_rel_ids.empty()) return;
    for (const std::string& part : diagram::resolve_diagram_parts(rels, slide_part, content.diagram_rel_ids))
        if (auto bytes = read_side_part(pkg, part))
            for (std::string& line : diagram::parse_diagram_xml(*bytes)) content.lines.push_back(std::move(line));
}

void append_chart_lines(Package& pkg, std::string_view rels, std::string_view slide_part, SlideContent& content) {
    if (content.chart_rel_ids.empty()) return;
    for (const std::string& part : chart::resolve_chart_parts(rels, slide_part, content.chart_rel_ids)) {
        auto bytes = read_side_part(pkg, part);
        if (!bytes) continue;
        chart::Rows rows = chart::parse_chart_xml(*bytes);
        if (rows.empty()) continue;
        // The heading line waits until there are rows, so an unreadable or empty chart leaves no
        // bare "Chart" line.
        content.lines.emplace_back("Chart");
        for (const auto& row : rows) content.lines.push_back(text::join(row, " | "));
    }
}

}  // namespace

Result<SlideContent> parse_slide_xml(ByteView bytes, xml_walk::PartKind kind) { return SlideParser(kind).run(bytes); }

Result<NumberedSlides> read_all_slides(Package& pkg, const SlideList& slides) {
    NumberedSlides out;
    out.reserve(slides.size());
    for (const SlideName& slide : slides) {
        auto bytes = read_zip_entry(pkg, slide.part);
        if (!bytes) return std::move(bytes).error();
        auto content = parse_slide_xml(*bytes);
        if (!content) return std::move(content).error();
        // The parsed content owns its strings, so the XML can be released before the slide's other
        // parts are loaded. clear alone would keep the capacity, hence shrink_to_fit.
        bytes->clear();
        bytes->shrink_to_fit();
        // The slide's relationships are read once for its diagrams, charts and notes.
        if (auto rels = read_rels_text(pkg, slide.part)) {
            append_diagram_lines(pkg, *rels, slide.part, *content);
            append_chart_lines(pkg, *rels, slide.part, *content);
            if (auto notes_part = notes_part_of(*rels, slide.part)) content->notes = read_notes_part(pkg, *notes_part);
        }
        out.emplace_back(slide.number, std::move(content).value());
    }
    return out;
}

// The number travels with each text because skipping blank slides breaks the link between index
// and slide: with slide 2 blank, the units are numbered 1 and 3.
SlideTexts slide_units(const NumberedSlides& slides) {
    SlideTexts units;
    for (const auto& [number, slide] : slides) {
        std::string text = slide.all_text();
        if (!text.empty()) units.emplace_back(std::move(text), number);
    }
    return units;
}

std::vector<SlideRun> slide_runs(const SlideTexts& texts, uint64_t per_run, std::string_view separator) {
    std::vector<SlideRun> out;
    for (size_t start = 0; start < texts.size();) {
        // The minimum is taken in 64 bits, so a huge per_run is not cut by the cast. Five texts
        // with per_run 2 give counts 2, 2 and 1. per_run must be at least 1, or start would not
        // advance.
        const size_t count = static_cast<size_t>(std::min<uint64_t>(per_run, texts.size() - start));
        // The slide numbers are read from the first and last text, not computed from count, as
        // they can have gaps.
        SlideRun run{std::string(), count, texts[start].second, texts[start + count - 1].second};
        for (size_t i = start; i < start + count; ++i) {
            if (i > start) run.text.append(separator);
            run.text.append(texts[i].first);
        }
        out.push_back(std::move(run));
        start += count;
    }
    return out;
}

Result<Deck> read_deck(ByteView bytes, std::string_view no_slides_message) {
    auto pkg = open_pptx(bytes);
    if (!pkg) return std::move(pkg).error();
    const SlideList names = collect_slide_names(pkg->archive);
    if (names.empty()) return ChunkError{std::string(no_slides_message)};
    auto slides = read_all_slides(*pkg, names);
    if (!slides) return std::move(slides).error();
    return Deck{names.size(), std::move(slides).value()};
}

std::optional<std::string> chart_rel_id(const xml::Attributes& attributes) { return non_empty_attribute(attributes, "id"); }

std::optional<std::string> diagram_data_rid(const xml::Attributes& attributes) {
    return non_empty_attribute(attributes, "dm");
}

}  // namespace brevora::pptx
