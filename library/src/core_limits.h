// Input-driven limits of the core: caps that keep hostile input from exhausting memory or time.
// (Not "limits.h": the source root is an include directory, and that name would hide <limits.h>.)
// Each constant says what it bounds; readers add their own here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brevora::limits {

// shared::split_block_on_lines repeats the header lines at the top of every piece. A huge header
// over many tiny lines would multiply the input many thousand times over, so once the header
// copies made for one text pass this many bytes per byte of the text, plus the allowance below,
// further pieces carry no header (and pack their lines without its cost).
inline constexpr size_t SPLIT_HEADER_REPEAT_PER_INPUT_BYTE = 8;
inline constexpr size_t SPLIT_HEADER_REPEAT_ALLOWANCE_BYTES = size_t{8} << 20;

// HTML: nested tables are rendered as tables up to this depth; deeper ones become plain cell text.
inline constexpr size_t HTML_TABLE_NESTING_MAX = 8;
// HTML: a local picture file larger than this is skipped like an unreadable one.
inline constexpr size_t HTML_LOCAL_PICTURE_MAX_BYTES = size_t{64} << 20;

// Markdown: a block longer than this many characters is re-split into blocks of the same kind,
// and prose is buffered up to this many bytes, so no prose or list text that reaches the inline
// stripper is longer.
inline constexpr size_t MD_BLOCK_SPLIT_CHARS = 1200;
// Markdown lists: indentation kept in stripped list text, in columns (a tab counts 4).
inline constexpr size_t MD_LIST_INDENT_CAP = 24;
// Markdown page-aware mode: a page longer than this many bytes is cut at blank lines into
// several records.
inline constexpr size_t MD_PAGE_PIECE_MAX_BYTES = 2000;

// RTF: group states kept on the extractor's stack. Real documents nest a few dozen groups deep;
// past this depth further groups are only counted, so a file of braces costs neither memory nor
// stack beyond this many compact states.
inline constexpr size_t RTF_MAX_GROUP_DEPTH = 4096;

// Section mode (plain text, Markdown, HTML): a section grows while its joined text stays within
// this many bytes, and a longer section text is cut into pieces of at most this size where the
// text allows it.
inline constexpr size_t SECTION_MAX_BYTES = 2000;
// Semantic mode (plain text, Markdown, HTML): a paragraph joins the open chunk only while the
// chunk's joined text, with the paragraph, stays within this many bytes.
inline constexpr size_t SEMANTIC_MAX_BYTES = 1500;
// HTML semantic mode: a record other than a heading whose trimmed content is shorter than this
// many bytes is dropped.
inline constexpr size_t HTML_SEMANTIC_MIN_RECORD_BYTES = 20;

// OLE2 compound files: bytes one opened file hands out through stream reads, at most the larger
// of this floor and this many bytes per byte of the file. A hostile directory can point thousands
// of entries at one long chain, so reading each stream would return the file thousands of times
// over; reading every stream of a real file once returns less than the file itself, and readers
// that re-read small property streams stay far below the floor.
inline constexpr uint64_t OLE2_READ_ALLOWANCE_FLOOR_BYTES = uint64_t{1} << 30;
inline constexpr uint64_t OLE2_READ_ALLOWANCE_PER_FILE_BYTE = 64;

}  // namespace brevora::limits
