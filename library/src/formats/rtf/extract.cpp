#include "formats/rtf/extract.h"

#include <algorithm>
#include <array>

#include "formats/rtf/lists.h"
#include "formats/rtf/meta.h"
#include "formats/rtf/number.h"
#include "formats/rtf/words.h"
#include "base/core_limits.h"
#include "codecs/unicode.h"
#include "base/ascii.h"

namespace brevora::rtf::extract {

namespace {

using words::Word;



// Bytes that end a run of ordinary text.
constexpr std::array<bool, 256> SPECIAL = byte_set("\\{}\r\n");

}  // namespace

void end_block(State& st, Block kind) {
    st.gap = true;
    st.ended = kind;
    st.para_list = false;
    st.held.clear();
}

void open_block(State& st, Block next) {
    if (!st.gap) return;
    st.gap = false;
    if (next == Block::Plain || next != st.ended) st.out.text.push_back('\n');
    // Held white space starts a plain paragraph's line; before a marker or a row it means nothing.
    if (!st.held.empty() && next == Block::Plain && !st.out.prefix)
        st.out.push_text(st.held, false, false, writer::Literal::Body);
    st.held.clear();
}

namespace {

struct Emphasis {
    bool bold;
    bool italic;
};

// No emphasis markers inside headings.
Emphasis emphasis(const State& st, const GroupState& g) {
    if (st.heading) return {false, false};
    return {g.bold, g.italic};
}

// Inside a row no prefix is written; a pending list marker makes the paragraph a list item.
void settle_prefix(State& st) {
    if (st.in_row) st.out.prefix.reset();
    if (st.out.prefix && st.prefix_list) st.para_list = true;
}

// The kind of block the next text starts: a list item when a list marker is pending.
Block next_block(const State& st) { return st.out.prefix && st.prefix_list ? Block::List : Block::Plain; }

// Body text goes through here. A pipe-table row must stay on one line, so inside a row no
// heading or list prefix is written (it would start a new line). After a paragraph end, white
// space waits until the next block shows whether it is a list item.
void write_text(State& st, const GroupState& g, std::string_view text) {
    settle_prefix(st);
    if (st.gap) {
        if (!st.out.prefix && unicode::is_blank(text)) {
            st.held += text;
            return;
        }
        open_block(st, next_block(st));
    }
    Emphasis e = emphasis(st, g);
    using writer::Literal;
    st.out.push_text(text, e.bold, e.italic, st.in_row ? Literal::Cell : st.heading ? Literal::Heading : Literal::Body);
}

void push_char(State& st, const GroupState& g, char32_t c) {
    std::string s;
    unicode::append_utf8(s, c);
    write_text(st, g, s);
}

// Where a character that is not 8-bit text goes: the list text, the field instruction, the
// writer, or nowhere. Field instructions keep theirs so that none leaks into the body.
void route_char(State& st, const GroupState& g, char32_t c) {
    if (g.listtext) unicode::append_utf8(st.list_text, c);
    else if (g.fldinst) unicode::append_utf8(st.field_inst, c);
    else if (!skipped(g)) push_char(st, g, c);
}

std::string heading_prefix(uint8_t level) {
    std::string p(level, '#');
    p.push_back(' ');
    return p;
}

}  // namespace

void flush_raw(State& st, const GroupState& g) {
    if (st.raw.empty()) return;
    st.high_pending = false;
    if (skipped(g) || g.symbol) {
        st.raw.clear();
        return;
    }
    st.scratch.clear();
    encoding::append_decoded(st.scratch, st.raw, g.encoding);
    st.raw.clear();
    // A NUL byte ("\'00" or a raw one) is never text either; see push_unicode.
    std::erase(st.scratch, '\0');
    if (g.listtext) st.list_text += st.scratch;
    else if (g.fldinst) st.field_inst += st.scratch;
    else write_text(st, g, st.scratch);
}

void push_literal(State& st, const GroupState& g, char32_t c) {
    flush_raw(st, g);
    st.high_pending = false;
    route_char(st, g, c);
}

void push_unicode(State& st, const GroupState& g, int32_t p) {
    if (skipped(g)) return;
    int64_t v = p < 0 ? int64_t{p} + 65536 : int64_t{p};
    char32_t c;
    if (v >= 0xD800 && v <= 0xDBFF) {
        st.high_pending = true;
        st.high = static_cast<uint16_t>(v);
        return;
    }
    if (v >= 0xDC00 && v <= 0xDFFF) {
        if (!st.high_pending) return;
        st.high_pending = false;
        c = 0x10000 + (char32_t{st.high} - 0xD800) * 1024 + (static_cast<char32_t>(v) - 0xDC00);
    } else {
        st.high_pending = false;
        c = v < 0 || v > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(v);
        // A NUL is never text (and "\u0", like any number past the 32-bit range, gives one):
        // it would only break the stores chunks go to.
        if (c == 0) return;
        if (g.symbol && c >= 0xE000 && c <= 0xF8FF) return;
    }
    route_char(st, g, c);
}

void set_heading(State& st, bool active, uint8_t level) {
    bool was = st.heading;
    st.heading = active;
    st.heading_level = active ? level : 0;
    if (active) {
        st.out.prefix = heading_prefix(level);
        st.prefix_list = false;
    } else if (was) {
        st.out.prefix.reset();
    }
}

void requeue_heading(State& st) {
    if (!st.heading) return;
    st.out.prefix = heading_prefix(st.heading_level);
    st.prefix_list = false;
}

std::optional<std::string> hyperlink_target(std::string_view instruction) {
    constexpr std::string_view KEYWORD = "HYPERLINK";
    std::string_view t = unicode::trim(instruction);
    if (t.substr(0, KEYWORD.size()) != KEYWORD) return std::nullopt;
    std::string_view rest = unicode::trim(t.substr(KEYWORD.size()));
    std::string_view target;
    if (!rest.empty() && rest.front() == '"') {
        // The quoted target ends at its closing quote; switches such as \o "tip" may follow.
        size_t begin = rest.find_first_not_of('"');
        if (begin == std::string_view::npos) return std::nullopt;
        size_t end = rest.find('"', begin);
        target = rest.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    } else {
        // A bare target runs up to the first switch.
        target = rest;
        for (size_t k = 0; k + 1 < target.size(); ++k) {
            if ((target[k] == ' ' || target[k] == '\t') && target[k + 1] == '\\') {
                target = target.substr(0, k);
                break;
            }
        }
    }
    target = unicode::trim(target);
    while (!target.empty() && target.front() == '"') target.remove_prefix(1);
    while (!target.empty() && target.back() == '"') target.remove_suffix(1);
    target = unicode::trim(target);
    if (target.empty() || target.front() == '\\') return std::nullopt;
    return std::string(target);
}

namespace {

class Pass {
public:
    Pass(std::string_view doc, encoding::Encoding doc_encoding) : d_(doc) {
        st_.fonts = fonts::parse(doc, doc_encoding);
        st_.styles = styles::parse(doc, doc_encoding);
        GroupState bottom;
        bottom.encoding = doc_encoding;
        st_.stack.reserve(64);
        st_.stack.push_back(bottom);
    }

