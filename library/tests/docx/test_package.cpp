/*
 * Builds small Word packages in memory and checks how they are opened: which part is read as the
 * main document, what imported parts and nested packages add, how damaged or oversized archives
 * fail, and how modes and their sizes are checked. Cases that should succeed go through
 * block_texts(), which reduces a package to its paragraph texts, while failing ones call the
 * parser or the format directly to read the error. Damage is done after build(), at offsets from
 * the builder's layout, which follows the order of the add calls.
 */
#include <gtest/gtest.h>

#include "base/core_limits.h"
#include "codecs/encoding/encoding.h"
#include "formats/docx/block_api.h"
#include "formats/docx/docx.h"
#include "formats/docx/to_markdown.h"
#include "walker_support.h"
#include "zip_builder.h"
#include "../support/checked_format.h"

using namespace brevora;
using brevora::testing::wrap_body;
using brevora::testing::ZipBuilder;

namespace {

const char* RELS =
    "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

std::string para(const std::string& text, const std::string& props = "") {
    return "<w:p><w:pPr>" + props + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The extra entries follow the relationships and the main part. The builder is gone on return, so
// tests that damage an entry use a ZipBuilder of their own to keep its layout.
std::string package(const std::string& body, std::vector<std::pair<std::string, std::string>> more = {}) {
    ZipBuilder z;
    z.add("_rels/.rels", RELS).add("word/document.xml", wrap_body(body));
    for (auto& [name, data] : more) z.add(name, data);
    return z.build();
}

// A failed parse is recorded with its message and gives an empty list, so the comparison in the
// caller fails as well.
std::vector<std::string> block_texts(const std::string& bytes) {
    auto r = docx::parse_docx_blocks(bytes);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    std::vector<std::string> out;
    if (r.ok())
        for (auto& b : *r) out.push_back(b.text);
    return out;
}

}  // namespace

TEST(DocxPackage, MainPartAndFailures) {
    // The main part named by the package relationships, with a leading "/".
    ZipBuilder z;
    // The first relationship is marked external, in capitals, and must be skipped: its target is
    // not in the archive, so following it would fail. The second target is absolute, and its "/"
    // has to go before the entry name matches.
    z.add("_rels/.rels",
          "<Relationships><Relationship Type=\"x/relationships/officeDocument\" Target=\"/word/document.xml\" "
          "TargetMode=\"EXTERNAL\"/><Relationship Type=\"x/relationships/officeDocument\" Target=\"/word/main.xml\"/>"
          "</Relationships>")
        .add("word/main.xml", wrap_body(para("main")));
    EXPECT_EQ(block_texts(z.build()), std::vector<std::string>{"main"});
    // No package relationships, or broken ones: the default part.
    EXPECT_EQ(block_texts(ZipBuilder().add("word/document.xml", wrap_body(para("d"))).build()),
              std::vector<std::string>{"d"});
    EXPECT_EQ(block_texts(ZipBuilder().add("_rels/.rels", "<broken").add("word/document.xml", wrap_body(para("d"))).build()),
              std::vector<std::string>{"d"});

    auto not_zip = docx::parse_docx_blocks(std::string("not a zip"));
    ASSERT_FALSE(not_zip.ok());
    // Just the beginning is compared, since the rest of the message comes from the zip layer.
    EXPECT_EQ(not_zip.error().message.rfind("DOCX is not a valid zip archive: ", 0), 0u);
    auto missing = docx::parse_docx_blocks(ZipBuilder().add("word/other.xml", "x").build());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "main document part 'word/document.xml' not found in DOCX");

    // A damaged main part fails with the walker's message and no records.
    ZipBuilder damaged;
    damaged.add("word/document.xml", wrap_body(para(std::string(2000, 'a'))));
    std::string bytes = damaged.build();
    // Changes one byte in the middle of the entry's data and leaves the headers alone. The archive
    // still opens and the part is found, so the failure comes while its content is being read.
    bytes[damaged.layout[0].data + damaged.layout[0].data_size / 2] ^= 0x55;
    auto r = docx::parse_docx_blocks(bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message.rfind("Failed to parse word/document.xml stream: ", 0), 0u) << r.error().message;
}

