// The chunking modes by name, and the mode arguments of a call. A call's mode name is read once,
// where the call enters the core; below that only `Mode` values are compared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brevora::modes {

// Every mode of every family. `Default` is the name "default": each family says which mode it
// stands for. `Unknown` is any name outside the table.
enum class Mode : uint8_t {
    Default,
    Structural,
    Section,
    Semantic,
    Sentence,
    PageAware,
    SlidingWindow,
    Row,
    Sheet,
    Table,
    Unknown,
};

// The integer arguments of the chunking calls.
enum class Size : uint8_t {
    WindowSize,
    Overlap,
    SentencesPerChunk,
    ParagraphsPerPage,
    RowsPerChunk,
    MaxChunkChars,
};
inline constexpr size_t SIZE_COUNT = 6;

// What the module says of a mode, in one row: the name callers write, the integer arguments of
// its own (those a function fixed in the mode takes, in this order), and what it makes, as the
// documentation says it of the document families (blocks) and of the row families (rows); "" where
// no family of that kind offers it. A new mode is a row here; each model that offers it adds its
// engine (DEVELOPING.md, "Adding a mode").
struct ModeRow {
    Mode mode;
    std::string_view name;
    std::array<std::optional<Size>, 2> own = {};
    std::string_view blocks = {};
    std::string_view rows = {};
};

inline constexpr ModeRow MODE_TABLE[] = {
    {Mode::Default, "default"},
    {Mode::Structural, "structural", {},
     "headings, lists, tables and code blocks kept as units, prose gathered into paragraphs"},
    {Mode::Section, "section", {}, "blocks grouped under their headings"},
    {Mode::Semantic, "semantic", {}, "related paragraphs grouped", "rows grouped by a column of repeated texts"},
    {Mode::Sentence, "sentence", {Size::SentencesPerChunk}, "`sentences_per_chunk` sentences per chunk"},
    {Mode::PageAware, "page_aware", {Size::ParagraphsPerPage}, "pages of `paragraphs_per_page` paragraphs",
     "print areas, else the used range"},
    {Mode::SlidingWindow, "sliding_window", {Size::WindowSize, Size::Overlap},
     "windows of `window_size` blocks, each sharing `overlap` blocks with the one before",
     "windows of `window_size` rows, each sharing `overlap` rows with the one before"},
    {Mode::Row, "row", {}, {}, "`rows_per_chunk` data rows per chunk"},
    {Mode::Sheet, "sheet", {}, {}, "a sheet per chunk, cut past `max_chunk_chars` bytes"},
    {Mode::Table, "table", {}, {}, "the sheet's tables, else blocks of filled rows"},
};
inline constexpr size_t MODE_COUNT = static_cast<size_t>(Mode::Unknown);

// Each row stands at its mode's index, so a lookup is an index.
constexpr bool rows_in_order() {
    if (std::size(MODE_TABLE) != MODE_COUNT) return false;
    for (size_t i = 0; i < MODE_COUNT; ++i)
        if (static_cast<size_t>(MODE_TABLE[i].mode) != i) return false;
    return true;
}
static_assert(rows_in_order(), "MODE_TABLE holds one row per mode, in the enum's order");

// The row of a mode other than Unknown.
constexpr const ModeRow& mode_row(Mode mode) { return MODE_TABLE[static_cast<size_t>(mode)]; }

// The name callers write ("" for Unknown); also the content type of the chunks a mode joins.
constexpr std::string_view mode_name(Mode mode) {
    return mode == Mode::Unknown ? std::string_view{} : mode_row(mode).name;
}

// The mode of an exact name; Unknown for any other.
Mode mode_of(std::string_view name);

// The modes a family offers.
class ModeSet {
public:
    constexpr ModeSet(std::initializer_list<Mode> modes) {
        for (Mode m : modes) bits_ |= bit(m);
    }
    constexpr bool has(Mode m) const { return (bits_ & bit(m)) != 0; }
    // Every mode, Unknown too.
    static constexpr ModeSet any() {
        ModeSet s{};
        s.bits_ = bit(Mode::Unknown) | (bit(Mode::Unknown) - 1);
        return s;
    }

private:
    static constexpr uint32_t bit(Mode m) { return uint32_t{1} << static_cast<unsigned>(m); }
    uint32_t bits_ = 0;
};

// The document families (plain text, Markdown, HTML, the paragraph model of .doc and .ppt, Word
// and PowerPoint OOXML, EPUB): "default" is "structural".
inline constexpr ModeSet DOCUMENT_MODES{Mode::Default,  Mode::Structural, Mode::Section,      Mode::Semantic,
                                        Mode::Sentence, Mode::PageAware,  Mode::SlidingWindow};
// Delimited tables: "default" is "row".
inline constexpr ModeSet TABLE_MODES{Mode::Default, Mode::Row, Mode::PageAware, Mode::SlidingWindow};
// Workbooks: "default" is "row".
inline constexpr ModeSet SHEET_MODES{Mode::Default, Mode::Row,       Mode::Sheet,        Mode::Table,
                                     Mode::Semantic, Mode::PageAware, Mode::SlidingWindow};

// The mode of a call with its four arguments; each mode reads only its own.
struct ModeParams {
    Mode mode = Mode::Default;
    uint64_t window_size = 0;
    uint64_t overlap = 0;
    uint64_t sentences_per_chunk = 0;
    uint64_t paragraphs_per_page = 0;
    // The name as the caller gave it: the messages that refuse a mode quote it.
    std::string_view name = {};

    // This call with "default" read as `mode` (the name quoted stays the caller's).
    ModeParams with_default(Mode mode_for_default) const {
        ModeParams p = *this;
        if (p.mode == Mode::Default) p.mode = mode_for_default;
        return p;
    }
};

// The name looked up once; the arguments kept as given.
ModeParams parse(std::string_view name, uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                 uint64_t paragraphs_per_page);

// The document rules of the argument table (modes/arg_rules.h): only the chosen mode's own
// arguments are examined; any other mode passes.
Status validate(const ModeParams& params);

// The set's names in the table's order, quoted and bracketed: ["default", "structural", ...].
std::string quoted_names(ModeSet modes);

}  // namespace brevora::modes
