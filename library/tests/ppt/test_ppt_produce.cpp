// The batch producer against the whole chunker: the same chunks in every mode, the same failures,
// and an early stop when the sink wants no more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/ole2_writer.h"
#include "../support/ppt_records.h"
#include "../support/checked_format.h"
#include "formats/ppt/ppt.h"

namespace brevora::ppt {
namespace {

namespace fs = std::filesystem;
namespace w = testing::ppt;

// Gives each test a directory named after the process id, so parallel test processes do not
// overwrite each other's decks. It is removed with its contents after each test.
class PptProduce : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brevora_ppt_produce_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before the caller gets the path.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // `slides` slides of a title, two points and a text box each.
    std::string deck(size_t slides) {
        std::vector<w::SlideSpec> specs;
        for (size_t k = 0; k < slides; ++k) {
            const std::string n = std::to_string(k);
            // The \r splits one text into two paragraphs, the two points. The slide number in the
            // texts makes a swapped or repeated slide visible when contents are compared.
            specs.push_back({{{0, "Slide " + n}, {1, "Point one of " + n + "\rPoint two"}}, {"A text box on slide " + n}});
        }
        w::Deck d = w::build_deck(specs);
        testing::Ole2Writer wr;
        wr.stream("/PowerPoint Document", d.stream).stream("/Current User", d.current_user);
        // The file name is fixed, so a second call within one test replaces the first deck.
        return write("deck.ppt", wr.build().bytes);
    }

private:
    fs::path dir_;
};

struct Produced {
    Status status;
    std::vector<ChunkList> batches;
};

// Runs the producer with a sink that keeps each batch separate. The sink returns true to ask for
// more: with stop_after 1 the first batch is stored, 1 < 1 is false, and production should end
// there. The default SIZE_MAX in practice never stops it.
Produced produce_all(const std::string& path, const modes::ModeParams& params, size_t stop_after = SIZE_MAX) {
    Produced out{ok_status(), {}};
    out.status = test::checked_format("ppt").path.produce(path, params, [&](ChunkList&& batch) {
        out.batches.push_back(std::move(batch));
        return out.batches.size() < stop_after;
    });
    return out;
}

// The whole chunker's list is the reference: joining the batches in arrival order must give the
// same chunks in the same order, whatever the batch boundaries.
TEST_F(PptProduce, BatchesMakeTheWholeListInEveryMode) {
    const std::string path = deck(150);
    for (const char* mode : {"default", "structural", "section", "semantic", "sliding_window", "sentence", "page_aware"}) {
        SCOPED_TRACE(mode);
        const auto params = modes::parse(mode, 3, 1, 3, 15);
        auto whole = chunk(path, params);
        ASSERT_TRUE(whole.ok());
        Produced got = produce_all(path, params);
        ASSERT_TRUE(got.status.ok());
        ChunkList joined;
        for (auto& b : got.batches) {
            EXPECT_FALSE(b.empty());
            for (auto& c : b) joined.push_back(std::move(c));
        }
        // Must be an assertion that ends the test, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(joined.size(), whole->size());
        for (size_t i = 0; i < joined.size(); ++i) {
            EXPECT_EQ(joined[i].content, (*whole)[i].content);
            EXPECT_EQ(joined[i].content_type, (*whole)[i].content_type);
            EXPECT_EQ(resolved_metadata(joined[i]), resolved_metadata((*whole)[i]));
            EXPECT_EQ(joined[i].document, joined[0].document);  // one shared tree for the call
        }
    }
    // 600 structural chunks come in several batches.
    EXPECT_GT(produce_all(path, modes::parse("default", 3, 1, 3, 15)).batches.size(), 1u);
}

// The test above shows that this deck and mode give more than one batch, so receiving exactly one
// proves the stop. Ending early at the sink's request counts as success, not as an error.
TEST_F(PptProduce, StopsWhenTheSinkWantsNoMore) {
    Produced got = produce_all(deck(150), modes::parse("default", 3, 1, 3, 15), 1);
    EXPECT_TRUE(got.status.ok());
    EXPECT_EQ(got.batches.size(), 1u);
}

// Each case runs through both entry points, which must agree on error kind and message. Cases with
// two faults, such as garbage bytes with an unknown mode, also pin which fault is reported first.
TEST_F(PptProduce, FailsAsTheWholeChunkerDoes) {
    const std::string good = deck(2);
    const std::string garbage = write("garbage.ppt", "not a compound file");
    struct Case {
        std::string path;
        modes::ModeParams params;
    };
    // The directory is taken from the deck's path because dir_ is private to the fixture and out
    // of reach in a test body. Neither deck.pptx nor missing.ppt is ever written. modes::parse
    // accepts "bogus", so that error has to come from the chunking call.
    const Case cases[] = {
        {(fs::path(good).parent_path() / "deck.pptx").string(), modes::parse("default", 3, 1, 3, 15)},
        {(fs::path(good).parent_path() / "missing.ppt").string(), modes::parse("default", 3, 1, 3, 15)},
        {good, modes::parse("sliding_window", 2, 2, 3, 15)},
        {good, modes::parse("sentence", 3, 1, 0, 15)},
        {garbage, modes::parse("default", 3, 1, 3, 15)},
        {garbage, modes::parse("bogus", 3, 1, 3, 15)},
        {good, modes::parse("bogus", 3, 1, 3, 15)},
    };
    for (const Case& c : cases) {
        auto whole = test::checked_format("ppt").path.chunk(c.path, c.params);
        ASSERT_FALSE(whole.ok()) << c.path;
        Produced got = produce_all(c.path, c.params);
        ASSERT_FALSE(got.status.ok()) << c.path;
        // A failure must surface before the sink has received anything, so a caller never has to
        // undo partial output in these cases.
        EXPECT_TRUE(got.batches.empty());
        EXPECT_EQ(got.status.error().kind, whole.error().kind) << c.path;
        EXPECT_EQ(got.status.error().message, whole.error().message) << c.path;
    }
}

}  // namespace
}  // namespace brevora::ppt