TEST(DocxPackage, DamagedSidePartIsNamedInValidUtf8) {
    // An entry name is whatever bytes the archive holds; the message names it all the same.
    ZipBuilder z;
    z.add("_rels/.rels", RELS).add("word/document.xml", wrap_body(para("body")));
    // The byte FF can never occur in valid UTF-8, which makes this name unfit to be put in a
    // message as it stands.
    z.add("word/header1.x\xFFl", wrap_body(para(std::string(2000, 'h'))));
    std::string bytes = z.build();
    // Index 2 is the header, the third entry added; the main part stays intact.
    bytes[z.layout[2].data + z.layout[2].data_size / 2] ^= 0x55;
    auto r = docx::FORMAT.bytes.chunk(bytes, "", modes::parse("structural", 3, 1, 3, 15));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ChunkError::Kind::Parse);
    EXPECT_TRUE(encoding::is_valid_utf8(r.error().message)) << r.error().message;
    // EF BF BD is the replacement character U+FFFD: it takes the place of the bad byte, and the
    // rest of the name stays readable.
    EXPECT_NE(r.error().message.find("word/header1.x\xEF\xBF\xBDl: "), std::string::npos) << r.error().message;
}

TEST(DocxPackage, ImportedParts) {
    // Targets are relative to the word folder, so "./afchunk1.htm" is found, while
    // "../afchunk1.htm" points to the package root, where there is no such entry. The id "nope"
    // used in the body has no relationship here at all.
    const std::string rels =
        "<Relationships><Relationship Id=\"h\" Type=\"x/aFChunk\" Target=\"./afchunk1.htm\"/>"
        "<Relationship Id=\"up\" Type=\"x/aFChunk\" Target=\"../afchunk1.htm\"/>"
        "<Relationship Id=\"r\" Type=\"x/aFChunk\" Target=\"part.bin\"/>"
        "<Relationship Id=\"bad\" Type=\"x/aFChunk\" Target=\"notes.RTF\"/>"
        "<Relationship Id=\"t\" Type=\"x/aFChunk\" Target=\"plain.txt\"/></Relationships>";
    std::string bytes = package(
        para("before") + "<w:altChunk r:id=\"h\"/><w:altChunk r:id=\"up\"/><w:altChunk r:id=\"r\"/>"
                         "<w:altChunk r:id=\"bad\"/><w:altChunk r:id=\"nope\"/><w:altChunk r:id=\"t\"/>",
        {{"word/_rels/document.xml.rels", rels},
         {"word/afchunk1.htm", "<h1>Title</h1><p>Body text</p>"},
         {"word/part.bin", "{\\rtf1 Rich words\\par}"},
         {"word/notes.RTF", "not rtf"},
         {"word/plain.txt", "one\n\n\n two "}});
    // Imported text appears where its altChunk stands. HTML headings arrive as Markdown, part.bin
    // is read as RTF despite its extension, and plain text is split at blank lines and trimmed.
    // The imports that cannot be resolved or read add nothing and do not fail the document.
    EXPECT_EQ(block_texts(bytes), (std::vector<std::string>{"before", "# Title", "Body text", "Rich words", "one", "two"}));
}

TEST(DocxPackage, NestedPackagesAreBounded) {
    // Each level imports the next; past the nesting cap the innermost text is left out.
    auto level = [](const std::string& text, const std::string& inner) {
        // An empty inner package marks the innermost level. Otherwise the import follows the
        // level's own text, so the texts come out from the outermost inwards.
        std::vector<std::pair<std::string, std::string>> more;
        std::string body = para(text);
        if (!inner.empty()) {
            body += "<w:altChunk r:id=\"n\"/>";
            more = {{"word/_rels/document.xml.rels",
                     "<Relationships><Relationship Id=\"n\" Type=\"x\" Target=\"inner.docx\"/></Relationships>"},
                    {"word/inner.docx", inner}};
        }
        return package(body, more);
    };
    std::string bytes;
    // Built from the inside out: level12 comes first and level0, the outermost, last. The cap must
    // stay below 12 for this test to see anything left out.
    for (int i = 12; i >= 0; --i) bytes = level("level" + std::to_string(i), bytes);
    // The imported text is split at blank lines again: each level is its own block.
    std::vector<std::string> want;
    // The outermost package does not count as nested, hence the <=: a cap of n gives n + 1 blocks.
    for (size_t i = 0; i <= limits::DOCX_MAX_NESTED_PACKAGES; ++i) want.push_back("level" + std::to_string(i));
    EXPECT_EQ(block_texts(bytes), want);
}

