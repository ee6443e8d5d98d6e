// Input-driven limits of the core: caps that keep hostile input from exhausting memory or time.
// (Not "limits.h": the source root is an include directory, and that name would hide <limits.h>.)
// Each constant says what it bounds; readers add their own here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brevora::limits {

// text::split_block_on_lines repeats the header lines at the top of every piece. A huge header
// over many tiny lines would multiply the input many thousand times over, so once the header
// copies made for one text pass this many bytes per byte of the text, plus the allowance below,
// further pieces carry no header (and pack their lines without its cost).
inline constexpr size_t SPLIT_HEADER_REPEAT_PER_INPUT_BYTE = 8;
inline constexpr size_t SPLIT_HEADER_REPEAT_ALLOWANCE_BYTES = size_t{8} << 20;

// Output of one call: bytes of chunk and Markdown text, and this many bytes per record (a chunk's
// metadata, its object here and its dict in Python), counted before they are written, may not
// pass the larger of the floor and this many bytes per input byte (after inflation). Windows that
// repeat each paragraph thousands of times, a book listing one chapter again and again or a sheet
// padded between two far cells would otherwise turn kilobytes into gigabytes; real documents
// write a few times their own size.
inline constexpr uint64_t OUTPUT_BUDGET_MIN_BYTES = uint64_t{256} << 20;
inline constexpr uint64_t OUTPUT_BUDGET_PER_INPUT_BYTE = 64;
inline constexpr uint64_t OUTPUT_RECORD_COST_BYTES = 512;

// HTML: nested tables are rendered as tables up to this depth; deeper ones become plain cell text.
inline constexpr size_t HTML_TABLE_NESTING_MAX = 8;
// HTML: reading tags with their quoted attribute values (a '>' inside quotes does not end a tag)
// walks over at most this many bytes per byte of the text scanned, plus the base; past that, tags
// end at their first '>'. Real pages walk each tag a few times; text built so that every '<' reads
// to its end would otherwise cost time quadratic in its length.
inline constexpr size_t HTML_QUOTED_TAG_WALK_PER_BYTE = 8;
inline constexpr size_t HTML_QUOTED_TAG_WALK_BASE = size_t{1} << 16;
// HTML: a local picture file larger than this is skipped like an unreadable one.
inline constexpr size_t HTML_LOCAL_PICTURE_MAX_BYTES = size_t{64} << 20;

// Markdown lists: indentation kept in stripped list text, in columns (a tab counts 4).
inline constexpr size_t MD_LIST_INDENT_CAP = 24;

// RTF: group states kept on the extractor's stack. Real documents nest a few dozen groups deep;
// past this depth further groups are only counted, so a file of braces costs neither memory nor
// stack beyond this many compact states.
inline constexpr size_t RTF_MAX_GROUP_DEPTH = 4096;

// Chunk sizes of the modes, each shared by every family that cuts at that size. Where a family
// measures a text in characters rather than bytes, the same number counts characters.
//
// Structural mode: a block longer than this is cut into pieces, and prose gathers into records of
// at most about this size. Markdown re-splits such blocks into blocks of the same kind, so no
// prose or list text that reaches its inline stripper is longer.
inline constexpr size_t STRUCTURAL_PIECE_MAX_SIZE = 1200;
// Word structural mode: a prose element longer than this is cut into pieces.
inline constexpr size_t PROSE_PIECE_MAX_BYTES = 900;
// Word structural mode: a table's Markdown is cut at rows into pieces of at most this size, each
// repeating the header lines.
inline constexpr size_t TABLE_PIECE_MAX_SIZE = 6000;
// Section mode: a section grows while its joined text stays within this many bytes, and a longer
// section text is cut into pieces of at most this size where the text allows it.
inline constexpr size_t SECTION_MAX_BYTES = 2000;
// Page-aware mode: a page longer than this many bytes is cut into several records.
inline constexpr size_t PAGE_PIECE_MAX_BYTES = 2000;
// Semantic mode: a paragraph (a spreadsheet's row) joins the open chunk only while the chunk's
// joined text, with it, stays within this size.
inline constexpr size_t SEMANTIC_MAX_SIZE = 1500;
// Semantic mode of Word and PowerPoint 97-2003: an unrelated paragraph joins a group only while
// the two stay within this many bytes.
inline constexpr size_t PARAGRAPH_SEMANTIC_MAX_BYTES = 1200;
// Sliding-window mode of Word and PowerPoint: a window's text longer than this is cut.
inline constexpr size_t WINDOW_PIECE_MAX_SIZE = 6000;
// Spreadsheets: the characters of a sheet, table or page chunk when the call gives no size.
inline constexpr uint64_t SHEET_CHUNK_DEFAULT_CHARS = 2000;
// HTML semantic mode: a record other than a heading whose trimmed content is shorter than this
// many bytes is dropped.
inline constexpr size_t HTML_SEMANTIC_MIN_RECORD_BYTES = 20;

