/*
 * Builds the Markdown model of a slide or notes page in one pass over its XML events. Start tags
 * set flags that say where the walk is, text gathers in buffers, and end tags turn the buffers
 * into paragraphs, rows and blocks. Shape paragraphs wait until their shape ends, because the
 * first title shape with text becomes the title instead of blocks; tables and pictures go straight
 * to the output. Chart and diagram ids are merely collected, for the caller to resolve later.
 */
#include "formats/pptx/markdown/slide_parse.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "codecs/encoding/entities.h"
#include "base/file_io.h"
#include "formats/pptx/xml_walk.h"
#include "codecs/encoding/encoding.h"
#include "codecs/opc/alternate_content.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"
#include "text/markdown_escape.h"

namespace brevora::pptx {

namespace {

using xml::local_name;

// The first well-formed attribute of that local name, as written (invalid UTF-8 replaced).
std::optional<std::string> raw_attr(const xml::Attributes& attributes, std::string_view name) {
    auto raw = xml::attribute_value(attributes, name);
    if (!raw) return std::nullopt;
    return encoding::decode_utf8_lossy(*raw);
}

std::optional<std::string> trimmed_attr(const xml::Attributes& attributes, std::string_view name) {
    auto v = raw_attr(attributes, name);
    if (!v) return std::nullopt;
    return std::string(unicode::trim(*v));
}

// Calls fn(local name, raw value) for each well-formed attribute whose local name is one of
// `names`, a repeated qualified name passed over (the first occurrence counts).
template <typename F>
void each_attr(const xml::Attributes& attributes, std::initializer_list<std::string_view> names, F&& fn) {
    // Repeats are told by the qualified name, so "b" and "x:b" both reach `fn`, in document order.
    // A malformed attribute is skipped before it is noted here and does not hide a later good one.
    std::unordered_set<std::string_view> seen;
    for (const xml::Attribute& a : attributes) {
        if (!a.ok()) continue;
        std::string_view local = local_name(a.name);
        bool wanted = false;
        for (std::string_view n : names) wanted = wanted || n == local;
        if (!wanted || !seen.insert(a.name).second) continue;
        fn(local, a.value);
    }
}

// A decimal list level: optional "+", digits, at most 255; anything else is level 0.
uint8_t parse_level(std::string_view text) {
    return static_cast<uint8_t>(ascii_parse_unsigned(text, 255).value_or(0));
}

// Appends a piece with one space before it when the target already holds text.
void append_spaced(std::string& target, std::string_view piece) {
    if (piece.empty()) return;
    if (!target.empty()) target.push_back(' ');
    target.append(piece);
}

// Names a picture tool gives by default; they say nothing about the picture.
bool generic_picture_name(std::string_view name) {
    // Each prefix ends in a space, so "Picture 5" counts as generic while "Pictures" does not.
    const std::string lower = ascii_lower(name);
    for (std::string_view prefix : {"picture ", "image ", "graphic ", "chart "})
        if (lower.starts_with(prefix)) return true;
    return false;
}

// Serves one part: run() moves the result out, so a parser must not be run twice. It keeps a
// reference to the link map, which has to outlive it.
class MdSlideParser {
public:
    MdSlideParser(const HyperlinkMap& hyperlinks, xml_walk::PartKind kind) : links_(hyperlinks), kind_(kind) {}

    Result<SlideMarkdownContent> run(ByteView bytes) {
        xml::Reader reader(bytes);
        // The walk calls the private handlers below. If it fails, what was collected up to then is
        // dropped and the caller gets just the error.
        if (xml_walk::walk_events(reader, alts_, *this)) return std::move(out_);
        return ChunkError{fmt::format("PPTX slide XML parse error: {}", reader.error()->describe())};
    }

private:
    friend bool xml_walk::walk_events<>(xml::Reader&, opc::AlternateContent&, MdSlideParser&);

