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

// XML reader: open elements at most. The reader keeps the name of every open element, so a
// nesting bomb ("<a><a><a>...") would grow that stack with the input; real documents nest a few
// dozen levels (Office tables in tables stay far below a hundred).
inline constexpr size_t XML_MAX_DEPTH = 10000;

// ZIP packages: one decompression budget per call, shared by every archive the call opens (nested
// ones included) and debited per inflated byte. Callers size it with `for_package` in
// platform/zip_archive.h: the larger of this floor and this many bytes per byte of the package.
// No real document inflates near 100:1 over its whole package, and 1 GiB covers small packages
// holding highly compressible parts; a deflate bomb (about 1000:1 per level) stops there.
inline constexpr uint64_t DECOMPRESSION_BUDGET_FLOOR_BYTES = uint64_t{1} << 30;
inline constexpr uint64_t DECOMPRESSION_BUDGET_PER_PACKAGE_BYTE = 100;

// Word documents: a table cell spans at most this many columns, and cells starting at or past this
// column are dropped. A hostile gridSpan ("4000000000") would otherwise repeat one cell into a row
// of billions; real tables stay far below a hundred columns (Word itself allows 63).
inline constexpr size_t DOCX_TABLE_MAX_COLUMNS = 1000;
// Word documents: imported parts that are themselves Word packages are read this many levels deep;
// deeper ones give no text. A package that (through compression) contains itself would otherwise
// never end; real documents import at most one or two levels.
inline constexpr size_t DOCX_MAX_NESTED_PACKAGES = 8;
// Word documents: relationships read from one relationships part. Each costs a map entry; real
// packages have a few hundred at most.
inline constexpr size_t DOCX_MAX_RELATIONSHIPS = 100000;
// Word documents: a picture entry whose recorded or inflated size is larger is skipped like an
// unreadable one, so one picture never holds more than this in memory (camera photos stay far below).
inline constexpr uint64_t DOCX_MAX_PICTURE_BYTES = uint64_t{64} << 20;
// Word documents: bytes of cell text repeated into the columns of a spanned cell or the rows of a
// vertical merge, per document. Each copy costs the input a tag of a few bytes but repeats a whole
// cell, so without a bound a megabyte cell merged down 100,000 rows would need 100 GB; past this
// many bytes the copies are left empty (the cell's own text is always kept).
inline constexpr uint64_t DOCX_MAX_REPEATED_CELL_BYTES = uint64_t{64} << 20;
// Word Markdown: hyperlinks per paragraph whose anchors are searched for and linked. Each search
// scans the paragraph's text, so thousands of links in one paragraph would cost quadratic time;
// later links keep their text, unlinked.
inline constexpr size_t DOCX_MAX_LINKS_PER_PARAGRAPH = 1000;
// Word documents: side parts (notes, headers, footers, numbering, relationships, imported parts)
// are read only up to this many inflated bytes.
inline constexpr uint64_t DOCX_SIDE_PART_MAX_BYTES = 10485760;

}  // namespace brevora::limits