// CSV Markdown tables: after each data record the table's width grows to that record's cell count,
// but never past this many columns, so a few very wide rows cannot make every other row carry
// thousands of empty padding cells. Wider rows and header lines keep all their cells.
inline constexpr size_t CSV_MARKDOWN_MAX_COLUMNS = 16384;
// CSV: each name of a chunk's header_row counts this many bytes of the output budget on top of
// its text: the JSON value and string object that hold it (and later the Python string) cost
// about that much, so a header of one-letter names repeated on every chunk cannot hide gigabytes
// behind a small text count.
inline constexpr size_t CSV_HEADER_NAME_COST_BYTES = 64;

// MIME messages: multiparts and nested messages opened below the root, counted from it. One level
// costs a stack entry and, for a nested message, a parse of its own; a part at this depth stays a
// binary leaf of its declared type. Real mail nests a dozen levels.
inline constexpr size_t MIME_MAX_DEPTH = 64;
// MIME messages: parts per parse, nested messages included. A part costs far more than the few
// input bytes of a delimiter line; once this many exist, later delimiters no longer split.
inline constexpr size_t MIME_MAX_PARTS = 100000;
// MIME parameters: RFC 2231 continuation segments per parameter, numbered 0 to this minus one.
// Real values need a handful; higher numbers are ignored, so one value joins at most this many
// pieces (segments are kept sparse: a number alone never sizes an allocation).
inline constexpr size_t MIME_MAX_PARAM_SEGMENTS = 1000;
// PDF: every decoding stage of a stream (inflate, LZW, run-length), and a page's joined content,
// stops at this many bytes; a stream needing more is unreadable. 256 MiB holds any real page or
// picture, and bounds what a decompression bomb can make us allocate.
inline constexpr size_t PDF_STREAM_STAGE_MAX_BYTES = size_t{256} << 20;
// PDF: pixels of one picture (width x height), tested before any sample buffer is made; a page
// rendered for a scan is scaled down to stay within it too.
inline constexpr uint64_t PDF_PICTURE_PIXELS_MAX = 100'000'000;
// PDF: colour spaces nest (Indexed bases, references) at most this deep; deeper, or a cycle, is
// an unreadable colour space.
inline constexpr size_t PDF_COLOR_SPACE_DEPTH_MAX = 8;
// PDF: form XObjects nest at most this deep; deeper ones (and a form drawing itself) are skipped.
inline constexpr size_t PDF_FORM_DEPTH_MAX = 12;
// PDF: form runs per page; a page drawing a form from a form from a form ... multiplies work, so
// later form draws on the page are skipped. Real pages draw a few dozen forms.
inline constexpr size_t PDF_FORM_RUNS_PER_PAGE_MAX = 4096;
// PDF: what the operations of forms drawn more than once may hold, kept to run them again without
// reading them again: one form's, and a document's; a form past either is read again each time.
inline constexpr size_t PDF_FORM_RECORD_BYTES_MAX = size_t{1} << 20;
inline constexpr size_t PDF_FORM_RECORDS_BYTES_MAX = size_t{4} << 20;
// PDF: glyphs kept per page; later ones are dropped. A dense page holds well under 20,000.
inline constexpr size_t PDF_GLYPHS_PER_PAGE_MAX = 2'000'000;
// PDF: the text a marked-content span gives its glyphs (/ActualText), in UTF-8 bytes; the rest is
// cut. Producers give a word, a ligature or a figure; a whole paragraph is under a few kilobytes.
inline constexpr size_t PDF_ACTUAL_TEXT_BYTES_MAX = 16 * 1024;
// PDF: content bytes interpreted per document (pages and every form run counted); what comes after
// is skipped, so repeated forms cannot turn a small file into hours of work.
inline constexpr size_t PDF_CONTENT_BYTES_PER_DOCUMENT_MAX = size_t{1} << 30;
// PDF fonts: code maps and W widths keep codes up to this value (two-byte codes); the rest cannot
// be shown by our two-byte decoding anyway.
inline constexpr uint32_t PDF_FONT_CODE_MAX = 0xFFFF;
// PDF fonts: code-map and width insertions per font; a range of 65,536 codes per entry would
// otherwise let one small map make billions of insertions.
inline constexpr size_t PDF_FONT_MAP_INSERTIONS_MAX = 1'048'576;
// PDF: levels walked up the page tree (with a visited set against cycles).
inline constexpr size_t PDF_ANCESTOR_LEVELS_MAX = 1024;
// PDF content: arrays and dictionaries nest at most this deep; deeper content is malformed.
inline constexpr size_t PDF_TOKEN_NESTING_MAX = 256;
// PDF content: operands and array elements kept for one operator; further ones are read and
// dropped, so one huge array costs no memory (a TJ array of real text holds a few hundred).
inline constexpr size_t PDF_OPERAND_ITEMS_MAX = 1 << 20;
// PDF content: an inline image's dictionary text (from "BI" to "ID") is searched for its keys only
// up to this length; a longer one is cut at the first "EI" instead. Real ones hold a few keys.
inline constexpr size_t PDF_INLINE_IMAGE_DICT_MAX_BYTES = 4096;
// PDF code maps: tokens read from one ToUnicode stream; the rest is ignored. Enough for every
// insertion the per-font cap allows, and it bounds the token list of a stream of brackets.
inline constexpr size_t PDF_CMAP_TOKENS_MAX = size_t{1} << 22;
// PDF: placed pictures kept per page; later draws are dropped. A page showing more is no page a
// reader could look at.
inline constexpr size_t PDF_IMAGES_PER_PAGE_MAX = 100'000;
// PDF: link annotations read per page; later ones are ignored. The link index holds each link in
// every cell of a 32 x 32 grid it covers, so this bounds the index at about 100 M entries only in
// the worst case of page-sized links, and real pages carry a few hundred links.
inline constexpr size_t PDF_LINKS_PER_PAGE_MAX = 100'000;
// PDF: bytes of object streams decoded in all to read link annotations, Annots arrays and page
// objects in place. Reads that alternate between streams decode them again and again; past this
// the parser reads them, from streams it decodes once.
inline constexpr uint64_t PDF_LINK_STREAM_BYTES_MAX = uint64_t{256} << 20;
// PDF: decoded object streams kept for those reads, and their bytes in all (the latest one is kept
// whatever its size). A page, its links and its resources sit in two or three streams; a file
// cannot make the kept ones hold more than this beside the one being read.
inline constexpr size_t PDF_OBJECT_STREAMS_KEPT = 4;
inline constexpr size_t PDF_OBJECT_STREAMS_KEPT_BYTES = size_t{16} << 20;
// PDF: more of them kept, up to this count, while all those kept hold no more than these bytes.
inline constexpr size_t PDF_OBJECT_STREAMS_KEPT_MAX = 16;
inline constexpr size_t PDF_OBJECT_STREAMS_KEPT_SMALL_BYTES = size_t{128} << 10;
// PDF: references a page's reads follow that are noted, each once, to sweep the object streams the
// parser opened for them; past this the page's further ones are not (their streams stay whole
// until another page sweeps them). A page follows a few hundred.
inline constexpr size_t PDF_FOLLOWED_REFERENCES_NOTED_MAX = 1 << 14;
// PDF: object streams read alone from that are tested after each page for having been opened by
// the parser since (then swept), in turn: a large file has thousands, and testing all of them
// after every page costs more than the sweeps save.
inline constexpr size_t PDF_OPENED_STREAMS_TESTED_PER_PAGE = 32;