    // The event handlers of the walk.
    void text(std::string_view piece) {
        // One text element may arrive in several pieces, so they are joined until its end tag.
        // Text outside a text element matches neither flag and is ignored.
        if (in_text_) text_buffer_.append(piece);
        else if (in_cell_text_) cell_text_buffer_.append(piece);
    }

    void start(const xml::Event& ev, size_t depth) {
        const std::string_view name = local_name(ev.name);
        // The alternate-content tracker sees the tag first, with the count of output so far; when
        // it returns true the tag goes no further. The end handler asks it in the same way.
        if (alts_.start(name, depth, added_)) return;
        const xml::Attributes attrs = ev.attributes();
        if (name == "sp") {
            // Only the outermost shape resets the state. Nested shapes just raise the depth, and
            // their paragraphs join the blocks of the outer one.
            if (shape_depth_ == 0) {
                shape_blocks_.clear();
                shape_depth_ = 1;
                shape_is_title_ = false;
                placeholder_seen_ = false;
            } else {
                ++shape_depth_;
            }
        } else if (name == "txBody") {
            // The same element name holds the text of a shape and of a table cell. The cell is
            // tested first, so that cell text does not turn into slide paragraphs.
            if (in_cell_) in_cell_body_ = true;
            else if (shape_depth_ > 0 && !in_table_) in_shape_body_ = true;
        } else if (name == "p") {
            if (in_shape_body_) {
                // Emphasis, link and bullet state belong to one paragraph; a leftover from the one
                // before would put marks or a list level on the wrong text.
                paragraph_text_.clear();
                open_marks_.clear();
                open_url_ = nullptr;
                held_space_.clear();
                run_link_id_.clear();
                in_paragraph_ = true;
                paragraph_level_ = 0;
                in_paragraph_props_ = bullet_ = numbered_ = bullet_none_ = false;
            } else if (in_cell_body_) {
                cell_paragraph_text_.clear();
                in_cell_paragraph_ = true;
            }
        } else if (name == "pPr") {
            if (in_paragraph_) {
                paragraph_level_ = level_of(attrs);
                in_paragraph_props_ = true;
            }
        } else if (name == "t") {
            // Leaving in_text_ unset is what drops the field's text, since text() then has no
            // buffer to fill.
            if (skip_field_) return;
            if (in_paragraph_ && !in_cell_paragraph_) {
                text_buffer_.clear();
                in_text_ = true;
            } else if (in_cell_paragraph_) {
                cell_text_buffer_.clear();
                in_cell_text_ = true;
            }
        } else if (name == "r") {
            // Runs are tracked in shape paragraphs alone. In a table cell in_run_ stays false, so
            // its text carries no bold, italic or link marks.
            if (in_paragraph_) {
                run_text_.clear();
                in_run_ = true;
                run_bold_ = run_italic_ = false;
            }
        } else if (name == "fld") {
            skip_field_ = xml_walk::drops_field(attrs, kind_);
        } else if (name == "tbl") {
            table_rows_.clear();
            in_table_ = true;
            first_row_ = false;
        } else if (name == "tr") {
            if (in_table_) row_cells_.clear();
        } else if (name == "tc") {
            if (in_table_) {
                cell_text_.clear();
                in_cell_ = true;
            }
        } else if (name == "pic") {
            picture_alt_.reset();
            picture_ref_.reset();
            in_picture_ = true;
        } else if (name == "bg") {
            in_background_ = true;
            background_ref_.reset();
        } else {
            start_or_empty(name, attrs);
        }
    }

    void empty(const xml::Event& ev) {
        const std::string_view name = local_name(ev.name);
        const xml::Attributes attrs = ev.attributes();
        if (name == "pPr") {
            // An empty-element tag has no children and no end tag, so it gives the level but must
            // not set in_paragraph_props_, which would then stay set.
            if (in_paragraph_) paragraph_level_ = level_of(attrs);
        } else if (name == "pic") {
            push_block(SlideBlock::image_block(std::nullopt, std::nullopt));
        } else {
            start_or_empty(name, attrs);
        }
    }

