// The Markdown writer behind the RTF extractor. The extractor decides what is a paragraph,
// heading, list item, cell or link; the writer turns that into Markdown: emphasis markers that hug
// their text and never wrap bare white space, a pending line prefix, pipe-table rows, link syntax,
// and the final line tidying. It never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::rtf::writer {

// How a piece of text is written: body text with a backslash before what would read as markup;
// a heading's text and a cell's text as they stand (neither is stripped of inline markup), the
// cell's "|" escaped.
enum class Literal : uint8_t { Body, Heading, Cell };

struct Out {
    std::optional<size_t> link;         // where an open link's text starts (just after its "[")
    std::string text;                   // the Markdown so far
    std::optional<std::string> prefix;  // pending line prefix ("## ", "1. "), set and dropped by the extractor
    size_t span_start = 0;              // where the open span's text starts (just after its markers)
    size_t content_start = 0;           // where the text after the last prefix or structure starts
    bool bold = false;                  // markers of the open span; both false: no span open
    bool italic = false;

    // Writes `s` (after any pending prefix, at line start) inside a span with these markers; a
    // change of markers closes the open span first. White space alone never opens a span.
    void push_text(std::string_view s, bool b, bool i, Literal kind = Literal::Body);
    // Writes the pending prefix, if any, at line start.
    void write_prefix();
    // Writes `s` as it is, outside any span, without the pending prefix; the text after it starts
    // the block's content.
    void push_structural(std::string_view s);
    // Writes `s` as a line of its own.
    void push_line(std::string_view s);
    // Ends the line, dropping the pending prefix.
    void break_line();
    // Starts a pipe-table row ("| ") at line start, dropping the pending prefix.
    void open_row();
    void open_link();
    // Closes the open link as "[text](url)", or as the bare url when its text is blank; nothing
    // when no link is open.
    void close_link(std::string_view url);
    // Closes the open span: markers go before its trailing white space; a span holding only white
    // space loses its opening markers.
    void close_span();
    // Appends a line feed unless the text is empty or already ends in one.
    void at_line_start();
    // The final text: trailing white space off every line, at most two blank lines in a row,
    // leading spaces (U+0020) off every line, trimmed at both ends.
    std::string finish() &&;

private:
    void append(std::string_view s, Literal kind);
};

// Removes white space from both ends of `s` without copying what stays.
void trim_in_place(std::string& s);

}  // namespace brevora::rtf::writer