// PDF tables: inside a run of lines with two or more segments that does not read as a table at
// its start, a table is looked for from each of the next this many lines only; later lines of the
// run are read as text. Each try reads the rest of the run, so without this a long hostile run of
// such lines costs time quadratic in its length; real tables start within a few lines.
inline constexpr size_t PDF_TABLE_STARTS_PER_RUN_MAX = 256;

// PDF code blocks: a line's indent is written as this many spaces at most. The indent is its
// offset from the block's left edge over one character's width, which a hostile page can make
// any size; real code is indented a few dozen columns at most.
inline constexpr size_t PDF_CODE_INDENT_MAX = 256;
// The gutters between columns, and the gaps of divisions into columns refused, that one page's
// layout keeps to part bands where a gutter runs on through them: each gap is compared with each
// gutter, so the lists are bounded; a page of columns has a handful of gutters.
inline constexpr size_t PDF_PAGE_GUTTERS_MAX = 64;
inline constexpr size_t PDF_PAGE_REFUSED_GAPS_MAX = 4096;
// Ruling lines (table borders) one page keeps, and the pieces of a path held until it is painted:
// a ruled table's cells are found by comparing every horizontal rule with every vertical one, so
// the count is bounded; a page of tables draws a few hundred rules.
inline constexpr size_t PDF_RULES_PER_PAGE_MAX = 4096;
inline constexpr size_t PDF_PATH_PIECES_MAX = 4096;
// The cells of one ruled table's grid (rows times columns): each is kept as a string, and rules
// crossing in a mesh would otherwise ask for millions; a page's table has a few hundred.
inline constexpr size_t PDF_RULED_CELLS_MAX = 65'536;
// The framed grids one page reads as tables: each is matched against all the page's glyphs, so
// their number is bounded; later grids are left to the page's text. Pages hold a few tables.
inline constexpr size_t PDF_RULED_GRIDS_PER_PAGE_MAX = 64;
// JSON reader: arrays and objects open at once. Real documents nest a dozen levels, test files of
// other JSON readers a few hundred; Python's json reads up to about a thousand (its recursion
// limit), and so does this reader: the 1001st open bracket is refused ("recursion limit
// exceeded"). The parser keeps its open containers on the heap, and what walks a tree later
// walks it with a stack of its own, so no depth reaches the machine stack.
inline constexpr size_t JSON_MAX_DEPTH = 1000;
// JSON reader: bytes of one string and members of one array or object, as the tree's 32-bit
// lengths hold them. Reaching either needs an input of gigabytes; it is refused, never wrapped.
inline constexpr size_t JSON_MAX_STRING_BYTES = 0xFFFFFFFFu;
inline constexpr size_t JSON_MAX_MEMBERS = 0xFFFFFFFEu;  // one below, so a 1-based index fits too
// JSON reader: a string with escapes is decoded in one pass into room for all the input left after
// its opening quote when that is at most this many bytes (the room it leaves is given back); a
// string further from the end goes into what the document's current block has left, or has its
// closing quote found first, so room is never sized by a large input's rest.
inline constexpr size_t JSON_ONE_PASS_STRING_ROOM = size_t{1} << 20;
// JSON records: a container nested deeper than its record's sixth level is written as compact JSON
// cut after this many bytes (then "…"), so one deep or huge value costs a bounded line.
inline constexpr size_t JSON_COMPACT_MAX_BYTES = 4000;
// XML reader: open elements at most. The reader keeps the name of every open element, so a
// nesting bomb ("<a><a><a>...") would grow that stack with the input; real documents nest a few
// dozen levels (Office tables in tables stay far below a hundred).
inline constexpr size_t XML_MAX_DEPTH = 10000;
// Formulas (Word equations, MathML objects): elements nested deeper than this are read as their
// text alone, so a nesting bomb costs no deep recursion; real formulas nest a few dozen levels.
inline constexpr size_t FORMULA_MAX_DEPTH = 64;
// Formulas: elements kept per formula. Each kept element costs far more than the few bytes of an
// empty tag, so past this count they give only their text; a long real formula has a few thousand.
inline constexpr size_t FORMULA_MAX_ELEMENTS = 20000;
// XML reader: the buffer grows past this for the blanks that start a text run no further; such
// blanks are given as a text event of their own (other text runs are held whole).
inline constexpr size_t XML_BLANKS_HELD_MAX_BYTES = size_t{1} << 16;
// Office drawing records (and PowerPoint 97-2003's): containers are entered down to this depth;
// deeper ones are passed over whole, so a file of nested containers costs no deep recursion.
inline constexpr size_t ODRAW_MAX_DEPTH = 32;
// Binary workbooks: a record declaring this many bytes or more ends the part's reading; no real
// record comes near it, and a length that large would only ask for memory the file cannot fill.
inline constexpr uint32_t XLSB_RECORD_MAX_BYTES = uint32_t{1} << 28;
// Sheet markup scanner: one token (a tag or a text run) longer than this, or elements nested
// deeper, hand the part to the XML reader; sheet parts nest a few levels and tags are short.
inline constexpr size_t SHEET_SCAN_TOKEN_MAX_BYTES = size_t{1} << 20;
inline constexpr size_t SHEET_SCAN_MAX_DEPTH = 64;
// Sheet grids: room made at once from a part's size estimate, at most this many bytes of cell
// text and this many cells; beyond it the grid grows as cells really come.
inline constexpr size_t SHEET_RESERVED_TEXT_MAX_BYTES = size_t{1} << 20;
inline constexpr size_t SHEET_RESERVED_CELLS_MAX = size_t{1} << 16;
// PDF region division: a page is divided into columns and bands this many levels deep at most;
// deeper regions are emitted as they stand.
inline constexpr unsigned PDF_REGION_SPLIT_MAX_DEPTH = 9;

