// The argument rule table: which calls each rule holds, in which modes, in which order.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/csv/csv.h"
#include "formats/spreadsheet/modes.h"
#include "formats/spreadsheet/spreadsheet.h"
#include "modes/arg_rules.h"
#include "../support/checked_format.h"

namespace modes = brevora::modes;
using modes::Checks;
using modes::Mode;
using modes::Size;

namespace {

// The defaults break none of the rules tested here: overlap 1 is below window 3 and the rest are
// above 0. A case therefore names only the sizes it spoils, and a refusal can come from nothing
// else. The cases use designated initializers, which must follow the order of these fields.
struct Sizes {
    uint64_t window = 3, overlap = 1, sentences = 3, paragraphs = 15, rows = 1, chars = 2000;
};

// Puts each field under its own Size key. Two keys swapped here would make a zero trip another
// size's rule, and the case would fail with the wrong message.
modes::SizeValues values(const Sizes& s) {
    modes::SizeValues v;
    v[Size::WindowSize] = s.window;
    v[Size::Overlap] = s.overlap;
    v[Size::SentencesPerChunk] = s.sentences;
    v[Size::ParagraphsPerPage] = s.paragraphs;
    v[Size::RowsPerChunk] = s.rows;
    v[Size::MaxChunkChars] = s.chars;
    return v;
}

// Folds the result into one string, "ok" or the refusal's message, so that a case needs a single
// comparison.
std::string outcome(Checks checks, Mode mode, const Sizes& s) {
    auto st = modes::check(checks, mode, values(s));
    if (st) return "ok";
    // Checked here once for every refused case. It has to be EXPECT, since the ASSERT macros
    // return without a value and this function returns a string.
    EXPECT_EQ(st.error().kind, brevora::ChunkError::Kind::InvalidArgument);
    return st.error().message;
}

}  // namespace