    std::string run() && {
        const size_t n = d_.size();
        while (i_ < n) {
            unsigned char c = byte(i_);
            switch (c) {
                case '\\': control(); break;
                case '{': open_group(); break;
                case '}': close_group(); break;
                case '\r':
                case '\n': ++i_; break;
                default: text_run(); break;
            }
        }
        flush_raw(st_, top());
        return std::move(st_.out).finish();
    }

private:
    unsigned char byte(size_t k) const { return static_cast<unsigned char>(d_[k]); }
    GroupState& top() { return st_.stack.back(); }

    void text_run() {
        if (st_.fallback_left > 0) {
            --st_.fallback_left;
            ++i_;
            return;
        }
        size_t j = i_ + 1;
        while (j < d_.size() && !SPECIAL[byte(j)]) ++j;
        if (!skipped(top())) st_.raw.append(d_.substr(i_, j - i_));
        i_ = j;
    }

    void open_group() {
        ++i_;
        GroupState& g = top();
        if (!skipped(g)) flush_raw(st_, g);
        if (st_.stack.size() >= limits::RTF_MAX_GROUP_DEPTH) {
            ++st_.uncounted_depth;
            return;
        }
        GroupState child = g;
        child.link = 0;  // only the group that opened a link closes it
        st_.stack.push_back(child);
    }

    void close_group() {
        ++i_;
        GroupState& g = top();
        if (st_.uncounted_depth > 0) {
            --st_.uncounted_depth;
            if (!skipped(g)) flush_raw(st_, g);
            return;
        }
        if (!skipped(g)) {
            flush_raw(st_, g);
            if (g.listtext) {
                std::string marker = lists::marker_for(st_.list_text);
                st_.list_text.clear();
                if (!st_.out.prefix) {
                    st_.out.prefix = std::move(marker);
                    st_.prefix_list = true;
                }
            }
            if (g.fldinst) {
                std::string inst = std::move(st_.field_inst);
                st_.field_inst.clear();
                if (auto target = hyperlink_target(inst)) st_.pending_link = std::move(target);
            }
        }
        if (g.link != 0) st_.out.close_link(st_.links.at(g.link - 1));
        if (st_.stack.size() > 1) st_.stack.pop_back();
    }