// ZIP packages: one decompression budget per call, shared by every archive the call opens (nested
// ones included) and debited per inflated byte. Callers size it with `for_package` in
// codecs/zip_archive.h: the larger of this floor and this many bytes per byte of the package.
// No real document inflates near 100:1 over its whole package, and 1 GiB covers small packages
// holding highly compressible parts; a deflate bomb (about 1000:1 per level) stops there.
inline constexpr uint64_t DECOMPRESSION_BUDGET_FLOOR_BYTES = uint64_t{1} << 30;
inline constexpr uint64_t DECOMPRESSION_BUDGET_PER_PACKAGE_BYTE = 100;
// ZIP packages: end records tried, from the last. Each try walks the directory it describes, so a
// tail of 64 KiB packed with the signature would cost that many walks; a real package has one end
// record, and a comment that holds the signature rarely more than one more.
inline constexpr size_t ZIP_END_RECORD_TRIES = 16;
// OOXML packages: the package relationships and the content types part, read to tell which kind
// of document a package holds, only up to this many inflated bytes, and at most this many
// relationships from the former. Real ones hold a few kilobytes and a dozen entries.
inline constexpr uint64_t OPC_PACKAGE_PART_MAX_BYTES = 10485760;
inline constexpr size_t OPC_PACKAGE_RELATIONSHIPS_MAX = 100000;

