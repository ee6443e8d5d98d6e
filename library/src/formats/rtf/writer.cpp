/*
 * Builds Markdown in one growing string, with offsets into it marking where the open span, the
 * open link and the block's content begin. Text enters through push_text, which flushes a pending
 * prefix, switches spans when the flags change and lets append escape by kind. Calls that add
 * structure, lines or links close the span first, because its opening markers are already in the
 * string. finish then rebuilds the result line by line.
 */
#include "formats/rtf/writer.h"

#include "codecs/unicode.h"
#include "text/markdown_escape.h"

namespace brevora::rtf::writer {

namespace {

constexpr size_t BLANK_LINES_KEPT = 2;

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Byte length of the leading white space of `s`.
size_t leading_ws(std::string_view s) { return s.size() - unicode::trim_start(s).size(); }

bool only_ws(std::string_view s) {
    // Most runs start with a letter: settle that without decoding.
    if (!s.empty() && static_cast<unsigned char>(s[0]) < 0x80 && !is_ascii_space(static_cast<unsigned char>(s[0])))
        return false;
    return unicode::is_blank(s);
}

}  // namespace

void trim_in_place(std::string& s) {
    // `kept` views into `s`, so both offsets are taken before `s` changes; the tail is cut first,
    // while `start` still counts from the old front.
    std::string_view kept = unicode::trim(s);
    size_t start = static_cast<size_t>(kept.data() - s.data());
    size_t len = kept.size();
    s.resize(start + len);
    s.erase(0, start);
}

void Out::at_line_start() {
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
}

void Out::write_prefix() {
    if (!prefix) return;
    std::string p = std::move(*prefix);
    prefix.reset();
    close_span();
    at_line_start();
    text += p;
    content_start = text.size();
}

void Out::append(std::string_view s, Literal kind) {
    switch (kind) {
        case Literal::Body: text::md_escape::append_literal(text, s, {content_start, true, link.has_value()}); break;
        case Literal::Heading: text += s; break;
        case Literal::Cell: text::md_escape::append_cell_text(text, s); break;
    }
}

void Out::push_text(std::string_view s, bool b, bool i, Literal kind) {
    if (s.empty()) return;
    write_prefix();
    // White space joins whatever span is open, even with other flags: bold "a", plain " ", bold
    // "b" gives "**a b**", not two spans.
    if ((b == bold && i == italic) || only_ws(s)) {
        append(s, kind);
        return;
    }
    close_span();
    // Leading white space goes before the markers, so bold " x" becomes " **x**".
    size_t lead = leading_ws(s);
    text += s.substr(0, lead);
    if (b) text += "**";
    if (i) text += "*";
    bold = b;
    italic = i;
    span_start = text.size();
    append(s.substr(lead), kind);
}

void Out::close_span() {
    if (!bold && !italic) return;
    std::string_view span = std::string_view(text).substr(span_start);
    std::string_view kept = unicode::trim_end(span);
    if (!unicode::trim_start(kept).empty()) {
        // Copied, since `span` views the string about to be cut; bold "x " ends as "**x** ".
        std::string trailing(span.substr(kept.size()));
        text.resize(span_start + kept.size());
        if (italic) text += "*";
        if (bold) text += "**";
        text += trailing;
    } else {
        std::string ws(span);
        // Steps back over the opening markers: one byte for italic, two for bold, three for both.
        text.resize(span_start - (italic ? 1 : 0) - (bold ? 2 : 0));
        text += ws;
    }
    bold = false;
    italic = false;
}

void Out::push_structural(std::string_view s) {
    close_span();
    text += s;
    content_start = text.size();
}

void Out::push_line(std::string_view s) {
    close_span();
    at_line_start();
    text += s;
    text.push_back('\n');
}

void Out::break_line() {
    close_span();
    prefix.reset();
    // Unconditional, unlike at_line_start, so repeated calls produce blank lines.
    text.push_back('\n');
}

void Out::open_row() {
    close_span();
    prefix.reset();
    at_line_start();
    text += "| ";
}

void Out::open_link() {
    close_span();
    text += "[";
    link = text.size();
}

void Out::close_link(std::string_view url) {
    close_span();
    if (!link) return;
    size_t start = *link;
    link.reset();
    if (!unicode::is_blank(std::string_view(text).substr(start))) {
        text += "](";
        text += text::md_escape::destination(url);
        text += ")";
    } else {
        // `start - 1` is the "[", so the bracket and the blank text both go.
        text.resize(start - 1);
        append(url, Literal::Body);
    }
}

std::string Out::finish() && {
    close_span();
    std::string out;
    out.reserve(text.size());
    std::string_view all = text;
    size_t blanks = 0;
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t nl = all.find('\n', pos);
        size_t end = nl == std::string_view::npos ? all.size() : nl;
        std::string_view line = unicode::trim_end(all.substr(pos, end - pos));
        if (line.empty()) {
            if (++blanks <= BLANK_LINES_KEPT) out.push_back('\n');
        } else {
            blanks = 0;
            // Always finds a character, as `line` is non-empty after trimming.
            size_t lead = line.find_first_not_of(' ');
            out += line.substr(lead);
            out.push_back('\n');
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    trim_in_place(out);
    return out;
}

}  // namespace brevora::rtf::writer
