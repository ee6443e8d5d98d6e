// Markdown written by the document readers: their literal text with a backslash before what a
// Markdown reader (a CommonMark renderer, or the Markdown modes that chunk the readers' Markdown)
// would otherwise take for markup, and link destinations that read back as they were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::text::md_escape {

// Where literal text lands in the Markdown being written.
struct Where {
    // Offset in the output where the block's text starts, after its marker ("- ", "1. "): a line
    // starts there, and after each line feed when `lines` is set.
    size_t content_begin = 0;
    // Whether a line feed starts a new line; false where the writer later folds all white space
    // onto one line, so that a line feed counts as a blank.
    bool lines = true;
    // Inside a link's text, where a "]" would end it.
    bool link_text = false;
    // Inside a pipe-table cell: no block starts there, and a "|" would end the cell.
    bool cell = false;
};

// Appends `literal` to `out` with a backslash before each character that would be read as markup.
// At a line's start (nothing but white space before it on the line): "#" to "######" before white
// space (a heading), ">" (a quote), "-", "+" or "*" before white space (a list item), a line of
// only "=", "-" or "_" and blanks (an underline or a rule), and the "." or ")" after 1 to 9 digits
// (a numbered item: always after 1 to 4 digits, which the Markdown modes take for one whatever
// follows, else before white space). Anywhere: every backtick and "[", a "]" in link text, a "\"
// before punctuation or a line end, a "*" before a non-blank, a run of "_" not inside a word, a
// "~" before another, a "<" that may open a tag, comment or autolink, and a "&" that opens an entity.
// A marker followed by a tab is left as it stands: that is how a list item's marker is typed (word
// processors and converters write "1.", a tab and the item). What follows the piece is unknown: a
// character whose reading depends on it is escaped.
void append_literal(std::string& out, std::string_view literal, const Where& where);

// `literal` as a block of its own (lines of text from the block's start), escaped as above: a
// plain-text body, a paragraph that is not Markdown.
std::string literal_block(std::string_view literal);

// Text of a pipe-table cell: "|" becomes "\|", nothing else changes (a table is not stripped of
// inline markup, so its text stays as written).
void append_cell_text(std::string& out, std::string_view literal);

// A link destination that a CommonMark reader gives back as `url`: between "<" and ">" when it
// holds white space, with "<", ">" and a "\" before punctuation escaped; otherwise with "(", ")"
// and a "\" before punctuation escaped, and a leading "<" too. Line breaks, which no destination
// may hold, are percent-encoded.
std::string destination(std::string_view url);

// "[" text "](" destination ")": `text` is Markdown already.
void append_link(std::string& out, std::string_view text, std::string_view url);

// The backtick fence for a fenced code block holding `code`: three backticks, or one more than the
// longest run of backticks in the code, so that no line of it closes the block early.
std::string code_fence(std::string_view code);

}  // namespace brevora::text::md_escape