// Cases that break two rules at once pin the order. Window 0 with overlap 5 fails both window
// rules, and the window_size message must win. A table with window 0 and rows 0 must report the
// rows.
TEST(ArgRules, EachCallHoldsItsOwnRowsInOrder) {
    struct Case {
        // Printed on a mismatch, as the loop reports every failing case and does not stop at the
        // first.
        const char* what;
        Checks checks;
        Mode mode;
        Sizes sizes;
        const char* expected;
    };
    const Case cases[] = {
        // Documents: only the chosen mode's own sizes.
        {"sentence 0", Checks::Document, Mode::Sentence, {.sentences = 0}, "sentences_per_chunk must be greater than 0"},
        {"sentence 0 in another mode", Checks::Document, Mode::Section, {.sentences = 0}, "ok"},
        {"page 0", Checks::Document, Mode::PageAware, {.paragraphs = 0}, "paragraphs_per_page must be greater than 0"},
        {"window 0 before overlap", Checks::Document, Mode::SlidingWindow, {.window = 0, .overlap = 5},
         "window_size must be greater than 0"},
        {"overlap at the window", Checks::Document, Mode::SlidingWindow, {.window = 3, .overlap = 3},
         "overlap must be less than window_size"},
        {"overlap past the window, other mode", Checks::Document, Mode::Sentence, {.window = 3, .overlap = 9}, "ok"},
        {"unknown mode", Checks::Document, Mode::Unknown, {.window = 0, .sentences = 0, .paragraphs = 0}, "ok"},
        // Tables: every size whatever the mode, rows first.
        {"table rows 0 in window mode", Checks::Table, Mode::SlidingWindow, {.window = 0, .rows = 0},
         "rows_per_chunk must be greater than 0"},
        {"table window 0 in row mode", Checks::Table, Mode::Row, {.window = 0}, "window_size must be greater than 0"},
        {"table overlap in row mode", Checks::Table, Mode::Row, {.window = 2, .overlap = 2},
         "overlap must be less than window_size"},
        // Workbooks: rows and characters in every mode, an unknown one too; then the window's.
        {"workbook rows 0, unknown mode", Checks::Workbook, Mode::Unknown, {.rows = 0},
         "rows_per_chunk must be greater than 0"},
        {"workbook chars 0 in row mode", Checks::Workbook, Mode::Row, {.chars = 0},
         "max_chunk_chars must be greater than 0"},
        {"workbook window 0", Checks::Workbook, Mode::SlidingWindow, {.window = 0}, "ok"},
        {"workbook window 0, window rows", Checks::WorkbookWindow, Mode::SlidingWindow, {.window = 0},
         "window_size must be greater than 0"},
        {"workbook window 0 in row mode, window rows", Checks::WorkbookWindow, Mode::Row, {.window = 0}, "ok"},
        // The workbook stream: only the mode's own.
        {"stream rows 0 in window mode", Checks::WorkbookStream, Mode::SlidingWindow, {.rows = 0}, "ok"},
        {"stream rows 0 in semantic mode", Checks::WorkbookStream, Mode::Semantic, {.rows = 0},
         "rows_per_chunk must be greater than 0"},
        {"stream chars 0 in table mode", Checks::WorkbookStream, Mode::Table, {.chars = 0},
         "max_chunk_chars must be greater than 0"},
        {"stream chars 0 in row mode", Checks::WorkbookStream, Mode::Row, {.chars = 0}, "ok"},
        {"stream unknown mode", Checks::WorkbookStream, Mode::Unknown, {.window = 0, .rows = 0, .chars = 0}, "ok"},
        // A workbook through the bytes functions: the page size, before it becomes rows.
        {"bytes page 0", Checks::WorkbookBytes, Mode::PageAware, {.paragraphs = 0},
         "paragraphs_per_page must be greater than 0"},
        {"bytes page 0 in row mode", Checks::WorkbookBytes, Mode::Row, {.paragraphs = 0}, "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.checks, c.mode, c.sizes), c.expected) << c.what;
}

TEST(ArgRules, EntryPointsRefuseBeforeReading) {
    // Not a workbook nor a table: the format table refuses the arguments before the bytes are
    // looked at. A workbook's path forms read the file first, so a missing one is an Io error; a
    // table's check right after the path's test.
    const auto& book = brevora::test::checked_format("xlsx");
    const auto& table = brevora::test::checked_format("csv");
    // The name is the same on each run. An ASSERT that fails returns before the cleanup at the
    // end, but create_directories accepts a directory that is already there and the stream below
    // overwrites the old file.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "arg_rules_entry_points";
    std::filesystem::create_directories(dir);
    const std::string not_a_book = (dir / "not_a_book.xlsx").string(), missing = (dir / "missing.xlsx").string();
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // workbook calls open the path.
    std::ofstream(not_a_book, std::ios::binary) << "not a workbook";
    // The mode matters: a workbook's window rules hold only in sliding_window mode, so in row mode
    // the zero below would not be refused for its size.
    brevora::spreadsheet::Options window = brevora::modes::options_in_mode<brevora::spreadsheet::Options>("sliding_window");
    window.window_size = 0;
    auto chunks = book.workbook.chunk(not_a_book, window);
    ASSERT_FALSE(chunks.ok());
    EXPECT_EQ(chunks.error(), brevora::ChunkError::invalid_argument("window_size must be greater than 0"));
    // The same bad window, but here the file can't be read, and that error comes out ahead of the
    // argument's.
    EXPECT_EQ(book.workbook.chunk(missing, window).error().kind, brevora::ChunkError::Kind::Io);
    // Table mode, because the stream's rules let zero characters pass in row mode.
    brevora::spreadsheet::Options chars = brevora::modes::options_in_mode<brevora::spreadsheet::Options>("table");
    chars.max_chunk_chars = 0;
    auto stream = book.workbook.stream(not_a_book, chars);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error(), brevora::ChunkError::invalid_argument("max_chunk_chars must be greater than 0"));
    brevora::csv::Options rows = brevora::modes::options_in_mode<brevora::csv::Options>("page_aware");
    rows.rows_per_chunk = 0;
    // These bytes are a well-formed table, so only the options can cause the refusal.
    auto rows_bytes = table.table.chunk_bytes("a,b\n1,2\n", rows);
    ASSERT_FALSE(rows_bytes.ok());
    EXPECT_EQ(rows_bytes.error(), brevora::ChunkError::invalid_argument("rows_per_chunk must be greater than 0"));
    auto rows_path = table.table.chunk((dir / "missing.csv").string(), rows);
    ASSERT_FALSE(rows_path.ok());
    EXPECT_EQ(rows_path.error(), brevora::ChunkError::invalid_argument("rows_per_chunk must be greater than 0"));
    std::filesystem::remove_all(dir);
}

// One call joins two checks: the sizes of the parsed mode, and whether that mode is in the offered
// set. A known mode with window 0 gets the size message, while "bogus" with window 0 gets the
// unknown-mode text, as no size rule applies to it.
TEST(ArgRules, DocumentCallsAndRefusals) {
    using modes::Refusal;
    // Built from the mode set, so these expectations follow a change to DOCUMENT_MODES. The CSV
    // and XLSX texts below are spelled out and must be edited by hand if their modes change.
    const std::string list = "mode must be one of " + modes::quoted_names(modes::DOCUMENT_MODES);
    struct Case {
        const char* what;
        const char* mode;
        uint64_t window;
        // Picks the wording of the refusal; the set in the next field decides whether there is
        // one.
        Refusal refusal;
        modes::ModeSet offered;
        // Owns its text, unlike the field in the test above, because some expectations are joined
        // from the list at run time.
        std::string expected;
    };
    // Names are matched with their case, so "Default" and "Row" are refused and quoted back as
    // given. "row" exists but is not a document mode, and gets the same text as an unknown name.
    // The "{}" case shows that a name put into the message is not itself filled in again.
    const std::vector<Case> cases = {
        {"offered, sizes fine", "default", 3, Refusal::Txt, modes::DOCUMENT_MODES, "ok"},
        {"the mode's sizes first", "sliding_window", 0, Refusal::Txt, modes::DOCUMENT_MODES,
         "window_size must be greater than 0"},
        {"unknown name, other sizes unread", "bogus", 0, Refusal::Txt, modes::DOCUMENT_MODES, "Unknown TXT mode: bogus"},
        {"a known mode the family lacks", "row", 3, Refusal::Docx, modes::DOCUMENT_MODES, "Unknown DOCX mode: row"},
        {"a name that looks like a placeholder", "{}", 3, Refusal::Md, modes::DOCUMENT_MODES, "Unknown MD mode: {}"},
        {"the listed modes are the table's", "Default", 3, Refusal::MdList, modes::DOCUMENT_MODES,
         list + " for MD, got: 'Default'"},
        {"the book's list", "x", 3, Refusal::EpubList, modes::DOCUMENT_MODES, list + " for EPUB, got: 'x'"},
        {"a text without the name", "x", 3, Refusal::Csv, modes::TABLE_MODES,
         "mode must be 'row', 'default', 'sliding_window', or 'page_aware' for CSV"},
        {"the workbook's list", "Row", 3, Refusal::XlsxList, modes::SHEET_MODES,
         "mode must be one of [default, page_aware, row, semantic, sheet, sliding_window, table] for XLSX, got: 'Row'"},
        {"the workbook stream", "Row", 3, Refusal::XlsxStream, modes::SHEET_MODES, "Unknown XLSX streaming mode: Row"},
    };
    for (const Case& c : cases) {
        // Only the window varies; overlap 1, 3 sentences and 15 paragraphs are valid beside a
        // window of 3.
        const auto st = modes::check_document(modes::parse(c.mode, c.window, 1, 3, 15), c.refusal, c.offered);
        // "ok" marks an accepted call, which has no error to compare, so the loop moves on before
        // error() is reached.
        if (c.expected == "ok") {
            EXPECT_TRUE(st.ok()) << c.what;
            continue;
        }
        ASSERT_FALSE(st.ok()) << c.what;
        EXPECT_EQ(st.error(), brevora::ChunkError::invalid_argument(c.expected)) << c.what;
    }
}
