// Chunking through the shared pipeline: document metadata on every chunk, mode errors only when
// there is text, the loader's errors first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/rtf/rtf.h"

namespace rtf = brevora::rtf;
using brevora::ChunkError;

namespace {

// Runs small RTF documents through the chunking entry points and checks metadata, errors and
// agreement between the entry points. modes::parse never reports a bad mode or argument here; its
// result is handed on, and the error comes back from the chunk call. A document that is not RTF is
// refused before the mode is looked at, and a bad mode is refused even when the document is blank.
const std::string DOC =
    "{\\rtf1\\ansi{\\stylesheet{\\s1 heading 1;}}{\\info{\\title Report}{\\author Kim}}"
    "\\pard\\s1 Intro\\par\\pard\\plain First paragraph of the body.\\par Second one.\\par}";
// A font table and two empty paragraphs make a valid document without text, which gives success
// with no chunks.
const std::string BLANK = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\par\\par}";

TEST(RtfChunk, MetadataOnEveryChunk) {
    auto chunks = rtf::chunk_from_bytes(DOC, brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(chunks.ok()) << chunks.error().message;
    ASSERT_FALSE(chunks->empty());
    for (const auto& c : *chunks)
        EXPECT_EQ(brevora::resolved_metadata(c).at("document_metadata").dump(), R"({"source_type":"rtf","title":"Report","author":"Kim"})");
    // The paragraph may sit in any chunk, so all contents are joined. The newline after each keeps
    // the text of two chunks from running together into a false match.
    std::string all;
    for (const auto& c : *chunks) all += c.content + "\n";
    EXPECT_NE(all.find("First paragraph of the body."), std::string::npos);
}

TEST(RtfChunk, ModesAndErrors) {
    struct Case {
        const char* name;
        std::string data;
        std::string mode;
        uint64_t window_size, overlap, sentences, paragraphs;
        // When this is set, the empty field of the row is not looked at.
        std::optional<ChunkError> error;  // none: success
        bool empty;
    };
    // Mode names are case-sensitive, so Sentence is unknown while sentence is valid. In the row
    // that is not RTF the mode and all sizes are bad as well, which shows that the loader's error
    // wins.
    const std::vector<Case> cases = {
        {"blank document", BLANK, "default", 3, 1, 3, 15, std::nullopt, true},
        {"blank document refuses a bad mode", BLANK, "nonsense", 3, 1, 3, 15,
         ChunkError::invalid_argument("Unknown MD mode: nonsense"), false},
        {"blank document refuses a bad argument", BLANK, "sentence", 3, 1, 0, 15,
         ChunkError::invalid_argument("sentences_per_chunk must be greater than 0"), false},
        {"sentence size 0", DOC, "sentence", 3, 1, 0, 15,
         ChunkError::invalid_argument("sentences_per_chunk must be greater than 0"), false},
        {"unknown mode", DOC, "Sentence", 3, 1, 3, 15, ChunkError::invalid_argument("Unknown MD mode: Sentence"),
         false},
        {"not RTF comes first", "plain text", "nonsense", 0, 0, 0, 0,
         ChunkError::parse("Not an RTF document: the file does not begin with '{\\rtf'"), false},
        {"structural is default", DOC, "structural", 3, 1, 3, 15, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto chunks = rtf::chunk_from_bytes(c.data, brevora::modes::parse(c.mode, c.window_size, c.overlap,
                                                                          c.sentences, c.paragraphs));
        if (c.error) {
            ASSERT_FALSE(chunks.ok()) << c.name;
            EXPECT_EQ(chunks.error(), *c.error) << c.name;
        } else {
            ASSERT_TRUE(chunks.ok()) << c.name << ": " << chunks.error().message;
            EXPECT_EQ(chunks->empty(), c.empty) << c.name;
        }
    }
}

TEST(RtfChunk, PathEntryPoints) {
    auto dir = std::filesystem::path(::testing::TempDir());
    // The mixed-case extension must be accepted as .rtf.
    auto path = dir / "Doc.Rtf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(path, std::ios::binary) << DOC;
    auto direct = rtf::chunk(path.string(), brevora::modes::parse("default", 3, 1, 3, 15));
    auto streamed = rtf::stream(path.string(), brevora::modes::parse("default", 3, 1, 3, 15));
    auto from_bytes = rtf::chunk_from_bytes(DOC, brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(direct.ok() && streamed.ok() && from_bytes.ok());
    // Equal sizes are required first, because the loop indexes all three lists by the size of one.
    ASSERT_EQ(direct->size(), from_bytes->size());
    ASSERT_EQ(streamed->size(), from_bytes->size());
    for (size_t k = 0; k < direct->size(); ++k) {
        EXPECT_EQ((*direct)[k].content, (*from_bytes)[k].content);
        EXPECT_EQ((*streamed)[k].metadata, (*from_bytes)[k].metadata);
    }
    // A bad mode is reported by the stream call itself, before any chunk is taken from it.
    auto stream_bad_mode = rtf::stream(path.string(), brevora::modes::parse("bogus", 3, 1, 3, 15));
    ASSERT_FALSE(stream_bad_mode.ok());
    EXPECT_EQ(stream_bad_mode.error(), ChunkError::invalid_argument("Unknown MD mode: bogus"));
    // No such file is created here; the path is refused for its extension.
    auto wrong = rtf::chunk("notes.txt", brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(), ChunkError::invalid_argument("Expected .rtf file path, got: notes.txt"));
    std::filesystem::remove(path);
}

}  // namespace