// OLE2 compound files: bytes one opened file hands out through stream reads, at most the larger
// of this floor and this many bytes per byte of the file. A hostile directory can point thousands
// of entries at one long chain, so reading each stream would return the file thousands of times
// over; reading every stream of a real file once returns less than the file itself, and readers
// that re-read small property streams stay far below the floor.
inline constexpr uint64_t OLE2_READ_ALLOWANCE_FLOOR_BYTES = uint64_t{1} << 30;
inline constexpr uint64_t OLE2_READ_ALLOWANCE_PER_FILE_BYTE = 64;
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
// Word section, semantic and page-aware modes: bytes of a heading's text, and of a section's
// joined heading path, repeated in chunk metadata. Those modes copy a heading into every piece of
// its section or page, into every later chunk it is carried to and into the path of every nested
// section, so one megabyte-long "heading" (or a ladder of ever deeper headings: style names give
// levels without bound) would be copied thousands of times; the chunk content keeps it whole.
// Real headings and paths stay far below (a few hundred bytes).
inline constexpr size_t DOCX_METADATA_HEADING_MAX_BYTES = 4096;
// OpenDocument: Markdown one content.xml walk may build (blocks and open buffers together) is at
// most the larger of this floor and twice the content.xml size. Column repeats, padding of short
// table rows and list indents can turn kilobytes of markup into gigabytes of text; real documents
// give far less Markdown than their markup, so only such expansions reach the cap.
inline constexpr uint64_t ODF_MARKDOWN_MAX_BYTES = uint64_t{256} << 20;

