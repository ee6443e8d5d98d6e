// The plain-text block model shared by every plain-text mode: the cut into blocks, the guess of
// what each block is, the heading helpers and the metadata object of the structural mode.
// None of these functions fails or keeps state. Texts are valid UTF-8, already decoded and with
// newlines normalised to LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "base/core_limits.h"
#include "base/json.h"

namespace brevora::text::txt {

// A one-line all-capitals heading is at most this many bytes.
inline constexpr size_t ALL_CAPS_HEADING_MAX_BYTES = 80;
// Prose blocks under this many bytes are short, from the next bound on long.
inline constexpr size_t SHORT_BLOCK_BYTES = 80;
inline constexpr size_t LONG_BLOCK_BYTES = 501;

// One block of plain text, in document order. Only the kinds heading, bullet_list, table,
// code_block and the three prose kinds occur.
struct TxtBlock {
    std::string text;
    RecordKind kind = RecordKind::PlainParagraph;
};

// A block of parse_txt_block_refs: a view of the text it was cut from, or a text of its own where
// it is no stretch of that text (a setext heading whose lines lost white space between them, a
// piece of a long block, a block of a text with CRs).
struct TxtBlockRef {
    std::string_view view;
    std::string own;  // in use when not empty (a block is never empty)
    RecordKind kind = RecordKind::PlainParagraph;
    std::string_view text() const { return own.empty() ? view : std::string_view(own); }
    std::string take() { return own.empty() ? std::string(view) : std::move(own); }
};

// (level, title) pairs, outermost first.
using HeadingStack = std::vector<std::pair<uint8_t, std::string>>;

// The blocks of a text: split at blank lines, setext headings freed, tables and code kept whole,
// everything else packed into pieces of at most limits::STRUCTURAL_PIECE_MAX_SIZE characters, each piece classified.
// A block never contains "\n\n" and is never empty (it may be white space alone).
std::vector<TxtBlock> parse_txt_blocks(std::string_view text);
// The same blocks as views of `text` wherever they can be, for a caller that keeps `text` while
// it reads them and copies only what it keeps.
std::vector<TxtBlockRef> parse_txt_block_refs(std::string_view text);

// Pieces between "\n\n" (left to right, no overlap), trimmed, empty ones dropped, each then cut
// by split_at_setext_boundaries.
std::vector<std::string> split_blocks(std::string_view text);

// Frees every "line + underline" pair from the lines around it; the rest is emitted as trimmed
// runs of lines. A text of at most one line comes back trimmed, alone.
std::vector<std::string> split_at_setext_boundaries(std::string_view text);

// The kind of a block: code fence, JSON object or command listing, "#"/"##" or setext heading,
// all-capitals heading, table, list, or prose by byte length (80 / 501).
RecordKind classify_block(std::string_view text);

// True when a line, with leading "#" removed and trimmed, starts with a shell command word.
bool looks_like_command_block(const std::vector<std::string_view>& lines);

// At least 4 bytes after trimming, no "|", only "=" or only "-".
bool is_setext_underline(std::string_view line);

// "- ", "* ", "+ ", "[x]", "[ ]", "[X]", "1." / "12)" followed by text, or "a." / "b)".
bool is_list_item_line(std::string_view line);

// True for a line that is all capitals yet no heading: "***...***", fewer than 3 letters,
// a Roman numeral with a final ".", or a line ending in "," or ";". `letters` are the
// alphabetic characters of the line.
bool is_all_caps_non_heading(std::string_view line, std::string_view letters);

// Level 1 to 3 of a heading block: from its setext underline, else from "# " (1) or "### " (3),
// else 2. Leading blank lines of the block are skipped.
uint8_t heading_level_txt(std::string_view text);

// The title of a heading block: its first non-blank line trimmed, without leading "#" unless
// the block is a setext heading.
std::string extract_heading_text(std::string_view text);

// Drops every entry of `level` or deeper, then pushes (level, title).
void update_heading_stack(HeadingStack& stack, uint8_t level, std::string title);

// The titles of the stack, outermost first: the value of "heading_path".
std::vector<std::string> heading_path_strings(const HeadingStack& stack);
// The same titles as a JSON array of strings, ready to store under "heading_path".
Json heading_path_json(const HeadingStack& stack);

// {"footnotes_captions": [], "page_number": null, "section_heading": <title or null>,
//  "document_metadata": {"source_type": "txt"}}
Meta txt_metadata(const std::optional<std::string>& section_heading);

// A record of the mode: txt_metadata with the document entry null, for `document` to stand in.
ChunkRecordInput txt_record(std::string content, RecordKind kind, const std::optional<std::string>& section_heading,
                            const SharedDocument& document);

// The mode's document metadata, {"source_type": "txt"}, as a value its records share.
SharedDocument txt_document();

}  // namespace brevora::text::txt