    // The elements whose start tag and empty-element tag mean the same.
    void start_or_empty(std::string_view name, const xml::Attributes& attrs) {
        if (name == "br") {
            line_break();
        } else if (name == "ph") {
            placeholder(attrs);
        } else if (name == "buNone" || name == "buChar" || name == "buAutoNum") {
            if (!in_paragraph_props_) return;
            // The last bullet element decides bullet_ and numbered_, while bullet_none_ stays set
            // once seen. That lets finish_paragraph tell bullets turned off from bullets not
            // mentioned.
            if (name == "buNone") bullet_none_ = true;
            bullet_ = name != "buNone";
            numbered_ = name == "buAutoNum";
        } else if (name == "rPr") {
            // Run properties count inside an open run alone. An attribute that is absent leaves
            // its flag at the false set when the run started.
            if (!in_run_) return;
            each_attr(attrs, {"b", "i"}, [&](std::string_view local, std::string_view value) {
                const std::string v = ascii_lower(encoding::decode_utf8_lossy(value));
                (local == "b" ? run_bold_ : run_italic_) = v == "1" || v == "true";
            });
        } else if (name == "hlinkClick") {
            // A link click outside a run, such as one on a whole shape, is ignored. A blank id is
            // stored as empty, which finish_run takes as no link.
            if (!in_run_) return;
            if (auto id = trimmed_attr(attrs, "id")) run_link_id_ = std::move(*id);
        } else if (name == "tblPr") {
            if (!in_table_) return;
            auto first = trimmed_attr(attrs, "firstRow");
            first_row_ = first && *first == "1";
        } else if (name == "cNvPr") {
            if (in_picture_) picture_alt_text(attrs);
        } else if (name == "blip") {
            // Picture fills elsewhere, for example in a shape, make no block. Inside a picture or
            // background, a later non-empty reference replaces an earlier one.
            if (!in_picture_ && !in_background_) return;
            auto embed = trimmed_attr(attrs, "embed");
            if (!embed || embed->empty()) return;
            (in_picture_ ? picture_ref_ : background_ref_) = std::move(*embed);
        } else if (name == "chart") {
            if (auto id = trimmed_attr(attrs, "id"); id && !id->empty()) {
                out_.chart_rel_ids.push_back(std::move(*id));
                // References count as output just as blocks do, so content holding nothing but a
                // chart or diagram does not look empty.
                ++added_;
            }
        } else if (name == "relIds") {
            if (auto id = trimmed_attr(attrs, "dm"); id && !id->empty()) {
                out_.diagram_rel_ids.push_back(std::move(*id));
                ++added_;
            }
        }
    }

    static uint8_t level_of(const xml::Attributes& attrs) {
        auto lvl = trimmed_attr(attrs, "lvl");
        return lvl ? parse_level(*lvl) : 0;
    }

    void placeholder(const xml::Attributes& attrs) {
        // The first placeholder element of a shape decides; later ones are passed over.
        if (shape_depth_ == 0 || placeholder_seen_) return;
        std::optional<std::string> idx, type;
        each_attr(attrs, {"idx", "type"}, [&](std::string_view local, std::string_view value) {
            (local == "idx" ? idx : type) = std::string(unicode::trim(encoding::decode_utf8_lossy(value)));
        });
        // A type outranks the index: type "body" with idx "0" is not a title, while idx "0"
        // without a type is. Lower-casing makes "ctrTitle" and "subTitle" match.
        if (type) {
            const std::string t = ascii_lower(*type);
            shape_is_title_ = t == "title" || t == "ctrtitle" || t == "subtitle";
        } else if (idx && *idx == "0") {
            shape_is_title_ = true;
        }
        placeholder_seen_ = true;
    }

