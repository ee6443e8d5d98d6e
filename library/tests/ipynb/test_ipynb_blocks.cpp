// The blocks the notebook reader hands to the pipeline: those the parser finds in its text, or none
// when a fence or comment reads on past the text between two written fences.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/ipynb/extract.h"
#include "formats/ipynb/ipynb.h"
#include "modes/mode.h"
#include "modes/pipeline/pipeline.h"
#include "text/blocks/markdown/block_parser.h"

namespace ex = brevora::ipynb::extract;

namespace {

// A notebook of the given cells (a JSON array's contents) whose kernel language is `language`.
std::string notebook(const std::string& cells, const std::string& language = "python") {
    return R"({"metadata": {"kernelspec": {"language": ")" + language + R"("}}, "cells": [)" + cells + "]}";
}

std::string code(const std::string& source, const std::string& outputs = "") {
    return R"({"cell_type": "code", "source": )" + source + R"(, "outputs": [)" + outputs + "]}";
}

std::string markdown(const std::string& source) { return R"({"cell_type": "markdown", "source": )" + source + "}"; }

std::string stream(const std::string& text) { return R"({"output_type": "stream", "text": )" + text + "}"; }

std::vector<std::pair<std::string, bool>> notebooks() {
    const std::string long_code = "\"" + std::string(700, 'x') + "\\n" + std::string(700, 'y') + "\"";
    std::string wide = "\"";
    for (int i = 0; i < 700; ++i) wide += "\\u00e9";  // 1400 bytes, 700 characters
    wide += "\"";
    return {
        {notebook(markdown(R"("## Step\n\nSome *text*.")") + "," + code(R"(["x = 1\n", "x"])", stream(R"("1\n2\n")")) +
                  "," + markdown(R"("- a\n- b\n\n| a | b |\n|---|---|")")),
         true},
        // Trailing white space (ASCII, no-break and em spaces) and blank lines inside the fences.
        {notebook(code(R"("a = 1   \n\n\tb\u00a0\n  \n c\u2003")", stream(R"("out \n\n x\t")"))), true},
        {notebook(code(long_code) + "," + code(wide) + "," + markdown("\"after\"")), true},
        // A language that breaks the opening line or lengthens its fence, with cells after it.
        {notebook(code(R"("x")") + "," + markdown("\"t\""), "py\\nthon "), true},
        {notebook(code(R"("x")"), "```"), true},
        {notebook(code(R"("x")") + "," + markdown("\"t\""), "`"), true},
        {notebook(code(R"("x")") + "," + code(R"("y")"), "c``"), true},
        // Backticks inside a fence: read with the text around it, which may still close every fence.
        {notebook(code(R"j("print('```')")j") + "," + markdown("\"after\"")), true},
        {notebook(markdown(R"("```js\nx\n```\ntext")") + "," + code(R"("y")")), true},
        // A cell holding a fence line gets a longer fence, which that line no longer closes.
        {notebook(code(R"("a\n```\nb")") + "," + markdown("\"after\"")), true},
        {notebook(markdown(R"("```\nopen")") + "," + code(R"("y")") + "," + markdown("\"z\"")), false},
        // Comments: closed within the text between fences, or reading on into a fence.
        {notebook(markdown(R"("<!-- c -->\ntext")") + "," + code(R"("y")")), true},
        {notebook(markdown(R"("<!-- a")") + "," + markdown(R"("b -->")") + "," + code(R"("y")")), true},
        {notebook(markdown(R"("<!-- a")") + "," + code(R"("b -->")") + "," + markdown("\"c\"")), false},
        {notebook(markdown(R"("-->\n\n<!-- open")") + "," + markdown("\"tail\"")), false},
        {notebook(code(R"("<!-- x")") + "," + markdown("\"-->\"")), true},
        // The text's own start and end: trimmed white space, a rule-like first line, no fence at all.
        {notebook(markdown(R"("  \n  - a\n   b")") + "," + code(R"("y")")), true},
        {notebook(markdown(R"("\u00a0 # h")") + "," + markdown(R"("---")")), true},
        {notebook(markdown(R"("---\nfront\n---\nbody")")), true},
        {notebook(markdown(R"("x\r\ny")") + "," + code(R"("\r\nz\r\n")")), true},
        {notebook(R"({"cell_type": "heading", "level": 2, "source": "H"}, {"cell_type": "raw", "source": "r\n==="})"), true},
        {notebook(code(R"("")", R"({"output_type": "error", "traceback": ["\u001b[31mE\u001b[0m: bad"]},
                                   {"output_type": "execute_result", "data": {"text/plain": "p  "}},
                                   {"output_type": "display_data", "data": {"text/html": "<b>b</b>"}})")),
         true},
        // Blank text between two fences, or text that only starts with white space.
        {notebook(code(R"("x")") + "," + code(R"("y")")), true},
        {notebook(code(R"("x")") + "," + markdown(R"("  \t")") + "," + code(R"("y")")), true},
        {notebook(code(R"("x")") + "," + markdown(R"("\u00a0\n\u3000")") + "," + code(R"("y")")), true},
        {notebook(code(R"("x")") + "," + markdown(R"("\u00a0text")") + "," + code(R"("y")")), true},
        {notebook(code(R"("x")") + "," + markdown(R"("\u3000- item")") + "," + code(R"("y")")), true},
        {"{}", true},
    };
}

TEST(IpynbBlocks, HandedOverBlocksAreThoseOfTheText) {
    for (const auto& [json, whole] : notebooks()) {
        auto r = ex::extract(json);
        ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r)) << json;
        const auto& doc = std::get<ex::IpynbDoc>(r);
        auto blocks = ex::known_blocks(doc);
        EXPECT_EQ(blocks.has_value(), whole) << json;
        if (blocks) {
            EXPECT_EQ(*blocks, brevora::text::markdown::parse_blocks_from(doc.markdown, 0)) << json;
        }
    }
}

// A fence's lines are taken as they stand unless one may end in white space; that test reads
// sixteen bytes at a time, so lines that end in white space (ASCII, tab, no-break, ideographic,
// next-line) or in a non-ASCII letter sit at every offset around those sixteen bytes, first,
// between others or last in the fence, in a cell's source or a stream output.
TEST(IpynbBlocks, FenceLinesEndingInWhiteSpaceAtEveryOffset) {
    const std::string endings[] = {" ", "\\t", "\\u00a0", "\\u3000", "\\u0085", "\\u00e9", "\\r", ""};
    for (size_t width = 12; width <= 36; ++width) {
        for (const auto& end : endings) {
            const std::string line = std::string(width, 'a') + end;
            const std::string sources[] = {
                "\"" + line + "\\nb = 2\"",
                "\"x = 1\\n" + line + "\\ny\"",
                "[\"x = 1\\n\", \"" + line + "\\n\", \"\\n\", \"z\"]",
                "\"" + std::string(width % 7, 'c') + "\\n" + line + "\\n" + line + "\"",
            };
            for (const auto& source : sources) {
                const std::string json = notebook(code(source, stream(source)) + "," + markdown("\"after\""));
                auto r = ex::extract(json);
                ASSERT_TRUE(std::holds_alternative<ex::IpynbDoc>(r)) << json;
                const auto& doc = std::get<ex::IpynbDoc>(r);
                auto blocks = ex::known_blocks(doc);
                ASSERT_TRUE(blocks.has_value()) << json;
                EXPECT_EQ(*blocks, brevora::text::markdown::parse_blocks_from(doc.markdown, 0)) << json;
            }
        }
    }
}

// The chunking entry points hand the blocks over; their chunks are those of the parsed text.
TEST(IpynbBlocks, ChunksAreThoseOfTheParsedText) {
    for (const auto& [json, whole] : notebooks()) {
        for (std::string_view mode : {"default", "structural", "section"}) {
            const auto params = brevora::modes::parse(mode, 3, 1, 3, 15);
            auto handed = brevora::ipynb::chunk_from_bytes(json, params);
            auto loaded = brevora::ipynb::load_bytes(json);
            ASSERT_TRUE(handed.ok() && loaded.ok()) << json;
            ASSERT_FALSE(loaded->blocks);
            auto parsed = brevora::modes::pipeline::chunk(*loaded, params);
            ASSERT_TRUE(parsed.ok()) << json;
            ASSERT_EQ(handed->size(), parsed->size()) << json << " " << mode;
            for (size_t i = 0; i < handed->size(); ++i) {
                const auto& a = (*handed)[i];
                const auto& b = (*parsed)[i];
                EXPECT_EQ(a.content, b.content) << json << " " << mode << " " << i;
                EXPECT_EQ(a.content_type, b.content_type) << json << " " << mode << " " << i;
                EXPECT_EQ(brevora::resolved_metadata(a), brevora::resolved_metadata(b)) << json << " " << mode << " " << i;
            }
        }
    }
}

// The incremental form hands on, in order, the chunks of the whole one, in every mode and for a
// notebook large enough to come in many batches.
TEST(IpynbBlocks, ProducedChunksAreThoseOfTheWholeCall) {
    auto cases = notebooks();
    std::string many;
    for (int i = 0; i < 12000; ++i) {
        if (i) many += ",";
        const std::string n = std::to_string(i);
        many += markdown("\"## Step " + n + "\\n\\nWe look at step " + n + ".\"") + "," +
                code("\"x = " + n + "\"", stream("\"out\\n\""));
    }
    cases.emplace_back(notebook(many), true);
    ASSERT_GT(cases.back().first.size(), 2u << 20);  // past the size the batches start at
    for (const auto& [json, whole] : cases) {
        for (std::string_view mode : {"default", "section", "nope"}) {
            const auto params = brevora::modes::parse(mode, 3, 1, 3, 15);
            auto want = brevora::ipynb::chunk_from_bytes(json, params);
            brevora::ChunkList got;
            size_t batches = 0;
            auto st = brevora::ipynb::produce_from_bytes(json, params, [&](brevora::ChunkList&& batch) {
                ++batches;
                brevora::append_batch(got, std::move(batch));
                return true;
            });
            ASSERT_EQ(st.ok(), want.ok()) << json << " " << mode;
            if (!want.ok()) {
                EXPECT_EQ(st.error().message, want.error().message);
                continue;
            }
            ASSERT_EQ(got.size(), want->size()) << json << " " << mode;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].content, (*want)[i].content) << mode << " " << i;
                EXPECT_EQ(got[i].content_type, (*want)[i].content_type) << mode << " " << i;
                EXPECT_EQ(brevora::resolved_metadata(got[i]), brevora::resolved_metadata((*want)[i]))
                    << mode << " " << i;
            }
            if (json.size() > (2u << 20) && mode == "default") {
                EXPECT_GT(batches, 1u);
            }
        }
    }
}

}  // namespace
