// The loader: signature check, the Loaded it builds, and the path entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/rtf/rtf.h"

namespace rtf = brevora::rtf;
using brevora::ChunkError;
using brevora::Json;

namespace {

using namespace std::literals;

// Compared as a whole through ChunkError equality, so rewording the loader's message means
// changing this text too.
constexpr const char* NOT_RTF = "Not an RTF document: the file does not begin with '{\\rtf'";

// A file under the test's temporary directory, removed afterwards.
struct TempFile {
    std::filesystem::path path;
    // The ofstream is a temporary destroyed at the end of its statement, which flushes and closes
    // the file before a test reads it through path.
    TempFile(const std::string& name, std::string_view bytes) {
        path = std::filesystem::path(::testing::TempDir()) / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Runs also when a failed ASSERT leaves the test early, so no file stays behind for the next
    // run.
    ~TempFile() { std::filesystem::remove(path); }
};

// One whole UTF-8 byte order mark may come first, then spaces, tabs, CR, LF or form feeds, then a
// lower-case "{\rtf" with or without a version digit. A vertical tab, a cut mark or any other
// leading byte is refused.
TEST(RtfLoad, Signature) {
    struct Case {
        std::string_view data;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1 x}", true},
        {"\xEF\xBB\xBF\n\n{\\rtf1 x}", true},
        {" \t\r\n\f{\\rtf", true},
        {"{\\rtf", true},
        {"{\\RTF1 x}", false},
        {"\v{\\rtf1 x}", false},
        {"\xEF\xBB{\\rtf1", false},
        {"{\\rt", false},
        {"", false},
        {" \n ", false},
        {"\xEF\xBB\xBF", false},
        {"x{\\rtf1}", false},
    };
    for (const auto& c : cases) {
        auto loaded = rtf::load_bytes(c.data);
        EXPECT_EQ(loaded.ok(), c.accepted) << c.data;
        // Refused inputs share one error, whether they are empty, cut short or plainly something
        // else.
        if (!loaded) {
            EXPECT_EQ(loaded.error(), ChunkError::parse(NOT_RTF)) << c.data;
        }
    }
}

TEST(RtfLoad, LoadedDocument) {
    auto loaded = rtf::load_bytes(
        "\xEF\xBB\xBF\n{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\info{\\title  Quarterly Report }{\\author Ann}}"
        "\\f0 Body text\\par}");
    ASSERT_TRUE(loaded.ok());
    // The title loses its surrounding spaces and becomes a level 1 heading, set off from the body
    // by a blank line.
    EXPECT_EQ(loaded->text, "# Quarterly Report\n\nBody text");
    EXPECT_TRUE(loaded->images.empty());
    EXPECT_FALSE(loaded->record_starts.has_value());
    EXPECT_EQ(loaded->document_metadata.dump(),
              R"({"source_type":"rtf","title":"Quarterly Report","author":"Ann"})");

    // With no body, the heading stands alone and no blank line trails it.
    auto title_only = rtf::load_bytes("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\info{\\title Only}}}");
    ASSERT_TRUE(title_only.ok());
    EXPECT_EQ(title_only->text, "# Only");
    EXPECT_EQ(title_only->document_metadata.dump(), R"({"source_type":"rtf","title":"Only","author":null})");

    // A document with neither title nor body loads successfully with empty text; emptiness is not
    // an error once the signature matches.
    auto empty = rtf::load_bytes("{\\rtf1{\\fonttbl{\\f0 Arial;}}}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->text, "");
    EXPECT_EQ(empty->document_metadata.dump(), R"({"source_type":"rtf","title":null,"author":null})");
}

TEST(RtfLoad, Paths) {
    const std::string body = "{\\rtf1 Hello \\b world\\b0\\par}";
    // The extension is matched without regard to case.
    TempFile upper("Letter.RTF", body);
    auto md = rtf::to_markdown(upper.path.string());
    ASSERT_TRUE(md.ok());
    EXPECT_EQ(*md, "Hello **world**");
    auto from_bytes = rtf::to_markdown_from_bytes(body);
    ASSERT_TRUE(from_bytes.ok());
    EXPECT_EQ(*from_bytes, *md);

    // The content is valid RTF, but only the end of the name counts, so ".rtf.txt" is refused. The
    // message repeats the path as it was passed in.
    TempFile wrong("letter.rtf.txt", body);
    auto refused = rtf::to_markdown(wrong.path.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ChunkError::invalid_argument("Expected .rtf file path, got: " + wrong.path.string()));

    // Three characters are fewer than ".rtf" itself, so the suffix check has to cope with names
    // shorter than the suffix.
    auto short_name = rtf::load("rtf");
    ASSERT_FALSE(short_name.ok());
    EXPECT_EQ(short_name.error().kind, ChunkError::Kind::InvalidArgument);

    // A proper extension gets past the name check, so the failure is now of kind Io from opening
    // the file.
    auto missing = rtf::load((std::filesystem::path(::testing::TempDir()) / "missing.rtf").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ChunkError::Kind::Io);

    // The name passes and the file opens, which leaves the signature check to refuse it with the
    // same error as for bytes in memory.
    TempFile not_rtf("plain.rtf", "just text");
    auto refused_content = rtf::to_markdown(not_rtf.path.string());
    ASSERT_FALSE(refused_content.ok());
    EXPECT_EQ(refused_content.error(), ChunkError::parse(NOT_RTF));
}

}  // namespace
