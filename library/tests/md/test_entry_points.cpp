// Markdown entry points: path test, file read, mode list, dispatch and Markdown conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/md/md.h"
#include "modes/markdown/markdown.h"
#include "../support/checked_format.h"

namespace md = brevora::md;
using brevora::ChunkError;
using Kind = ChunkError::Kind;

namespace {

// Checks the entry points of the Markdown format: paths and byte buffers go in, and chunks,
// batches, records or cleaned Markdown come out. TempDir gives a test real files, so the path
// calls can be seen to refuse a wrong extension, report a missing file and read an existing one.
// The other tests feed text straight to the byte calls and compare routes that must agree: whole
// chunking against batches, "default" against "structural", and chunk errors against record
// errors.
class TempDir {
public:
    TempDir() {
        // The seed and the running test's name make up the directory name, so two tests do not
        // share files. current_test_info() is null outside a running test, so a TempDir must be
        // created inside a test body, not as a global.
        path_ = std::filesystem::temp_directory_path() /
                ("brevora_md_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path_);
    }
    // Deletes the directory with its contents, so paths returned by write() are good only while
    // the object lives.
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string write(const std::string& name, const std::string& content) const {
        auto p = path_ / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller gets its path. Binary mode keeps "\r\n" exactly as given,
        // which the ToMarkdown test relies on.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // Builds a path without creating anything, which is how the tests name a file that does not
    // exist.
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace

TEST(MdEntryPoints, PathTest) {
    TempDir dir;
    // The upper-case extension shows that the path test ignores case.
    const std::string ok = dir.write("notes.MD", "# A\n\nbody");
    auto r = md::FORMAT.path.chunk(ok, brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->size(), 2u);
    // None of these files exists, yet the expected kind is InvalidArgument and not Io: the name is
    // judged before the file is opened. "md" has no dot, and in "x.md.txt" only the last extension
    // counts.
    for (std::string bad : {"notes.markdown", "md", "x.md.txt"}) {
        auto e = md::FORMAT.path.chunk(bad, brevora::modes::parse("default", 3, 1, 3, 15));
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.error().kind, Kind::InvalidArgument);
        EXPECT_EQ(e.error().message, "Expected .md file path, got: " + bad);
        EXPECT_EQ(md::FORMAT.path.markdown(bad).error().message, "Expected .md file path, got: " + bad);
    }
    auto missing = md::FORMAT.path.chunk(dir.path("missing.md"), brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, Kind::Io);
    // Streaming reports the missing file in the returned result itself, before any batch is asked
    // for.
    auto streamed = md::FORMAT.path.stream(dir.path("missing.md"), brevora::modes::parse("default", 3, 1, 3, 15));
    EXPECT_EQ(streamed.error().kind, Kind::Io);
}

TEST(MdEntryPoints, ModeErrors) {
    // One refused set of options, with the message expected from each route. The two messages
    // differ only for an unknown mode name; bad numbers read the same on both.
    struct Case {
        std::string mode;
        uint64_t window, overlap, sentences, per_page;
        Kind kind;
        std::string chunk_message;   // md::chunk_from_bytes
        std::string record_message;  // brevora::modes::markdown::build_records_from_bytes (the pipeline's dispatch)
    };
    const std::string list =
        "mode must be one of [\"default\", \"structural\", \"section\", \"semantic\", \"sentence\", \"page_aware\", "
        "\"sliding_window\"] for MD, got: ";
    // The rows also fix the order of the checks. "bogus" comes with zeros everywhere and is still
    // reported as an unknown mode, so the name is checked first. With window 0 and overlap 0 both
    // window rules are broken, and the window size is the one reported. Overlap 3 with window 3
    // shows that equality is refused too.
    const Case cases[] = {
        {"Default", 3, 1, 3, 15, Kind::InvalidArgument, list + "'Default'", "Unknown MD mode: Default"},
        {"bogus", 0, 0, 0, 0, Kind::InvalidArgument, list + "'bogus'", "Unknown MD mode: bogus"},
        {"sentence", 3, 1, 0, 15, Kind::InvalidArgument, "sentences_per_chunk must be greater than 0",
         "sentences_per_chunk must be greater than 0"},
        {"page_aware", 3, 1, 3, 0, Kind::InvalidArgument, "paragraphs_per_page must be greater than 0",
         "paragraphs_per_page must be greater than 0"},
        {"sliding_window", 0, 0, 3, 15, Kind::InvalidArgument, "window_size must be greater than 0",
         "window_size must be greater than 0"},
        {"sliding_window", 3, 3, 3, 15, Kind::InvalidArgument, "overlap must be less than window_size",
         "overlap must be less than window_size"},
    };
    for (const auto& k : cases) {
        auto c = brevora::test::checked_format("md").bytes.chunk(
            "# x", "", brevora::modes::parse(k.mode, k.window, k.overlap, k.sentences, k.per_page));
        ASSERT_FALSE(c.ok()) << k.mode;
        EXPECT_EQ(c.error().kind, k.kind) << k.mode;
        EXPECT_EQ(c.error().message, k.chunk_message);
        auto r = brevora::modes::markdown::build_records_from_bytes(
            "# x", brevora::modes::parse(k.mode, k.window, k.overlap, k.sentences, k.per_page));
        ASSERT_FALSE(r.ok()) << k.mode;
        EXPECT_EQ(r.error().kind, k.kind) << k.mode;
        EXPECT_EQ(r.error().message, k.record_message);
        // The producing form refuses the same way, before handing anything on.
        bool sent = false;
        // The assignment inside the return both records that a batch arrived and answers true to
        // the producer.
        auto p = brevora::test::checked_format("md").bytes.produce("# x", brevora::modes::parse(k.mode, k.window, k.overlap, k.sentences,
            k.per_page), [&](brevora::ChunkList&&) { return sent = true; });
        ASSERT_FALSE(p.ok()) << k.mode;
        EXPECT_EQ(p.error().message, k.chunk_message);
        EXPECT_FALSE(sent);
    }
}

TEST(MdEntryPoints, ProducedBatchesAreTheChunks) {
    std::string doc = "---\ntitle: t\n---\n";
    // Twelve thousand sections of about 66 bytes make nearly 800 KB, enough text for the default
    // mode to deliver it in several batches.
    for (int i = 0; i < 12000; ++i)
        doc += "## Part " + std::to_string(i) + "\n\nA paragraph of text, *some* of it `code`.\n\n- a\n- b\n\n";
    for (std::string mode : {"default", "structural", "section", "semantic", "sentence", "page_aware", "sliding_window"}) {
        // Chunking the whole text in one call gives the reference that the joined batches must
        // match in count, order, content, type and metadata.
        auto want = md::FORMAT.bytes.chunk(doc, "", brevora::modes::parse(mode, 3, 1, 3, 15));
        ASSERT_TRUE(want.ok()) << mode;
        brevora::ChunkList got;
        size_t batches = 0;
        auto st = md::FORMAT.bytes.produce(doc, brevora::modes::parse(mode, 3, 1, 3, 15),
                                           [&](brevora::ChunkList&& batch) {
            EXPECT_FALSE(batch.empty()) << mode;
            ++batches;
            for (auto& c : batch) got.push_back(std::move(c));
            return true;
        });
        ASSERT_TRUE(st.ok()) << mode;
        // Must stop the test on a mismatch, because the loop below uses positions in got to index
        // want.
        ASSERT_EQ(got.size(), want->size()) << mode;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].content, (*want)[i].content) << mode << " " << i;
            EXPECT_EQ(got[i].content_type, (*want)[i].content_type) << mode << " " << i;
            EXPECT_EQ(got[i].metadata, (*want)[i].metadata) << mode << " " << i;
        }
        // Only the default mode is held to several batches; for the other modes the test accepts
        // any number, as long as the joined chunks are equal.
        if (mode == "default") {
            EXPECT_GT(batches, 2u);  // the text is read slice by slice
        }
    }
}