    void picture_alt_text(const xml::Attributes& attrs) {
        std::optional<std::string> name, descr;
        each_attr(attrs, {"name", "descr"}, [&](std::string_view local, std::string_view value) {
            std::string v = unicode::collapse_white_space(encoding::decode_attr_value(value));
            if (!v.empty()) (local == "name" ? name : descr) = std::move(v);
        });
        // The description is preferred. The name stands in for it unless generic, so "Picture 5"
        // yields no alt text but "Team photo" does. Values that are blank after collapsing were
        // already treated as absent.
        if (descr) picture_alt_ = std::move(descr);
        else if (name && !generic_picture_name(*name)) picture_alt_ = std::move(name);
    }

    void end(std::string_view name, size_t depth) {
        if (alts_.end(name, depth, added_)) return;
        if (name == "sp") {
            // The shape is finished when the outermost one closes; the depth test keeps a stray
            // end tag from wrapping the unsigned counter.
            if (shape_depth_ > 0 && --shape_depth_ == 0) finish_shape();
        } else if (name == "txBody") {
            if (in_shape_body_ && !in_table_) in_shape_body_ = false;
            else in_cell_body_ = false;
        } else if (name == "p") {
            if (in_paragraph_) finish_paragraph();
            else if (in_cell_paragraph_) {
                // The paragraphs of a cell are joined by one space, so "Q1" and "Sales" become "Q1
                // Sales" and the cell stays on one line.
                append_spaced(cell_text_, unicode::trim(cell_paragraph_text_));
                cell_paragraph_text_.clear();
                in_cell_paragraph_ = false;
            }
        } else if (name == "pPr") {
            in_paragraph_props_ = false;
        } else if (name == "t") {
            // Runs join as written: a word whose letters are formatted apart stays one word.
            if (in_text_) {
                // Text of a run waits until the run ends, when its format and link are settled.
                // Text outside a run, as in a field that is kept, goes in at once and without
                // marks.
                if (in_run_) run_text_.append(text_buffer_);
                else put_text(text_buffer_, false, false, nullptr);
                text_buffer_.clear();
                in_text_ = false;
            } else if (in_cell_text_) {
                cell_paragraph_text_.append(cell_text_buffer_);
                cell_text_buffer_.clear();
                in_cell_text_ = false;
            }
        } else if (name == "r") {
            if (in_run_) finish_run();
        } else if (name == "fld") {
            skip_field_ = false;
        } else if (name == "tc") {
            if (!in_cell_) return;
            // An empty cell is stored too; leaving it out would shift the later cells of the row
            // into the wrong columns.
            row_cells_.emplace_back(unicode::trim(cell_text_));
            cell_text_.clear();
            in_cell_ = false;
        } else if (name == "tr") {
            // A row without cells is dropped. The clear that follows puts the moved-from vector
            // back into a known state.
            if (in_table_ && !row_cells_.empty()) table_rows_.push_back(std::move(row_cells_));
            row_cells_.clear();
        } else if (name == "tbl") {
            if (!in_table_) return;
            if (!table_rows_.empty()) {
                // Two rows or more are taken to have a header whatever the table says; a single
                // row has one only if firstRow is "1". The size must be read before the rows are
                // moved out.
                const bool header = table_rows_.size() > 1 || first_row_;
                push_block(SlideBlock::table(std::move(table_rows_), header));
            }
            table_rows_.clear();
            in_table_ = false;
        } else if (name == "pic") {
            if (!in_picture_) return;
            // Each picture closed here gives a block, even without alt text or reference, so its
            // place on the slide is kept. A background gives one only when it has a reference.
            push_block(SlideBlock::image_block(std::move(picture_alt_), std::move(picture_ref_)));
            picture_alt_.reset();
            picture_ref_.reset();
            in_picture_ = false;
        } else if (name == "bg") {
            if (!in_background_) return;
            if (background_ref_) push_block(SlideBlock::image_block(std::nullopt, std::move(background_ref_)));
            background_ref_.reset();
            in_background_ = false;
        }
    }

