/*
 * Renders one page's blocks and pictures as Markdown, and separately rewrites contact tables found
 * in finished Markdown. The page function picks a renderer by block kind, drops items that come
 * out blank and puts a blank line between the rest. The contact pass first scans the text through
 * views, and splits it into lines for rebuilding only when a table qualifies. Scan and rebuild
 * share one test for a contact table and must agree on where a table starts and ends. Nothing is
 * kept between calls.
 */
#include "formats/pdf/output/markdown.h"

#include <algorithm>

#include "codecs/unicode.h"
#include "formats/pdf/layout/lines.h"
#include "text/blocks/markdown/line_rules.h"
#include "text/markdown_escape.h"

namespace brevora::pdf {

namespace {

// For blank text both this and trailing_ws give back the whole string, so a caller using the two
// together must rule blank text out first or the white space doubles.
std::string_view leading_ws(std::string_view s) { return s.substr(0, s.size() - unicode::trim_start(s).size()); }
std::string_view trailing_ws(std::string_view s) {
    std::string_view t = unicode::trim_end(s);
    return s.substr(t.size());
}

// Code as a fenced block, kept as it stands: its fence is longer than any run of backticks in it,
// so none of them closes it.
std::string fenced(std::string_view code) {
    if (unicode::is_blank(code)) return {};
    size_t longest = 0, run = 0;
    for (char c : code) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Three backticks at least: a longest run of two still gives three, a run of three gives four.
    const std::string fence(std::max<size_t>(3, longest + 1), '`');
    std::string out = fence;
    out.append("\n").append(code).append("\n").append(fence);
    return out;
}

}  // namespace

namespace markdown {

// Markers go inside the outer white space, since Markdown does not open emphasis before a blank: "
// a " with "*" becomes " *a* ". Blank text comes back unmarked.
std::string wrap(std::string_view text, std::string_view marker) {
    if (unicode::is_blank(text)) return std::string(text);
    std::string out(leading_ws(text));
    out.append(marker).append(unicode::trim(text)).append(marker).append(trailing_ws(text));
    return out;
}

std::string emphasised(const std::vector<Span>& line_spans) {
    // Lines joined may still cut a word between styles (a word broken over two lines).
    const auto restyled = lines::whole_word_styles(line_spans);
    // A reference into restyled or the argument, so restyled has to live as long as spans is read.
    const std::vector<Span>& spans = restyled ? *restyled : line_spans;
    std::string all;
    for (const Span& s : spans) all += s.text;
    if (unicode::is_blank(all)) return {};
    // Italics are all or nothing for the paragraph: one upright span with visible text turns them
    // off, while an upright span of blanks does not count.
    bool any_italic = false, italic = true;
    for (const Span& s : spans) {
        if (s.italic) any_italic = true;
        else if (!unicode::is_blank(s.text)) italic = false;
    }
    italic = italic && any_italic;
    // The paragraph is folded onto one line below: a line feed in it is a blank.
    const text::md_escape::Where body{0, false, false};
    std::string out;
    std::string plain;  // consecutive plain spans, escaped as one text
    // Escaping waits until a styled span or the end, so that a sequence split between two plain
    // spans reaches the escaper in one piece.
    auto flush_plain = [&] {
        text::md_escape::append_literal(out, plain, body);
        plain.clear();
    };
    for (const Span& s : spans) {
        size_t v = Style::non_blank_chars(s.text);
        // Bold needs at least three visible characters: a bold "ab" stays plain, "abc" gets its
        // stars. A link needs just one, so a linked bold "ab" keeps the link without stars.
        bool strong = v > 2 && s.bold, linked = s.link && v > 0;
        if (!strong && !linked) {
            plain += s.text;
            continue;
        }
        // The plain text held back precedes this span and must go out first, or the order of the
        // text changes.
        flush_plain();
        out.append(leading_ws(s.text));
        // The link encloses the stars, and the closing marks below mirror this order: a bold
        // linked " abc " gives " [**abc**](target) ".
        if (linked) out += '[';
        if (strong) out += "**";
        // After the marker the text no longer starts a line.
        text::md_escape::append_literal(out, unicode::trim(s.text), {0, false, linked});
        if (strong) out += "**";
        if (linked) out.append("](").append(text::md_escape::destination(*s.link)).append(")");
        out.append(trailing_ws(s.text));
    }
    flush_plain();
    // Blanks kept outside the markers of neighbouring spans can meet, so folding has to follow the
    // joining.
    out = unicode::collapse_white_space(out);
    // Goes around the finished text, bold included: a paragraph "abc" both bold and italic ends as
    // "***abc***".
    if (italic) out = wrap(out, "*");
    return out;
}

// The first row becomes the header and the widest row sets the column count, shorter rows being
// filled with empty cells: {a} and {b, c} give a header "| a |  |" above "| b | c |".
std::string table(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return {};
    size_t w = 0;
    for (const auto& r : rows) w = std::max(w, r.size());
    if (w == 0) return {};
    auto line = [&](const std::vector<std::string>& r) {
        std::string s = "| ";
        for (size_t k = 0; k < w; ++k) {
            if (k) s += " | ";
            // A cell holds the page's literal text, as a paragraph does.
            if (k < r.size()) text::md_escape::append_literal(s, unicode::trim(r[k]), {s.size(), false, false, true});
        }
        s += " |";
        return s;
    };
    std::string out = line(rows[0]);
    out += "\n|";
    // Written even for a single row, because a pipe table is recognised by this delimiter line.
    for (size_t k = 0; k < w; ++k) out += "---|";
    for (size_t i = 1; i < rows.size(); ++i) out += "\n" + line(rows[i]);
    return out;
}

std::string page(const std::vector<Item>& items) {
    std::string out;
    for (const Item& it : items) {
        std::string piece;
        if (auto* name = std::get_if<std::string>(&it.value)) {
            piece = "![](" + *name + ")";
        } else {
            // The variant has two alternatives; a third would need its own branch above, as this
            // get would throw on it.
            const Block& b = std::get<Block>(it.value);
            switch (b.kind) {
                case Block::Kind::Heading: {
                    std::string t;
                    for (const Span& s : b.spans) t += s.text;
                    std::string_view tt = unicode::trim(t);
                    // Headings join the bare span texts, without bold, italic or link marks. Level
                    // 2 gives "## ".
                    if (!tt.empty()) piece = std::string(b.level, '#') + " " + std::string(tt);
                    break;
                }
                case Block::Kind::Paragraph: piece = emphasised(b.spans); break;
                case Block::Kind::ListItem: {
                    std::string t = emphasised(b.spans);
                    std::string_view tt = unicode::trim(t);
                    // An item without text leaves no lone marker behind.
                    if (!tt.empty()) piece = b.marker + " " + std::string(tt);
                    break;
                }
                case Block::Kind::Table: piece = table(b.rows); break;
                case Block::Kind::Code:
                    // Only the first span is read, so a code block has to carry its whole text
                    // there.
                    if (!b.spans.empty()) piece = fenced(b.spans.front().text);
                    break;
            }
        }
        // Trimming serves the test alone; the piece is appended as it is, which keeps its own
        // white space.
        if (unicode::trim(piece).empty()) continue;
        if (!out.empty()) out += "\n\n";
        out += piece;
    }
    return out;
}

}  // namespace markdown

namespace author_block {

namespace {

// Empty cells are kept so that a cell's index stays its column: "| a | | b |" gives "a", "" and
// "b". Even an empty line yields one empty cell.
std::vector<std::string> split_row(std::string_view line) {
    std::string_view t = unicode::trim(line);
    if (!t.empty() && t.front() == '|') t.remove_prefix(1);
    if (!t.empty() && t.back() == '|') t.remove_suffix(1);
    std::vector<std::string> cells;
    size_t start = 0;
    for (;;) {
        size_t bar = t.find('|', start);
        // After a bar at the very end start equals the size, which substr accepts, giving an empty
        // last cell.
        std::string_view piece = t.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        cells.emplace_back(unicode::trim(piece));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return cells;
}

bool has_ws(std::string_view s) {
    size_t i = 0;
    while (i < s.size())
        if (unicode::is_white_space(unicode::next_cp(s, i))) return true;
    return false;
}

// A test of shape only: no white space, something before a single at sign, and after it a dot that
// is neither first nor last.
bool looks_like_email(std::string_view cell) {
    std::string_view t = unicode::trim(cell);
    if (t.empty() || has_ws(t)) return false;
    size_t at = t.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view dom = t.substr(at + 1);
    if (dom.empty() || dom.find('@') != std::string_view::npos || dom.find('.') == std::string_view::npos ||
        dom.front() == '.' || t.back() == '.')
        return false;
    return true;
}

std::optional<std::vector<std::string>> transpose_contact_block(const std::vector<std::string_view>& lines) {
    // Told before a cell is copied: two to five rows, and an e-mail address needs an at sign.
    size_t row_count = 0;
    bool at_sign = false;
    // The comma puts both updates under the if. Delimiter rows are left out, so a header with one
    // data row counts as two.
    for (auto l : lines)
        if (!text::markdown::is_delimiter_row(l)) ++row_count, at_sign = at_sign || l.find('@') != std::string_view::npos;
    if (row_count < 2 || row_count > 5 || !at_sign) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    for (auto l : lines)
        if (!text::markdown::is_delimiter_row(l)) rows.push_back(split_row(l));
    size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.size());
    if (width < 2) return std::nullopt;
    // Labels down the first column ("Telefon:", "E-Mail:") make it one contact's details, read row
    // by row, not several people's side by side.
    if (std::all_of(rows.begin(), rows.end(), [](const auto& r) {
            // An empty first cell is no label, so one such row keeps the table a candidate.
            std::string_view t = r.empty() ? std::string_view() : unicode::trim(r[0]);
            return !t.empty() && t.back() == ':';
        }))
        return std::nullopt;
    bool contact = false;
    for (const auto& r : rows) {
        size_t filled = 0, mails = 0;
        for (const auto& c : r) {
            if (c.empty()) continue;
            ++filled;
            if (looks_like_email(c)) ++mails;
        }
        // One row with addresses in at least half of its filled cells is enough: two of four
        // qualify, one of three does not. Without the test for filled, a blank row would pass as 0
        // >= 0.
        if (filled > 0 && 2 * mails >= filled) contact = true;
    }
    if (!contact) return std::nullopt;
    std::vector<std::string> out;
    // Reads down each column: rows "A | B" and "1 | 2" become the lines "A, 1" and "B, 2". Short
    // rows and empty cells are skipped, so no stray comma appears.
    for (size_t k = 0; k < width; ++k) {
        std::string line;
        for (const auto& r : rows) {
            if (k >= r.size() || r[k].empty()) continue;
            if (!line.empty()) line += ", ";
            line += r[k];
        }
        if (!line.empty()) out.push_back(std::move(line));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool starts_with_bar(std::string_view l) {
    std::string_view t = unicode::trim_start(l);
    return !t.empty() && t.front() == '|';
}

// The text's lines (a carriage return before a line feed left out), one at a time.
struct LineReader {
    // Lines are handed out as views into this text, which must outlive them. A final line feed
    // adds no empty line after it.
    std::string_view s;
    size_t start = 0;
    bool next(std::string_view& l) {
        if (start >= s.size()) return false;
        size_t nl = s.find('\n', start);
        l = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !l.empty() && l.back() == '\r') l.remove_suffix(1);
        start = nl == std::string_view::npos ? s.size() : nl + 1;
        return true;
    }
};

// Whether some table of the text is a contact block; reads the lines in place.
bool has_contact_block(std::string_view text) {
    // Slides a window of two lines, since a table starts only where a line with a bar is followed
    // by a delimiter row.
    LineReader r{text};
    std::string_view cur, next;
    if (!r.next(cur)) return false;
    bool more = r.next(next);
    while (more) {
        if (!starts_with_bar(cur) || !text::markdown::is_delimiter_row(next)) {
            cur = next;
            more = r.next(next);
            continue;
        }
        std::vector<std::string_view> tbl{cur, next};
        std::string_view l;
        // Tells the two ends of the row loop apart: it stays false when the text runs out, and
        // turns true when a line without a bar stops the table.
        more = false;
        while (r.next(l)) {
            if (!starts_with_bar(l)) {
                more = true;
                break;
            }
            tbl.push_back(l);
        }
        if (transpose_contact_block(tbl)) return true;
        if (!more) return false;
        // The line that ended the table is already consumed, so it re-enters the window here;
        // otherwise the scan would skip it.
        cur = l;
        more = r.next(next);
    }
    return false;
}

}  // namespace

std::string normalize(std::string text) {
    if (text.find('|') == std::string::npos) return text;
    // Most documents hold no contact block: find one before copying any line.
    if (!has_contact_block(text)) return text;
    // Views into text, which must stay unchanged until out holds its copies.
    std::vector<std::string_view> lines;
    std::string_view s = text;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        std::string_view l = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    std::vector<std::string> out;
    bool changed = false;
    size_t i = 0;
    while (i < lines.size()) {
        // The same start of a table as in has_contact_block; if the two drift apart, a block found
        // there may be missed here.
        if (starts_with_bar(lines[i]) && i + 1 < lines.size() && text::markdown::is_delimiter_row(lines[i + 1])) {
            size_t end = i + 2;
            while (end < lines.size() && starts_with_bar(lines[end])) ++end;
            std::vector<std::string_view> tbl(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                              lines.begin() + static_cast<std::ptrdiff_t>(end));
            if (auto cols = transpose_contact_block(tbl)) {
                for (auto& c : *cols) out.push_back(std::move(c));
                changed = true;
            } else {
                // Other tables go back line by line, delimiter row included.
                for (auto l : tbl) out.emplace_back(l);
            }
            i = end;
            continue;
        }
        out.emplace_back(lines[i]);
        ++i;
    }
    if (!changed) return text;
    std::string r;
    for (size_t k = 0; k < out.size(); ++k) {
        if (k) r += '\n';
        r += out[k];
    }
    return r;
}

}  // namespace author_block

}  // namespace brevora::pdf