    void control() {
        const size_t n = d_.size();
        if (i_ + 1 >= n) {  // a lone backslash at the end
            i_ = n;
            return;
        }
        unsigned char next = byte(i_ + 1);
        if (ascii_is_alpha(next)) {
            control_word();
        } else {
            control_symbol(next);
        }
    }

    void control_word() {
        const size_t n = d_.size();
        size_t j = i_ + 1;
        while (j < n && ascii_is_alpha(byte(j))) ++j;
        std::string_view name = d_.substr(i_ + 1, j - i_ - 1);
        bool has_param = false;
        int32_t param = 0;
        if (j < n && (ascii_is_digit(byte(j)) || (byte(j) == '-' && j + 1 < n && ascii_is_digit(byte(j + 1))))) {
            ParsedNumber p = parse_signed(d_, j);
            has_param = true;
            param = p.value;
            j = p.end;
        }
        if (j < n && byte(j) == ' ') ++j;
        i_ = j;
        apply(words::classify(name), has_param, param);
    }

    // A paragraph end ("\par", "\page", "\sect"; a backslash before a line end leaves the row
    // count alone). The blank line that parts it from the next block waits for that block.
    void paragraph_end(GroupState& g, bool reset_rows) {
        flush_raw(st_, g);
        if (skipped(g)) return;
        if (st_.in_row) {
            cell_paragraph();
            return;
        }
        if (reset_rows) st_.rows = 0;
        // An empty paragraph right after a paragraph end adds no line: the blank line that parts
        // two blocks is written once, when the next one starts.
        if (st_.gap) st_.out.prefix.reset();
        else st_.out.break_line();
        requeue_heading(st_);
        end_block(st_, st_.para_list ? Block::List : Block::Plain);
    }

    // "\line": a new line inside the paragraph.
    void line_break(GroupState& g) {
        flush_raw(st_, g);
        if (skipped(g)) return;
        if (st_.in_row) {
            cell_paragraph();
            return;
        }
        open_block(st_, next_block(st_));
        st_.rows = 0;
        st_.out.break_line();
        requeue_heading(st_);
    }

    void open_row() {
        open_block(st_, Block::Row);
        st_.out.open_row();
        st_.in_row = true;
    }

    // Paragraphs of one table cell are joined by a space: a line feed would cut the pipe row.
    void cell_paragraph() {
        st_.out.prefix.reset();
        st_.out.push_structural(" ");
    }

    void apply(Word w, bool has_param, int32_t param) {
        GroupState& g = top();
        switch (w) {
            case Word::Unknown: break;
            case Word::Break: paragraph_end(g, true); break;
            case Word::LineBreak: line_break(g); break;
            case Word::Bold:
                flush_raw(st_, g);
                g.bold = !has_param || param != 0;
                break;
            case Word::Italic:
                flush_raw(st_, g);
                g.italic = !has_param || param != 0;
                break;
            case Word::Plain:
                flush_raw(st_, g);
                g.bold = false;
                g.italic = false;
                break;
            case Word::Font:
                if (!has_param) break;
                flush_raw(st_, g);
                if (auto it = st_.fonts.find(param); it != st_.fonts.end()) {
                    g.encoding = it->second.encoding;
                    g.symbol = it->second.symbol;
                }
                break;
            case Word::AnsiCpg:
                if (has_param) g.encoding = encoding::codepage_to_encoding(static_cast<uint32_t>(param));
                break;
            case Word::Uc:
                if (has_param) g.uc = std::max(param, 0);
                break;
            case Word::U:
                if (!has_param) break;
                flush_raw(st_, g);
                push_unicode(st_, g, param);
                st_.fallback_left = g.uc;
                break;
            case Word::Upr: g.skip = true; break;
            case Word::Ud:
                if (!g.info) g.skip = false;
                break;
            case Word::Info:
                g.skip = true;
                g.info = true;
                break;
            case Word::ListText:
                g.skip = true;
                g.listtext = true;
                break;
            case Word::FldInst:
                g.skip = true;
                g.fldinst = true;
                break;
            case Word::FldRslt: field_result(g); break;
            case Word::Style:
                // The list text's own "\pard\plain \s.." formats only the number, not the
                // paragraph it numbers: a heading keeps its level.
                if (!has_param || skipped(g) || g.listtext) break;
                if (auto it = st_.styles.find(param); it != st_.styles.end()) set_heading(st_, true, it->second);
                else set_heading(st_, false, 0);
                break;
            case Word::Pard:
                if (skipped(g) || g.listtext) break;
                if (st_.heading) st_.out.prefix.reset();
                st_.heading = false;
                break;
            case Word::Tab:
                flush_raw(st_, g);
                route_char(st_, g, U'\t');
                break;
            case Word::Bullet: bullet(g); break;
            case Word::LQuote: push_literal(st_, g, U'\u2018'); break;
            case Word::RQuote: push_literal(st_, g, U'\u2019'); break;
            case Word::LDblQuote: push_literal(st_, g, U'\u201C'); break;
            case Word::RDblQuote: push_literal(st_, g, U'\u201D'); break;
            case Word::EmDash: push_literal(st_, g, U'\u2014'); break;
            case Word::EnDash: push_literal(st_, g, U'\u2013'); break;
            case Word::RowStart:
                if (skipped(g) || st_.in_row) break;
                flush_raw(st_, g);
                open_row();
                st_.cells = 0;
                break;
            case Word::CellEnd: cell_end(g); break;
            case Word::RowEnd: row_end(g); break;
            case Word::Destination: g.skip = true; break;
            case Word::Bin: {
                // The binary data's length is bounded by what the document still holds.
                uint64_t len = has_param && param > 0 ? static_cast<uint64_t>(param) : 0;
                i_ += static_cast<size_t>(std::min<uint64_t>(len, d_.size() - i_));
                break;
            }
        }
    }

