// The section and semantic modes reached through each dialect's mode dispatch and the document
// pipeline: they take no size argument, so any sizes pass, including 0 and the largest.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "formats/html/html.h"
#include "formats/md/md.h"
#include "modes/markdown/markdown.h"
#include "modes/pipeline/pipeline.h"
#include "formats/txt/txt.h"
#include "mode_fixtures.h"

using brevora::Json;
using namespace mode_fixtures;

namespace {
// The upper end of the size range; together with 0 and 1 it covers both extremes of the type.
constexpr uint64_t MAXIMUM = std::numeric_limits<uint64_t>::max();
}

TEST(ModeDispatch, SectionAndSemanticIgnoreEverySize) {
    // Reads the same as plain text and as Markdown, a heading and one paragraph, so both are
    // expected to give two records. The page below holds the same content as HTML.
    const std::string text = "# Title\n\nSome body text for the section.";
    const std::string page = "<h1>Title</h1><p>Some body text for the section.</p>";
    for (const char* mode : {"section", "semantic"}) {
        for (uint64_t size : {uint64_t{0}, uint64_t{1}, MAXIMUM}) {
            // The same size goes into all four arguments of parse, so a check on one of them would
            // make the call fail here.
            auto t = brevora::txt::FORMAT.bytes.chunk(text, "", brevora::modes::parse(mode, size, size, size, size));
            ASSERT_TRUE(t.ok()) << mode << " " << size << ": " << t.error().message;
            EXPECT_EQ(t->size(), 2u);
            auto m = brevora::modes::markdown::build_records_from_bytes(text, brevora::modes::parse(mode, size, size, size, size));
            ASSERT_TRUE(m.ok()) << mode << " " << size << ": " << m.error().message;
            EXPECT_EQ(m->size(), 2u);
            auto h = brevora::html::build_records(page, brevora::modes::parse(mode, size, size, size, size));
            ASSERT_TRUE(h.ok()) << mode << " " << size << ": " << h.error().message;
            // The number of HTML records depends on the mode, as semantic gives a heading no
            // record of its own, so the shared check asks just for some output.
            EXPECT_FALSE(h->empty());
        }
    }
    auto t = brevora::txt::FORMAT.bytes.chunk(text, "", brevora::modes::parse("section", 0, 0, 0, 0));
    ASSERT_TRUE(t.ok());
    // The loop compares counts; this also fixes the kinds and their order.
    EXPECT_EQ(content_types(*t), (std::vector<std::string>{"heading", "section"}));
}

TEST(ModeDispatch, PipelineStampsSectionAndSemanticRecords) {
    brevora::modes::pipeline::Loaded loaded;
    loaded.text = "# A\n\nFirst record text here.\n\n# B\n\nSecond record text here.";
    loaded.document_metadata = Json::object({{"source_type", "rtf"}});
    // The text has four blocks, numbered from 0. Source record 0 starts at block 0 and record 1 at
    // block 2, so "# A" and its paragraph belong to the first, "# B" and its paragraph to the
    // second.
    loaded.record_starts = std::vector<uint64_t>{0, 2};
    for (const char* mode : {"section", "semantic"}) {
        auto r = brevora::modes::pipeline::chunk(loaded, brevora::modes::parse(mode, 0, 0, 0, 0));
        ASSERT_TRUE(r.ok()) << mode;
        ASSERT_EQ(r->size(), 4u) << mode;
        // "rtf" is not the format of the text, so the value can only have come from the loaded
        // document.
        EXPECT_EQ(brevora::resolved_metadata((*r)[3])["document_metadata"], loaded.document_metadata) << mode;
        // A range holds the first and last source record, both included: [0, 0] lies wholly in
        // record 0.
        EXPECT_EQ((*r)[1].metadata["record_range"], Json::array({0, 0})) << mode;
        EXPECT_EQ((*r)[3].metadata["record_range"], Json::array({1, 1})) << mode;
        // The Markdown entry point gives the same count for the same text, so stamping neither
        // adds nor drops records.
        auto direct = brevora::md::FORMAT.bytes.chunk(loaded.text, "", brevora::modes::parse(mode, 0, 0, 0, 0));
        EXPECT_EQ(direct->size(), 4u);
    }
}