    void finish_run() {
        if (!run_text_.empty()) {
            const std::string* url = nullptr;
            if (!run_link_id_.empty()) {
                // An id missing from the map leaves the text unlinked. The pointer also identifies
                // the link: neighbouring runs with the same id get the same pointer and share one
                // pair of brackets.
                auto it = links_.find(run_link_id_);
                if (it != links_.end()) url = &it->second;
            }
            put_text(run_text_, run_bold_, run_italic_, url);
        }
        run_text_.clear();
        run_link_id_.clear();
        run_bold_ = run_italic_ = in_run_ = false;
    }

    // Text into the paragraph as written, its emphasis and link marked where they change rather
    // than around each run, so that a word formatted in pieces stays one word: "**A**round",
    // "**Hel*lo***", never "**Hel****lo**". Marks stand next to the text, the white space around
    // them held back and written outside them, where they still read as emphasis.
    void put_text(std::string_view text, bool bold, bool italic, const std::string* url) {
        const std::string_view core = unicode::trim(text);
        // White space alone changes no marks: bold "a", a plain space and bold "b" give "**a b**".
        if (core.empty()) {
            held_space_.append(text);
            return;
        }
        // `core` is a view into `text`, so the pointer difference is the length of the leading
        // white space.
        const size_t lead = static_cast<size_t>(core.data() - text.data());
        // Marks are opened inside the link's brackets, so all of them must close before the link
        // does, as in "[**a**](url)".
        if (url != open_url_) {
            close_marks(0);
            close_link();
        }
        // Marks close from the innermost out, down to the first one no longer wanted.
        size_t keep = 0;
        while (keep < open_marks_.size() && (open_marks_[keep] == Mark::Bold ? bold : italic)) ++keep;
        // If Bold was opened outside Italic and is no longer wanted, both close here and Italic is
        // opened afresh below, which keeps the nesting proper.
        close_marks(keep);
        // The held space goes in after the old marks close and before new ones open: bold "a "
        // followed by plain "b" gives "**a** b".
        paragraph_text_.append(held_space_);
        paragraph_text_.append(text.substr(0, lead));
        held_space_.assign(text.substr(lead + core.size()));
        if (url && !open_url_) {
            paragraph_text_.push_back('[');
            open_url_ = url;
        }
        for (Mark m : {Mark::Bold, Mark::Italic}) {
            const bool wanted = m == Mark::Bold ? bold : italic;
            // Marks kept from the previous text are found here and not written twice. New ones
            // open Bold first, so Bold is the outer mark when both start together.
            if (wanted && std::find(open_marks_.begin(), open_marks_.end(), m) == open_marks_.end()) {
                paragraph_text_.append(m == Mark::Bold ? "**" : "*");
                open_marks_.push_back(m);
            }
        }
        paragraph_text_.append(core);
    }

    void close_marks(size_t keep) {
        for (; open_marks_.size() > keep; open_marks_.pop_back())
            paragraph_text_.append(open_marks_.back() == Mark::Bold ? "**" : "*");
    }

    void close_link() {
        // Call close_marks(0) first; marks still open would otherwise end up outside the brackets
        // they were opened in.
        if (!open_url_) return;
        paragraph_text_.append("](");
        paragraph_text_.append(text::md_escape::destination(*open_url_));
        paragraph_text_.push_back(')');
        open_url_ = nullptr;
    }

    // A line break between runs reads as one space.
    void line_break() {
        if (in_paragraph_) {
            // Space already held stands for the break, so "a " then a break then "b" gives "a b".
            // A break at the start or end of the paragraph is trimmed away later.
            if (held_space_.empty()) held_space_.push_back(' ');
        } else if (in_cell_paragraph_) {
            std::string& t = cell_paragraph_text_;
            if (!t.empty() && t.back() != ' ' && t.back() != '\t') t.push_back(' ');
        }
    }

