/*
 * Checks the path from a file name to a format and on to its results. The name yields a
 * lower-cased extension, the extension picks an entry of the format table, and the parsed mode
 * parameters are mapped to the options of the CSV and spreadsheet readers. The last tests go
 * through the public calls and Route, comparing error texts for names without a format and the
 * batches of produce() with the list from chunk(). The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "dispatch.h"
#include "format_table.h"
#include "formats/csv/csv.h"
#include "formats/ipynb/ipynb.h"
#include "formats/spreadsheet/spreadsheet.h"

using namespace brevora;
using namespace brevora::dispatch;

// Trailing slashes and "/." are dropped before the last component is taken, so "a/b.txt/./" still
// gives "txt". A dot that starts or ends the component gives no extension. Lower-casing touches
// ASCII letters only: in "ÉTÉ" the T changes and both É stay.
TEST(ExtOf, LastComponentLowerCased) {
    struct Case {
        const char* name;
        const char* ext;
    } cases[] = {
        {"notes.TXT", "txt"},       {"a/b.c/report.Docx", "docx"}, {"archive.tar.gz", "gz"},
        {"README", ""},             {".rtf", ""},                  {"name.", ""},
        {"a/b.txt/", "txt"},        {"a/b.txt/.", "txt"},          {"a/b.txt/./", "txt"},
        {"c:\\docs\\x.pdf", "pdf"}, {"a/..", ""},                  {"", ""},
        {"/", ""},                  {"x.ÉTÉ", "ÉtÉ"},              {"dir.d/file", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formats::ext_of(c.name), c.ext) << c.name;
}

// The list is written by hand, so an extension added to the format table is covered here only once
// it is added to this list too.
TEST(FormatOf, EveryExtensionRoutes) {
    const char* exts[] = {"txt", "md", "html", "htm", "rtf", "pdf", "docx", "docm", "dotx", "dotm", "pptx", "potx",
                          "potm", "ppsx", "ppsm", "doc", "ppt", "xlsx", "xlsm", "xlsb", "xltx", "xltm", "xls",
                          "ods", "csv", "tsv", "json", "jsonl", "ndjson", "ipynb", "eml", "mbox", "msg", "epub",
                          "odt", "odp"};
    for (const char* e : exts) EXPECT_NE(format_for_extension(e), nullptr) << e;
    EXPECT_EQ(format_for_extension("gz"), nullptr);
    EXPECT_EQ(format_for_extension("TXT"), nullptr);  // callers lower-case first
    EXPECT_EQ(format_for_extension("markdown"), nullptr);
}

TEST(CsvMapping, ModeAndSizes) {
    using modes::Mode;
    auto a = csv::map_csv_args("csv", modes::parse("default", 3, 1, 0, 15));
    // The default mode becomes Row with one row per chunk, whatever row count was passed: the 0
    // given to parse does not reach the options.
    EXPECT_EQ(a, (csv::Options{Mode::Row, "row", 1, 3, 1, true, std::nullopt, "auto", true}));
    auto b = csv::map_csv_args("tsv", modes::parse("page_aware", 3, 1, 3, 0));
    // In page_aware mode the size comes from parse's last argument, here 0, and not from the 3
    // before it. The extension "tsv" fixes the tab as delimiter, while "csv" leaves it unset.
    EXPECT_EQ(b, (csv::Options{Mode::PageAware, "page_aware", 0, 3, 1, true, uint8_t{'\t'}, "auto", true}));
    auto c = csv::map_csv_args("csv", modes::parse("Default", 5, 2, 7, 15));
    // Mode names are case-sensitive: "Default" maps to Unknown, keeps its spelling and takes the
    // row count 7 as its size, without the default's change to one row.
    EXPECT_EQ(c, (csv::Options{Mode::Unknown, "Default", 7, 5, 2, true, std::nullopt, "auto", true}));
}

TEST(XlsxMapping, ModeAndSizes) {
    auto a = spreadsheet::map_xlsx_args(modes::parse("default", 3, 1, 3, 15));
    // As for CSV, default turns into Row with one row per chunk, although 3 was passed.
    EXPECT_EQ(a, (spreadsheet::Options{modes::Mode::Row, "row", 1, 3, 1, 2000, {true, {}, true}}));
    auto b = spreadsheet::map_xlsx_args(modes::parse("sliding_window", 4, 2, 4, 15));
    EXPECT_EQ(b.rows_per_chunk, 4u);
    EXPECT_EQ(b.name, "sliding_window");
    EXPECT_EQ(b.mode, modes::Mode::SlidingWindow);
    auto zero = spreadsheet::map_xlsx_args(modes::parse("row", 3, 1, 0, 15));
    // A row count of 0 passes through the mapping unchanged, so refusing it is not the mapping's
    // job.
    EXPECT_EQ(zero.rows_per_chunk, 0u);
    // The page size the mapping does not carry is refused by the format table, before the bytes.
    auto bad = format_for_extension("xlsx")->bytes.chunk("", "a.xlsx", modes::parse("page_aware", 3, 1, 3, 0));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "paragraphs_per_page must be greater than 0");
    // An unknown mode name is carried along as written, and the page size of 0 raises no error at
    // this stage.
    EXPECT_TRUE(spreadsheet::map_xlsx_args(modes::parse("Default", 3, 1, 3, 0)).name == "Default");
}

// Only the last extension counts, so "archive.tar.gz" is reported as '.gz', and "name." with its
// empty extension as '.'. Chunk and Markdown calls word the error differently, but the picture
// form of each uses the same text as its plain form.
TEST(Dispatch, UnknownExtensionsAreUnsupported) {
    auto c = get_chunks_from_bytes("x", "archive.tar.gz", modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().kind, ChunkError::Kind::Unsupported);
    EXPECT_EQ(c.error().message, "Unsupported file type '.gz'");
    auto m = get_markdown_from_bytes("x", "name.");
    EXPECT_EQ(m.error().message, "get_markdown does not support '.'");
    auto ci = get_chunks_with_images_from_bytes("x", "f.xyz", modes::parse("default", 3, 1, 3, 15));
    EXPECT_EQ(ci.error().message, "Unsupported file type '.xyz'");
    auto mi = get_markdown_with_images_from_bytes("x", "f.xyz");
    EXPECT_EQ(mi.error().message, "get_markdown does not support '.xyz'");
}

TEST(Dispatch, ProducedChunksMatchTheWholeList) {
    // A format with a producer and one without: produce() hands on what chunk() returns, the
    // latter in one batch, and says below which size the chunks come whole.
    struct Case {
        const char* name;
        std::string_view data;
        // The value expected from whole_below(): UINT64_MAX marks a format without a producer, and
        // 0 means no size is small enough for the chunks to come whole.
        uint64_t whole_below;
    } cases[] = {
        {"a.md", "# Title\n\nFirst paragraph.\n\n## Next\n\nSecond paragraph.\n", 0},
        {"a.csv", "a,b\n1,2\n3,4\n", UINT64_MAX},
        {"a.ipynb", R"({"cells": [{"cell_type": "markdown", "source": ["# T\n", "text"]}], "metadata": {}})",
         ipynb::PRODUCE_MIN_BYTES},
    };
    const auto params = modes::parse("default", 3, 1, 3, 15);
    for (const Case& c : cases) {
        const Route route(c.name);
        EXPECT_EQ(route.whole_below(), c.whole_below) << c.name;
        EXPECT_EQ(route.produces(), c.whole_below != UINT64_MAX) << c.name;
        auto whole = route.chunk(c.data, params);
        // Stops the test here on failure, since the list is dereferenced below.
        ASSERT_TRUE(whole.ok()) << c.name;
        ChunkList produced;
        size_t batches = 0;
        Status st = route.produce(c.data, params, [&](ChunkList&& batch) {
            ++batches;
            append_batch(produced, std::move(batch));
            return true;
        });
        ASSERT_TRUE(st.ok()) << c.name;
        // The sizes must match before the loop, which indexes both lists by the produced count.
        ASSERT_EQ(produced.size(), whole->size()) << c.name;
        for (size_t i = 0; i < produced.size(); ++i) EXPECT_EQ(produced[i].content, (*whole)[i].content) << c.name;
        // The number of batches is fixed only for a format without a producer; for the others just
        // the joined content is compared.
        if (c.whole_below == UINT64_MAX) {
            EXPECT_EQ(batches, 1u) << c.name;
        }
    }
    // A route can be built for an unknown extension; the error appears when it is used, with the
    // same text as the chunk calls give.
    Status unknown = Route("f.xyz").produce("x", params, [](ChunkList&&) { return true; });
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message, "Unsupported file type '.xyz'");
}