// OpenDocument tables: cells one row holds after column repeats, a column repeat count, and
// empty cells added at a row's end. Sheet-like tables repeat an empty cell to the last column of a
// spreadsheet (16,384); text documents use a handful of columns, and the trailing cap keeps such
// padding from widening every pipe row.
inline constexpr uint64_t ODF_ROW_CELLS_MAX = 0x4000;
inline constexpr uint64_t ODF_ROW_TRAILING_EMPTY_MAX = 64;
// Notebooks: a picture's Base64 text longer than this is skipped before any decoding, so one huge
// payload costs no decode buffer (64 MiB of text decodes to 48 MiB, far above real plots).
inline constexpr size_t IPYNB_BASE64_MAX_BYTES = 67108864;
// Notebooks: one rendered output keeps at most this many characters (then a truncation note), so
// a runaway print loop adds a bounded block to the Markdown.
inline constexpr size_t IPYNB_OUTPUT_CAP_CHARS = 4000;
// Compressed RTF: output bytes per payload byte. A control byte and eight two-byte references
// (17 bytes) expand to at most 8 x 17 bytes, so no valid stream exceeds this; the output is
// reserved at most this far (never from RAWSIZE alone, which a hostile header sets to 4 GiB).
inline constexpr uint64_t COMPRESSED_RTF_MAX_EXPANSION = 8;