    // A field's result: the text of the link its instruction named, when it named one.
    void field_result(GroupState& g) {
        if (skipped(g) || !st_.pending_link) return;
        flush_raw(st_, g);
        st_.links.push_back(std::move(*st_.pending_link));
        st_.pending_link.reset();
        g.link = static_cast<uint32_t>(st_.links.size());
        open_block(st_, next_block(st_));
        // A link that opens a list item or a heading goes after its marker.
        settle_prefix(st_);
        st_.out.write_prefix();
        st_.out.open_link();
    }

    void bullet(GroupState& g) {
        flush_raw(st_, g);
        if (g.listtext) unicode::append_utf8(st_.list_text, U'\u2022');
        else if (g.fldinst) unicode::append_utf8(st_.field_inst, U'\u2022');
        else if (!skipped(g)) {
            open_block(st_, Block::List);
            st_.para_list = true;
            st_.out.push_structural("- ");
        }
    }

    void cell_end(GroupState& g) {
        flush_raw(st_, g);
        if (skipped(g)) return;
        if (st_.in_row) {
            ++st_.cells;
        } else {
            open_row();
            st_.cells = 1;
        }
        st_.out.push_structural(" | ");
    }

    void row_end(GroupState& g) {
        flush_raw(st_, g);
        if (skipped(g)) return;
        uint64_t count = st_.cells;
        st_.out.break_line();
        if (count > 0 && st_.rows == 0) {
            std::string sep = "|";
            sep.reserve(1 + count * 6);
            for (uint64_t k = 0; k < count; ++k) sep += " --- |";
            st_.out.push_line(sep);
        }
        ++st_.rows;
        st_.in_row = false;
        end_block(st_, Block::Row);
    }

    void control_symbol(unsigned char sym) {
        GroupState& g = top();
        const size_t n = d_.size();
        switch (sym) {
            case '*':
                g.skip = true;
                i_ += 2;
                return;
            case '\'': {
                if (i_ + 3 >= n) {  // fewer than two digits left
                    i_ += 2;
                    return;
                }
                int hi = ascii_hex_value(byte(i_ + 2));
                int lo = ascii_hex_value(byte(i_ + 3));
                i_ += 4;
                if (hi < 0 || lo < 0) return;
                if (st_.fallback_left > 0) --st_.fallback_left;
                else if (!skipped(g)) st_.raw.push_back(static_cast<char>(hi * 16 + lo));
                return;
            }
            case '\\':
            case '{':
            case '}':
                i_ += 2;
                push_literal(st_, g, sym);
                return;
            case '_':
            case '~':
                i_ += 2;
                flush_raw(st_, g);
                st_.high_pending = false;
                route_char(st_, g, sym == '_' ? U'-' : U'\u00A0');
                return;
            case '\n':
            case '\r':
                i_ += 2;
                paragraph_end(g, false);
                return;
            default:
                i_ += 2;
                return;
        }
    }

    std::string_view d_;
    size_t i_ = 0;
    State st_;
};

}  // namespace

RtfDoc extract(std::string_view doc) {
    encoding::Encoding doc_encoding = encoding::detect_ansicpg(doc);
    RtfDoc result;
    result.title = meta::extract_field(doc, "{\\title", doc_encoding);
    result.author = meta::extract_field(doc, "{\\author", doc_encoding);
    result.body = Pass(doc, doc_encoding).run();
    return result;
}

std::string to_markdown(RtfDoc doc) {
    std::string_view title = doc.title ? unicode::trim(*doc.title) : std::string_view{};
    if (title.empty()) {
        writer::trim_in_place(doc.body);
        return std::move(doc.body);
    }
    std::string out = "# ";
    out.reserve(title.size() + doc.body.size() + 4);
    out += title;
    out += "\n\n";
    out += doc.body;
    writer::trim_in_place(out);
    return out;
}

}  // namespace brevora::rtf::extract
