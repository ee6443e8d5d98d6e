/*
 * Checks how HTML turns into records and chunks. The HtmlStructural tests call the structural
 * builder directly and compare record kinds, byte sizes and metadata. The HtmlEntryPoints tests go
 * through the format table and the path and byte functions, where arguments, file names and
 * pictures also matter. Sizes are counted in bytes, so generated text of an exact length puts a
 * case on either side of a limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "formats/html/html.h"
#include "modes/html/structural.h"
#include "../support/checked_format.h"

namespace brevora::html {
namespace {

// bytes must be at least 1, because back() on an empty string is undefined. A length that is a
// multiple of 11 would end in a space, which trimming could remove, so that byte becomes a letter:
// 22 gives two sentences with the last space replaced.
std::string words(size_t bytes, char fill = 'w') {
    // Sentences of 10 bytes ("wwwwwwwww.") separated by spaces, cut to the exact length.
    std::string s;
    while (s.size() < bytes) s += std::string(9, fill) + ". ";
    s.resize(bytes);
    if (s.back() == ' ') s.back() = fill;
    return s;
}

// Pairing kind with size lets one comparison check the number, order, kind and length of the
// records without printing long texts.
std::vector<std::pair<std::string, size_t>> kinds_and_sizes(const RecordList& r) {
    std::vector<std::pair<std::string, size_t>> out;
    for (const auto& x : r) out.emplace_back(std::string(record_kind_name(x.kind)), x.content.size());
    return out;
}

TEST(HtmlStructural, ProseRules) {
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::pair<std::string, size_t>> records;
    };
    // The length of the second paragraph decides a fold, not the total: 700 + 1 + 600 and 1000 + 1
    // + 300 both make 1301 bytes, yet only the 300-byte tail joins. In the last case the heading
    // keeps the two paragraphs apart, so each shows its own side of the 90-byte limit between
    // short and plain.
    const std::vector<Case> cases = {
        {"blank page", " \n <!-- only a comment --> ", {}},
        {"700 then 600 bytes: two records", "<p>" + words(700) + "</p><p>" + words(600, 'v') + "</p>",
         {{"plain_paragraph", 700}, {"plain_paragraph", 600}}},
        {"1000 then 300 bytes fold", "<p>" + words(1000) + "</p><p>" + words(300, 'v') + "</p>",
         {{"long_single_paragraph", 1301}}},
        {"1000 then 400 bytes stay apart", "<p>" + words(1000) + "</p><p>" + words(400, 'v') + "</p>",
         {{"long_single_paragraph", 1000}, {"plain_paragraph", 400}}},
        {"a list keeps short prose apart", "<p>a</p><ul><li>x</li></ul><p>b</p>",
         {{"short_disconnected_paragraph", 1}, {"bullet_list", 1}, {"short_disconnected_paragraph", 1}}},
        {"table and code kinds", "<table><tr><td>x</td><td>w</td></tr></table><pre>y</pre><ol><li>z</li></ol>",
         {{"table", 5}, {"code_block", 1}, {"bullet_list", 1}}},
        {"a layout cell is prose", "<table><tr><td>x</td></tr></table><pre>y</pre>",
         {{"short_disconnected_paragraph", 1}, {"code_block", 1}}},
        {"89 and 90 bytes", "<p>" + words(89) + "</p><h1>H</h1><p>" + words(90) + "</p>",
         {{"short_disconnected_paragraph", 89}, {"heading", 1}, {"plain_paragraph", 90}}},
    };
    for (const auto& c : cases) {
        auto r = modes::html::structural::build_chunks_from_html_bytes(c.html);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(kinds_and_sizes(*r), c.records) << c.name;
    }
}

TEST(HtmlStructural, LongParagraphCutAtSentences) {
    // 2500 bytes exceed two pieces of 1200, so a short tail remains. Once it folds back two
    // records are enough, hence the lower bound of 2.
    auto r = modes::html::structural::build_chunks_from_html_bytes("<p>" + words(2500) + "</p>");
    ASSERT_TRUE(r.ok());
    ASSERT_GE(r->size(), 2u);
    // Pieces of at most 1200 bytes; the short last one folds into the one before it.
    for (const auto& x : *r) EXPECT_LE(x.content.size(), 1549u);
}

TEST(HtmlStructural, HeadingAndSectionMetadata) {
    auto r = modes::html::structural::build_chunks_from_html_bytes("<h1>Intro</h1><p>one</p><p>two</p><p>three</p>");
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].kind, RecordKind::Heading);
    EXPECT_EQ((*r)[0].content, "Intro");
    // A heading record does not name itself as its section; the text after it does.
    EXPECT_TRUE((*r)[0].metadata["section_heading"].is_null());
    EXPECT_EQ((*r)[1].content, "one\ntwo\nthree");
    EXPECT_EQ((*r)[0].document, (*r)[1].document);
    // Comparing the dumped text fixes the key order as well as the values, and shows that absent
    // values stay as null or an empty list.
    EXPECT_EQ(brevora::resolved_metadata((*r)[1]).dump(),
              R"({"section_heading":"Intro","heading_path":null,"footnotes_captions":[],"page_number":null,"document_metadata":{"source_type":"html"}})");
}

TEST(HtmlEntryPoints, PathsModesAndErrors) {
    EXPECT_TRUE(ensure_html("page.HTM").ok());
    EXPECT_TRUE(ensure_html("/x/y.Html").ok());
    // The name ends in "html" but not in ".html", so the dot has to be part of the match.
    auto bad = ensure_html("page.xhtml");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), ChunkError::invalid_argument("Expected .html or .htm file path, got: page.xhtml"));

    const std::string page = "<h1>T</h1><p>Body text.</p>";
    struct Case {
        const char* mode;
        uint64_t window, overlap, sentences, paragraphs;
        std::optional<ChunkError> error;
    };
    // Only the chosen mode's numbers are checked: "structural" passes with zeros. Mode names are
    // case-sensitive, and an overlap equal to the window is refused because the window would
    // advance by 3 - 3 = 0.
    const std::vector<Case> cases = {
        {"default", 3, 1, 3, 15, std::nullopt},
        {"structural", 0, 0, 0, 0, std::nullopt},
        {"Structural", 3, 1, 3, 15, ChunkError::invalid_argument("Unknown HTML mode: Structural")},
        {"bogus", 0, 0, 0, 0, ChunkError::invalid_argument("Unknown HTML mode: bogus")},
        {"sentence", 3, 1, 0, 15, ChunkError::invalid_argument("sentences_per_chunk must be greater than 0")},
        {"sliding_window", 3, 3, 3, 15, ChunkError::invalid_argument("overlap must be less than window_size")},
    };
    for (const auto& c : cases) {
        // As a call reaches them: through the format table, which checks the arguments.
        const formats::Format& html = brevora::test::checked_format("html");
        auto r = html.bytes.chunk(page, "", modes::parse(c.mode, c.window, c.overlap, c.sentences, c.paragraphs));
        // The picture variant must refuse the same arguments with the same error as the plain one.
        auto w = html.bytes.chunk_pictures(page, "",
                                           modes::parse(c.mode, c.window, c.overlap, c.sentences, c.paragraphs));
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.mode;
            EXPECT_EQ(r.error(), *c.error) << c.mode;
            ASSERT_FALSE(w.ok()) << c.mode;
            EXPECT_EQ(w.error(), *c.error) << c.mode;
        } else {
            ASSERT_TRUE(r.ok()) << c.mode;
            EXPECT_EQ(r->size(), 2u) << c.mode;
            EXPECT_EQ((*r)[0].content_type, "heading");
            EXPECT_EQ((*r)[1].content_type, "short_disconnected_paragraph");
        }
    }
}

TEST(HtmlEntryPoints, FilesAndMarkdown) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("brevora_html_entry_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "Doc.HTML").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // chunk reads it. Binary mode keeps the \r\n as written.
    std::ofstream(path, std::ios::binary) << "<h2>Title</h2>\r\n<p>Body</p>";
    auto chunks = chunk(path, modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(chunks.ok());
    EXPECT_EQ(chunks->size(), 2u);
    auto streamed = stream(path, modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(streamed.ok());
    EXPECT_EQ(streamed->size(), 2u);
    auto md = to_markdown(path);
    ASSERT_TRUE(md.ok());
    EXPECT_EQ(*md, "## Title\n\nBody");
    auto mdi = to_markdown_with_images(path);
    ASSERT_TRUE(mdi.ok());
    EXPECT_EQ(mdi->markdown, "## Title\n\nBody");
    EXPECT_TRUE(mdi->images.empty());
    // The extension is accepted here, so the failure comes from reading the file and is of kind
    // Io.
    auto missing = chunk((dir / "missing.html").string(), modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ChunkError::Kind::Io);
    // This file does not exist either, yet the error is InvalidArgument: the extension is checked
    // before the file is opened.
    auto wrong = to_markdown((dir / "x.txt").string());
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().kind, ChunkError::Kind::InvalidArgument);
    fs::remove_all(dir);
}

TEST(HtmlEntryPoints, PictureChunksComeFirst) {
    const std::string img = "<img src=\"data:image/gif;base64,R0lGODlh\" alt=\"Logo\">";
    // The picture follows the paragraph in the page but its chunk precedes the text chunk.
    auto r = chunk_with_images_from_bytes("<p>text before</p>" + img, modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->chunks.size(), 2u);
    EXPECT_EQ(r->chunks[0].content_type, "image");
    EXPECT_EQ(r->chunks[1].content, "text before");
    ASSERT_EQ(r->images.size(), 1u);
    EXPECT_EQ(r->images[0].bytes, "GIF89a");
}

}  // namespace
}  // namespace brevora::html