// Spreadsheets: cells one sheet's grid may store (non-empty cells, plus the empty ones between
// them within a row). Grids keep only rows that hold something, so a declared or far-flung range
// costs nothing by itself; this stops repeated or bomb-inflated cells at 1 GiB of cells, far above
// any sheet a person could read.
inline constexpr size_t XLSX_MAX_CELLS_PER_SHEET = size_t{1} << 26;
// Cells that come in order are laid out with the empty ones between them while those stay within
// this many per non-empty cell (plus the slack below): a few far-flung cells cannot make the
// builder hold a gigabyte of empty ones as it reads (it lists them by place instead, and only a
// grid that passes the cap above fails). Sheets people write are far denser.
inline constexpr size_t XLSX_LAID_CELLS_PER_CELL = 4;
inline constexpr size_t XLSX_LAID_CELLS_SLACK = 1 << 14;
// OpenDocument spreadsheets: row and column repeats are clamped to the sheet's size before they
// are expanded (and repeated non-empty cells are counted against the cap above first).
inline constexpr uint64_t ODS_MAX_ROWS = 1'048'576;
inline constexpr uint64_t ODS_MAX_COLUMNS = 16'384;
// Spreadsheet pictures: one picture entry inflates to at most this many bytes (a larger one is
// skipped like an unreadable one), and one call records at most this many placements. A drawing
// shared by every sheet multiplies its anchors, so the placements need a bound of their own.
inline constexpr uint64_t XLSX_PICTURE_MAX_BYTES = uint64_t{64} << 20;
inline constexpr size_t XLSX_PICTURE_MAX_PLACEMENTS = 1'000'000;
// OpenDocument text:s elements: spaces one element may stand for (real ones write a few).
inline constexpr uint64_t ODS_MAX_SPACE_RUN = 1024;
// Presentations: one part (slide, notes, chart, diagram) inflates to at most this many bytes; a
// slide part past it fails the call, any other part is skipped like an unreadable one. Real slide
// parts stay below a few megabytes, and a small zip of zeros can claim gigabytes.
inline constexpr uint64_t PPTX_PART_MAX_BYTES = uint64_t{256} << 20;
// Presentations: the call's decompression budget is the larger of DECOMPRESSION_BUDGET_FLOOR_BYTES
// and this many bytes per byte of the package. A deck's parts are XML that compresses about 10:1
// and are read once each (a slide's notes and relationships once per slide).
inline constexpr uint64_t PPTX_INFLATE_BUDGET_PER_INPUT_BYTE = 64;
// Presentations, section mode: the slide text that named sections repeat into their records is at
// most the larger of this floor and this many bytes per byte of the package; later sections give
// nothing. A slide listed by every one of thousands of tiny sections would otherwise be copied
// thousands of times; real decks list each slide once.
inline constexpr uint64_t PPTX_SECTION_TEXT_FLOOR_BYTES = uint64_t{1} << 30;
inline constexpr uint64_t PPTX_SECTION_TEXT_PER_INPUT_BYTE = 64;
// PowerPoint 97-2003: UserEditAtoms followed back from the current edit. Real decks keep a few
// dozen edits; a longer chain (or a loop the visited set misses) stops here.
inline constexpr size_t PPT_MAX_EDITS = 4096;
// PowerPoint 97-2003: bytes of slide text one deck yields; later slides add nothing (they keep
// their numbers). Many slide-list entries can name one large slide, and a deck's real text is
// far below this.
inline constexpr size_t PPT_TEXT_MAX_BYTES = size_t{64} << 20;
// Word 97-2003: one story's rebuilt text stops growing once it passes this many bytes of UTF-8
// (the piece under way is finished), however many pieces the table lists.
inline constexpr size_t DOC_STORY_TEXT_MAX_BYTES = 0x3FFFFFF;
// Word 97-2003: all stories rebuilt by one call together stop at the larger of this floor and
// this many bytes per byte of the WordDocument stream. A piece table can list one range again
// and again in every story; real text is never larger than a few times its stream.
inline constexpr size_t DOC_TEXT_BUDGET_MIN_BYTES = size_t{64} << 20;
inline constexpr size_t DOC_TEXT_BUDGET_PER_STREAM_BYTE = 4;
// Word 97-2003 tables: cells of a row past this column are dropped, and a table's Markdown stops
// taking rows once it reaches this many bytes. Every row is padded to the widest one, so one row
// of 100,000 cells would turn a few hundred kilobytes into gigabytes; real tables are far smaller.
inline constexpr size_t DOC_TABLE_MAX_COLUMNS = 1000;
inline constexpr size_t DOC_TABLE_MARKDOWN_MAX_BYTES = size_t{64} << 20;
// Word 97-2003 stylesheet: room reserved up front for styles, whatever count the file gives.
inline constexpr size_t DOC_STYLE_RESERVE = 4096;
// Word and PowerPoint 97-2003 pictures: distinct picture bytes one call hands out, at least the
// floor and at most this many times the input; later pictures are skipped, the text is not. Many
// picture uses or PICFs may share one stored picture, so what a call may return stays tied to
// what the file holds.
inline constexpr uint64_t OFFICE_PICTURE_BYTES_FLOOR = uint64_t{64} << 20;
inline constexpr uint64_t OFFICE_PICTURE_BYTES_PER_INPUT_BYTE = 2;
// Word 97-2003 inline pictures: record headers all PICF walks of one call may visit together. A
// real PICF holds a handful of records; PICFs every few bytes whose walks cross one long run of
// records would otherwise cost the product of the two.
inline constexpr uint64_t DOC_PICTURE_WALK_MIN_RECORDS = uint64_t{1} << 20;


}  // namespace brevora::limits
