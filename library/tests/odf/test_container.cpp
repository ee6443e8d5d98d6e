// The package container and the loader built on it: refusals, pictures, metadata, file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/odf/container.h"
#include "formats/odf/odf.h"
#include "zip_builder.h"

namespace odf = brevora::odf;
namespace container = brevora::odf::container;
using brevora::ChunkError;
using brevora::Json;
using brevora::testing::ZipBuilder;

namespace {

// The smallest text document the tests share. Its prefixes are not declared with xmlns, so a
// reader has to accept the tag names as they are written.
const std::string CONTENT = "<office:document-content><office:body><office:text><text:p>Hello</text:p>"
                            "</office:text></office:body></office:document-content>";
const std::string TEXT_TYPE = "application/vnd.oasis.opendocument.text";
const std::string DECK_TYPE = "application/vnd.oasis.opendocument.presentation";
// A real PNG signature followed by plain text, which is enough for tests that compare bytes but
// never decode the picture.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// Writes the mimetype first and uncompressed, as the ODF format asks. An empty mimetype leaves the
// entry out altogether, which is not the same as an entry without text.
std::string package(std::string_view mimetype, std::string_view content = CONTENT) {
    ZipBuilder z;
    if (!mimetype.empty()) z.add("mimetype", mimetype, ZipBuilder::Method::Stored);
    z.add("content.xml", content);
    return z.build();
}

// Turns success into "<ok>", so that accepted and refused packages fit in one table of expected
// strings.
std::string load_error(const std::string& bytes, bool presentation) {
    auto r = container::load(bytes, presentation);
    return r ? std::string("<ok>") : r.error();
}

TEST(OdfContainer, Refusals) {
    struct Case {
        std::string bytes;
        bool presentation;
        std::string expected;
    };
    std::string broken_crc = [] {
        ZipBuilder z;
        // The member is stored, so its bytes in the archive are the text itself, and changing one
        // cannot upset a decompressor first.
        z.add("content.xml", CONTENT, ZipBuilder::Method::Stored);
        std::string b = z.build();
        // Flips one bit after the build, turning the fourth byte from "f" into "F", so the
        // recorded CRC no longer matches. The loader is expected to treat the member as missing.
        b[z.layout[0].data + 3] ^= 0x20;
        return b;
    }();
    // Only the opposite kind of document is a mismatch; a graphics type, a template suffix or no
    // mimetype at all gets through. White space around the type is trimmed, also in the message.
    // The package with a presentation type and no content.xml reports the missing content, not the
    // mismatch.
    const std::vector<Case> cases = {
        {package(TEXT_TYPE), false, "<ok>"},
        {package(DECK_TYPE), false, "ODF mimetype mismatch: " + DECK_TYPE},
        {package(TEXT_TYPE), true, "ODF mimetype mismatch: " + TEXT_TYPE},
        {package("  " + DECK_TYPE + "\n"), false, "ODF mimetype mismatch: " + DECK_TYPE},
        {package("application/vnd.oasis.opendocument.graphics"), true, "<ok>"},
        {package(""), true, "<ok>"},
        {package(TEXT_TYPE + "-template"), false, "<ok>"},
        {ZipBuilder().add("mimetype", DECK_TYPE).build(), false, "ODF file has no content.xml"},
        {broken_crc, false, "ODF file has no content.xml"},
        {ZipBuilder()
             .add("META-INF/manifest.xml",
                  "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/></manifest:file-entry>")
             .add("content.xml", CONTENT)
             .build(),
         false, "ODF file is encrypted (password-protected); cannot extract"},
        // Only content.xml's encryption refuses the document.
        {ZipBuilder()
             .add("META-INF/manifest.xml",
                  "<file-entry full-path=\"Pictures/a.png\"><encryption-data/></file-entry>")
             .add("content.xml", CONTENT)
             .build(),
         false, "<ok>"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(load_error(cases[i].bytes, cases[i].presentation), cases[i].expected) << i;
    // The inputs are empty, not an archive, and an archive cut before its central directory. The
    // text after the prefix varies, so rfind from position 0 tests the start alone.
    for (std::string bytes : {std::string(), std::string("not a zip at all"), package(TEXT_TYPE).substr(0, 40)})
        EXPECT_EQ(load_error(bytes, false).rfind("Not a valid ODF (zip) file: ", 0), 0u) << load_error(bytes, false);
}

TEST(OdfContainer, Pictures) {
    // Different bytes from PNG, so that sharing by content can be told apart from merging all
    // pictures.
    const std::string other = PNG + "other";
    ZipBuilder z;
    z.add("content.xml", CONTENT)
        .add("Pictures/a.PNG", PNG)
        .add("Pictures/b.svg", "<svg/>")
        .add("Pictures/c.wmf", "wmf")
        .add("Thumbnails/thumbnail.png", other)
        .add("Pictures/", "")
        .add("Pictures/x.png", PNG)
        .add("Pictures/sub/z.png", other)
        .add("Pictures/broken.png", PNG, ZipBuilder::Method::Stored);
    std::string bytes = z.build();
    // The last entry added is the stored broken.png, so this spoils its first byte and its CRC. It
    // must then be missing from the name map.
    bytes[z.layout.back().data] ^= 0x01;
    auto r = container::load(bytes, false);
    ASSERT_TRUE(r) << r.error();
    // Of nine entries besides content.xml or fewer, two distinct pictures remain: a.PNG and x.png
    // hold the same bytes and share one image, while the thumbnail, the SVG, the WMF, the folder
    // and the broken file add none.
    ASSERT_EQ(r->images.size(), 2u);
    EXPECT_EQ(r->images[0].bytes, PNG);
    EXPECT_EQ(r->images[1].bytes, other);
    EXPECT_TRUE(r->images[0].name.ends_with(".png"));
    // The keys are file names without their folders, so sub/z.png is found as "z.png". Both names
    // of the shared picture lead to the same image.
    const std::map<std::string, std::string> expected = {
        {"a.PNG", r->images[0].name}, {"x.png", r->images[0].name}, {"z.png", r->images[1].name}};
    EXPECT_EQ(r->picture_names, expected);
    EXPECT_FALSE(r->meta);
}

TEST(OdfContainer, ExtractBetween) {
    // The text is trimmed and its entities are decoded.
    EXPECT_EQ(container::extract_between("<dc:title>  A &amp; B </dc:title>", "<dc:title>", "</dc:title>"), "A & B");
    // A blank element counts as absent. The opening tag is matched literally, so one with an
    // attribute is not found, and the closing tag has to come after it.
    EXPECT_FALSE(container::extract_between("<dc:title>   </dc:title>", "<dc:title>", "</dc:title>"));
    EXPECT_FALSE(container::extract_between("<dc:title x='1'>T</dc:title>", "<dc:title>", "</dc:title>"));
    EXPECT_FALSE(container::extract_between("<dc:title>T", "<dc:title>", "</dc:title>"));
    EXPECT_FALSE(container::extract_between("</dc:title><dc:title>", "<dc:title>", "</dc:title>"));
}

std::string meta_xml(std::string_view inner) {
    return "<office:document-meta><office:meta>" + std::string(inner) + "</office:meta></office:document-meta>";
}

TEST(OdfLoad, FileNamesAndMetadata) {
    const std::string doc = ZipBuilder()
                                .add("content.xml", CONTENT)
                                .add("meta.xml", meta_xml("<dc:title>Plan</dc:title>"))
                                .build();
    // The package is valid, so only the names can cause the refusal: the last extension counts,
    // and "odt" without a dot is none.
    for (std::string_view name : {"a.odt.bak", "odt", "report.ods", "x.txt"}) {
        auto r = odf::load_bytes(doc, name);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ChunkError::Kind::InvalidArgument);
        EXPECT_EQ(r.error().message, "Expected .odt or .odp file path, got: " + std::string(name));
    }
    auto text = odf::load_bytes(doc, "notes.Odt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->document_metadata, Json::parse(R"({"source_type":"odt","title":"Plan","creator":null})"));
    // The key order is part of the result, with source_type first.
    EXPECT_EQ(text->document_metadata.begin().key(), "source_type");
    // A name that is nothing but the extension is accepted, and a package without meta.xml gives
    // null for title and creator.
    auto dot = odf::load_bytes(package(""), ".odt");
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->document_metadata, Json::parse(R"({"source_type":"odt","title":null,"creator":null})"));
    // The count comes from the draw:page elements, three here. It is added for presentations only;
    // the text documents above have no slide_count.
    auto deck = odf::load_bytes(
        ZipBuilder().add("content.xml", "<r><draw:page/><draw:page/><draw:page/></r>").build(), "Deck.ODP");
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->document_metadata.dump(),
              R"({"source_type":"odp","title":null,"creator":null,"slide_count":3})");
    // The package itself is sound, but the root element is never closed, so the failure is of the
    // Parse kind and not InvalidArgument.
    auto bad = odf::load_bytes(package(TEXT_TYPE, "<r>"), "x.odt");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ChunkError::Kind::Parse);
}