    void finish_paragraph() {
        // Marks close before the link, and the held space is dropped after both, so no trailing
        // space gets between the text and its closing marks.
        close_marks(0);
        close_link();
        held_space_.clear();
        std::string_view text = unicode::trim(paragraph_text_);
        // A paragraph without text makes no block and does not raise the count.
        if (!text.empty()) {
            SlideBlock b = SlideBlock::paragraph(std::string(text));
            // A title shape lists only what names a bullet; a body shape lists everything that
            // does not turn bullets off.
            const bool list = shape_is_title_ ? bullet_ : !(bullet_none_ && !bullet_);
            if (list) {
                b.kind = SlideBlockKind::ListItem;
                b.ordered = numbered_;
                b.level = paragraph_level_;
            }
            // The block waits here rather than in the output, since finish_shape has yet to decide
            // whether it belongs to the title.
            shape_blocks_.push_back(std::move(b));
            ++added_;
        }
        paragraph_text_.clear();
        in_paragraph_ = false;
    }

    void finish_shape() {
        // The first title shape with text wins. One without text leaves the title unset for a
        // later shape, and title shapes after the winner become ordinary blocks.
        if (shape_is_title_ && !out_.title) {
            std::string title;
            // Title paragraphs become one line: "Results" and "2nd quarter" give "Results 2nd
            // quarter".
            for (const SlideBlock& b : shape_blocks_) append_spaced(title, b.text);
            if (!shape_blocks_.empty()) {
                out_.title = std::move(title);
                ++added_;
            }
        } else {
            // These blocks were counted when their paragraphs closed, so moving them does not
            // raise added_ again.
            for (SlideBlock& b : shape_blocks_) out_.blocks.push_back(std::move(b));
        }
        shape_blocks_.clear();
        shape_is_title_ = placeholder_seen_ = false;
    }

    // Appends at once, so a block pushed while a shape is open comes before that shape's
    // paragraphs.
    void push_block(SlideBlock block) {
        out_.blocks.push_back(std::move(block));
        ++added_;
    }

    const HyperlinkMap& links_;
    xml_walk::PartKind kind_;
    SlideMarkdownContent out_;
    uint64_t added_ = 0;  // blocks, title and references produced so far
    opc::AlternateContent alts_;

    uint64_t shape_depth_ = 0;
    bool shape_is_title_ = false;
    bool placeholder_seen_ = false;
    std::vector<SlideBlock> shape_blocks_;
    bool in_shape_body_ = false;
    bool in_paragraph_ = false;
    std::string paragraph_text_;
    bool in_paragraph_props_ = false;
    uint8_t paragraph_level_ = 0;
    bool bullet_ = false, numbered_ = false, bullet_none_ = false;
    bool in_run_ = false;
    std::string run_text_;
    bool run_bold_ = false, run_italic_ = false;
    std::string run_link_id_;
    // The order matters to close_marks, which pops from the back and so closes the innermost mark
    // first.
    enum class Mark { Bold, Italic };
    std::vector<Mark> open_marks_;           // emphasis open in the paragraph, outermost first
    const std::string* open_url_ = nullptr;  // the link open in the paragraph, into links_
    std::string held_space_;                 // white space after the last text, not yet written
    bool in_text_ = false;
    std::string text_buffer_;
    bool skip_field_ = false;
    bool in_table_ = false;
    std::vector<std::vector<std::string>> table_rows_;
    bool first_row_ = false;
    std::vector<std::string> row_cells_;
    bool in_cell_ = false;
    std::string cell_text_;
    bool in_cell_body_ = false;
    bool in_cell_paragraph_ = false;
    std::string cell_paragraph_text_;
    bool in_cell_text_ = false;
    std::string cell_text_buffer_;
    bool in_picture_ = false;
    std::optional<std::string> picture_alt_, picture_ref_;
    bool in_background_ = false;
    std::optional<std::string> background_ref_;
};

}  // namespace

Result<SlideMarkdownContent> parse_slide_for_markdown(ByteView xml, const HyperlinkMap& hyperlinks,
                                                      xml_walk::PartKind kind) {
    // A new parser for each call means no flag or buffer carries over from one part to the next.
    return MdSlideParser(hyperlinks, kind).run(xml);
}

}  // namespace brevora::pptx