TEST(MdEntryPoints, EveryModeNameIsDispatched) {
    // "default" and "structural" are left out here; the next test compares those two with each
    // other.
    for (std::string mode : {"section", "semantic", "sentence", "page_aware", "sliding_window"}) {
        auto r = brevora::modes::markdown::build_records_from_bytes("# x\n\ny", brevora::modes::parse(mode, 3, 1, 3, 15));
        ASSERT_TRUE(r.ok()) << mode << ": " << r.error().message;
        EXPECT_FALSE(r->empty()) << mode;
    }
}

TEST(MdEntryPoints, DefaultAndStructuralAgree) {
    const std::string doc = "# T\n\nsome text\n\n- a\n- b\n\n```\ncode\n```\n";
    auto a = md::FORMAT.bytes.chunk(doc, "", brevora::modes::parse("default", 3, 1, 3, 15));
    // The zeros would be refused in the modes that use them, as ModeErrors shows, but "structural"
    // ignores them and still matches "default".
    auto b = md::FORMAT.bytes.chunk(doc, "", brevora::modes::parse("structural", 0, 0, 0, 0));
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(a->size(), b->size());
    for (size_t i = 0; i < a->size(); ++i) {
        EXPECT_EQ((*a)[i].content, (*b)[i].content);
        EXPECT_EQ((*a)[i].content_type, (*b)[i].content_type);
        EXPECT_EQ((*a)[i].metadata, (*b)[i].metadata);
    }
    // The chunks follow document order: heading 0, paragraph 1, list 2. Both list items share one
    // chunk.
    EXPECT_EQ((*a)[2].content_type, "bullet_list");
    // Input of nothing but white space is a success with an empty list, not an error.
    auto blank = md::FORMAT.bytes.chunk(" \n\n", "", brevora::modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(blank.ok());
    EXPECT_TRUE(blank->empty());
}

TEST(MdEntryPoints, ToMarkdown) {
    TempDir dir;
    // Closed front matter is removed together with the blank line after it, and "\r\n" becomes
    // "\n", so "# A\r\nbody" ends as "# A\nbody".
    auto with_fm = md::FORMAT.path.markdown(dir.write("a.md", "---\ntitle: x\n---\n\r\n# A\r\nbody"));
    ASSERT_TRUE(with_fm.ok());
    EXPECT_EQ(*with_fm, "# A\nbody");
    // Without a closing "---" the block does not count as front matter, so the text comes back
    // whole.
    auto open_fm = md::FORMAT.path.markdown(dir.write("b.md", "---\ntitle: x\n# A\n"));
    ASSERT_TRUE(open_fm.ok());
    EXPECT_EQ(*open_fm, "---\ntitle: x\n# A\n");
}
