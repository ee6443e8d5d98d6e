#include "text/blocks/html/to_markdown.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/blocks/html/tags.h"
#include "text/markdown_escape.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::text::html {

namespace {

using text::html::HtmlBlock;
using text::html::HtmlBlockKind;

// Literal text of a block, escaped or not; a line starts where it is appended.
void append_text(std::string& out, std::string_view text, Literal literal) {
    if (literal == Literal::AsWritten) return void(out.append(text));
    text::md_escape::append_literal(out, text, {out.size(), true, false});
}

// A heading's title after its marker: inline markup escaped as in paragraphs (a "<b>" the page
// wrote as "&lt;b&gt;" stays text); nothing starts a block there. A closing run of "#" after a
// blank, or a title of only "#", is escaped too: a Markdown reader drops it as the marker's end.
void append_heading_title(std::string& out, std::string_view title, Literal literal) {
    if (literal == Literal::AsWritten) return void(out.append(title));
    const size_t begin = out.size();
    // The marker stands right before the title: no line starts there.
    text::md_escape::append_literal(out, title, {begin - 2, false, false});
    size_t run = out.size();
    while (run > begin && out[run - 1] == '#') --run;
    if (run < out.size() && (run == begin || out[run - 1] == ' ' || out[run - 1] == '\t')) out.insert(run, 1, '\\');
}

std::string render_list(const HtmlBlock& b, Literal literal) {
    std::string out;
    size_t number = b.first_number - 1;
    for (std::string_view line : text::lines(b.text)) {
        ++number;  // every line counts, also those left out
        std::string_view t = unicode::trim(line);
        if (t.empty()) continue;
        if (!out.empty()) out.push_back('\n');
        if (b.ordered) {
            out.append(std::to_string(number));
            out.append(". ");
        } else {
            out.append("- ");
        }
        append_text(out, t, literal);
    }
    return out;
}

// A table's rows are padded to its widest: each row is charged before it is written, so one wide
// row over many narrow ones cannot write past the budget.
std::string render_table(const HtmlBlock& b, OutputBudget* counted) {
    std::vector<std::vector<std::string>> rows;
    size_t columns = 0;
    for (std::string_view line : text::lines(b.text)) {
        std::vector<std::string> cells;
        size_t at = 0;
        for (;;) {
            size_t sep = line.find(" | ", at);
            std::string_view raw = line.substr(at, sep == std::string_view::npos ? std::string_view::npos : sep - at);
            std::string cell;
            for (char c : unicode::trim(raw)) {
                if (c == '|') cell.append("\\|");
                else if (c == '\n' || c == '\r') cell.push_back(' ');
                else cell.push_back(c);
            }
            cells.push_back(std::move(cell));
            if (sep == std::string_view::npos) break;
            at = sep + 3;
        }
        columns = std::max(columns, cells.size());
        rows.push_back(std::move(cells));
    }
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (counted) {
            size_t bytes = 2 + columns * 3 + (r == 0 && rows.size() > 1 ? 2 + columns * 6 : 0);
            for (const std::string& c : rows[r]) bytes += c.size();
            if (!counted->take(bytes)) return {};
        }
        out.push_back('|');
        for (size_t c = 0; c < columns; ++c) {
            out.push_back(' ');
            if (c < rows[r].size()) out.append(rows[r][c]);
            out.append(" |");
        }
        out.push_back('\n');
        if (r == 0 && rows.size() > 1) {
            out.push_back('|');
            for (size_t c = 0; c < columns; ++c) out.append(" --- |");
            out.push_back('\n');
        }
    }
    return std::string(unicode::trim_end(out));
}

// Paragraph, list and heading text is the page's literal text: a "<b>" that the page wrote as
// "&lt;b&gt;", or a line that starts "- " or "1. ", is escaped so that it reads back as text, not
// as markup.
std::string render_block(const HtmlBlock& b, Literal literal, OutputBudget* counted) {
    switch (b.kind) {
        case HtmlBlockKind::Heading: {
            std::string out(b.level, '#');
            out.push_back(' ');
            append_heading_title(out, unicode::trim(b.text), literal);
            return out;
        }
        case HtmlBlockKind::Paragraph: {
            std::string out;
            append_text(out, unicode::trim(b.text), literal);
            return out;
        }
        case HtmlBlockKind::Code: {
            std::string out = "```\n";
            out.append(unicode::trim_end(b.text));
            out.append("\n```");
            return out;
        }
        case HtmlBlockKind::List: return render_list(b, literal);
        case HtmlBlockKind::Table: return render_table(b, counted);
    }
    return {};
}

}  // namespace

std::string blocks_to_markdown(const std::vector<HtmlBlock>& blocks, Literal literal, OutputBudget* counted) {
    std::string out;
    for (const auto& b : blocks) {
        std::string r = render_block(b, literal, counted);
        // A table charged its rows as they were written; any other block costs about its text.
        if (counted && (b.kind == HtmlBlockKind::Table ? counted->used() > counted->limit() : !counted->take(r.size())))
            return {};
        if (unicode::is_blank(r)) continue;
        if (!out.empty()) out.append("\n\n");
        out.append(r);
    }
    // Runs of three or more line feeds become one blank line, in place: what lies between line
    // feeds moves down whole, found by search rather than byte by byte.
    char* const d = out.data();
    const size_t n = out.size();
    size_t kept = 0;
    for (size_t i = 0; i < n;) {
        const void* hit = std::memchr(d + i, '\n', n - i);
        const size_t nl = hit ? static_cast<size_t>(static_cast<const char*>(hit) - d) : n;
        if (kept != i) std::memmove(d + kept, d + i, nl - i);
        kept += nl - i;
        size_t run = nl;
        while (run < n && d[run] == '\n') ++run;
        for (size_t k = nl; k < std::min(run, nl + 2); ++k) d[kept++] = '\n';
        i = run;
    }
    out.resize(kept);
    // Mostly nothing is left to trim: the text goes out as it is, not copied.
    const std::string_view trimmed = unicode::trim(out);
    if (trimmed.size() == out.size()) return out;
    return std::string(trimmed);
}

std::string html_to_markdown_str(std::string_view html, Literal literal, OutputBudget* counted) {
    return blocks_to_markdown(text::html::parse_html_blocks(text::html::remove_comments(html), counted), literal,
                              counted);
}

std::string owned_html_to_markdown(std::string html, Literal literal, OutputBudget* counted) {
    text::html::remove_comments_in_place(html);
    return blocks_to_markdown(text::html::parse_owned_html_blocks(std::move(html), counted), literal, counted);
}

}  // namespace brevora::text::html