TEST(DocxPackage, ZipBombInMainPartStops) {
    // A highly compressible main part larger than the budget: a clear failure, not exhaustion.
    std::string huge = wrap_body("<w:p><w:r><w:t>" + std::string(size_t{1} << 20, 'a') + "</w:t></w:r></w:p>");
    ZipBuilder z;
    z.add("word/document.xml", huge);
    std::string bytes = z.build();
    // A budget of 64 KiB against a part that expands to over 1 MiB. The archive itself is far
    // smaller, so the limit has to apply to the expanded bytes.
    zip::DecompressionBudget budget(size_t{1} << 16);
    auto r = docx::parse_docx_blocks(bytes, budget);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("budget"), std::string::npos) << r.error().message;
}

TEST(DocxPackage, ModeDispatch) {
    std::string bytes = package(para("A sentence that is long enough to count."));
    // "default" is another name for the structural mode, so both calls must give the same content.
    auto a = docx::FORMAT.bytes.chunk(bytes, "", modes::parse("default", 3, 1, 3, 15));
    auto b = docx::FORMAT.bytes.chunk(bytes, "", modes::parse("structural", 3, 1, 3, 15));
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(a->size(), 1u);
    EXPECT_EQ((*a)[0].content, (*b)[0].content);
    struct Case {
        const char* mode;
        uint64_t window, overlap, sentences, paragraphs;
        ChunkError::Kind kind;
        const char* message;
    };
    // Mode names match exactly, so a capital or a leading blank makes them unknown, and the
    // message repeats the name as given. The row with window 0 and overlap 5 breaks both window
    // rules and shows that the window size is checked first.
    const Case cases[] = {
        {"Default", 3, 1, 3, 15, ChunkError::Kind::InvalidArgument, "Unknown DOCX mode: Default"},
        {" semantic", 3, 1, 3, 15, ChunkError::Kind::InvalidArgument, "Unknown DOCX mode:  semantic"},
        {"sentence", 3, 1, 0, 15, ChunkError::Kind::InvalidArgument, "sentences_per_chunk must be greater than 0"},
        {"page_aware", 3, 1, 3, 0, ChunkError::Kind::InvalidArgument, "paragraphs_per_page must be greater than 0"},
        {"sliding_window", 0, 5, 3, 15, ChunkError::Kind::InvalidArgument, "window_size must be greater than 0"},
        {"sliding_window", 3, 3, 3, 15, ChunkError::Kind::InvalidArgument, "overlap must be less than window_size"},
    };
    for (const Case& c : cases) {
        // The parameters are checked before the bytes are looked at.
        auto r = brevora::test::checked_format("docx").bytes.chunk(
            "not a zip", "", modes::parse(c.mode, c.window, c.overlap, c.sentences, c.paragraphs));
        ASSERT_FALSE(r.ok()) << c.mode;
        EXPECT_EQ(r.error().kind, c.kind) << c.mode;
        EXPECT_EQ(r.error().message, c.message);
    }
    // Every valid mode reads the bytes; only the chosen mode's sizes are checked.
    for (const char* mode : {"structural", "section", "semantic", "sentence", "page_aware", "sliding_window"}) {
        // The zero sentence count matters to sentence mode alone, which is skipped below. The
        // other modes must ignore it and get as far as the bytes, where they fail as a bad
        // archive.
        auto bad = docx::FORMAT.bytes.chunk("not a zip", "", modes::parse(mode, 3, 1, 0, 15));
        if (std::string_view(mode) == "sentence") continue;
        ASSERT_FALSE(bad.ok()) << mode;
        EXPECT_EQ(bad.error().kind, ChunkError::Kind::Parse) << mode;
        EXPECT_EQ(bad.error().message.rfind("DOCX is not a valid zip archive: ", 0), 0u) << mode;
        auto bad_images = docx::FORMAT.bytes.chunk_pictures("not a zip", "", modes::parse(mode, 3, 1, 3, 15));
        ASSERT_FALSE(bad_images.ok()) << mode;
        // The picture entry point has its own wording for a bad archive, different from that of
        // chunk().
        EXPECT_EQ(bad_images.error().message.rfind("Not a valid DOCX ZIP: ", 0), 0u) << mode;
    }
    auto bad_images = docx::FORMAT.bytes.chunk_pictures("not a zip", "", modes::parse("structural", 3, 1, 3, 15));
    EXPECT_EQ(bad_images.error().message.rfind("Not a valid DOCX ZIP: ", 0), 0u);
    // The test creates no such file; the message is about the extension, not about a failed read.
    auto path = docx::FORMAT.path.chunk("a.doc", modes::parse("structural", 3, 1, 3, 15));
    EXPECT_EQ(path.error().message, "Expected a Word OOXML file (.docx, .docm, .dotx, .dotm), got: a.doc");
}