TEST(OdfLoad, PathFormsTestTheNameBeforeReading) {
    // This file does not exist either, so InvalidArgument and not Io shows that the name is tested
    // before the disk is touched.
    auto missing = odf::FORMAT.path.chunk(testing::TempDir() + "/missing.txt",
                                          brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ChunkError::Kind::InvalidArgument);
    auto gone = odf::FORMAT.path.chunk(testing::TempDir() + "/missing.odt",
                                       brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ChunkError::Kind::Io);
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "doc.odt";
    const std::string bytes = package(TEXT_TYPE);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before it is read back.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto md = odf::FORMAT.path.markdown(path.string());
    ASSERT_TRUE(md);
    EXPECT_EQ(*md, "Hello");
    std::filesystem::remove(path);
}

TEST(OdfChunk, SlideNumberOf) {
    struct Case {
        std::string_view text;
        std::optional<uint64_t> expected;
    };
    // The word and its capital must match exactly, while extra spaces and a plus sign are allowed.
    // Zero is a valid number, a minus sign is not, and twenty nines exceed 64 bits and give
    // nothing.
    const std::vector<Case> cases = {
        {"Slide 12", 12},  {"Slide  12 ", 12},     {"Slide +4", 4},     {"Slide 0", 0},
        {"slide 3", {}},   {"Slide 3a", {}},       {"Slide -4", {}},    {"Slide ", {}},
        {"Slides 3", {}},  {"Slide 99999999999999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(odf::slide_number_of(c.text), c.expected) << c.text;
}

TEST(OdfChunk, SlidesAreStamped) {
    brevora::modes::pipeline::Loaded loaded;
    loaded.text = "Intro\n\n## Slide 1\n\nFirst\n\n## Slide 2\n\nQuarterly results\n\nRevenue grew\n\n## Slide 3\n\n**Notes:** x";
    loaded.document_metadata = Json::parse(R"({"source_type":"odp","title":null,"creator":null,"slide_count":3})");
    auto chunks = odf::chunk_odp(loaded, brevora::modes::parse("section", 3, 1, 3, 15));
    ASSERT_TRUE(chunks) << chunks.error().message;
    // Guards against a loop that passes without ever meeting the chunk of slide 2.
    bool saw_two = false;
    for (const auto& c : *chunks) {
        const Json& m = c.metadata;
        // Text before the first slide heading belongs to no slide and must not be given a number.
        if (c.content.find("Intro") != std::string::npos && c.content.find("Slide") == std::string::npos) {
            EXPECT_FALSE(m.contains("slide_number")) << c.content;
            continue;
        }
        // The null default lets a chunk without a heading compare unequal.
        if (m.value("section_heading", Json()) == "Slide 2") {
            saw_two = true;
            EXPECT_EQ(m["slide_number"], 2);
            // The title is the first paragraph under the heading, not the heading itself nor the
            // later "Revenue grew".
            EXPECT_EQ(m["slide_title"], "Quarterly results");
            // The slide keys are appended, so slide_title is the last one.
            EXPECT_EQ(std::prev(m.end()).key(), "slide_title");
        }
    }
    EXPECT_TRUE(saw_two);
    // Text documents' chunks are the pipeline's own.
    loaded.document_metadata["source_type"] = "odt";
    auto plain = odf::chunk_odp(loaded, brevora::modes::parse("section", 3, 1, 3, 15));
    auto direct = brevora::modes::pipeline::chunk(loaded, brevora::modes::parse("section", 3, 1, 3, 15));
    ASSERT_TRUE(plain && direct);
    ASSERT_EQ(plain->size(), direct->size());
    for (size_t i = 0; i < plain->size(); ++i) EXPECT_EQ((*plain)[i].metadata, (*direct)[i].metadata);
    // A blank document gives no chunks, but refuses a wrong mode as any other does.
    loaded.text = "  \n";
    auto blank = odf::chunk_odp(loaded, brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
    auto blank_bad = odf::chunk_odp(loaded, brevora::modes::parse("no such mode", 3, 1, 3, 15));
    ASSERT_FALSE(blank_bad);
    EXPECT_EQ(blank_bad.error(), ChunkError::invalid_argument("Unknown MD mode: no such mode"));
}

}  // namespace
