// Heading level, title, stack and the structural metadata object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/blocks/txt/txt_blocks.h"

namespace common = brevora::text::txt;

TEST(HeadingLevelTxt, Table) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"Title\n=====", 1}, {"Title\n===", 1},   {"Title\n---", 2},  {"Title\n--", 2},
        {"Title\n-=-=", 2},  {"# Intro", 1},      {"## Part", 2},     {"### NOTES", 3},
        {"#### DEEP", 2},    {"WARNING:", 2},     {"  # Spaced", 1},  {"", 2},
        {"# Title\n====", 1}, {"### X\n----", 2},
        {"   \n# Intro", 1}, {"  \nTitle\n====", 1}, {"  \n### NOTES", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(common::heading_level_txt(c.text), c.expected) << c.text;
}

TEST(ExtractHeadingText, Table) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"# Intro", "Intro"},
        {"##   Spaced   out  ", "Spaced   out"},
        {"###NOTES", "NOTES"},
        {"Title\n=====", "Title"},
        // Setext titles keep their "#" characters.
        {"# Title\n-----", "# Title"},
        // A 3-character underline is not setext here: the "#" go.
        {"## T\n===", "T"},
        {"WARNING:", "WARNING:"},
        {"###", ""},
        {"", ""},
        {"First\nsecond line dropped", "First"},
        // A piece of a long block may open with blank lines: the title is not lost.
        {"   \n# Intro", "Intro"},
        {" \n\t\nTitle\n=====", "Title"},
        {"   ", ""},
        // The underline is read trimmed; a title opening beyond ASCII is trimmed as any other.
        {"Title  \n  =====  ", "Title"},
        {"T\n==== x", "T"},
        {"\xC2\xA0Title\xC2\xA0\n-----", "Title"},
        {"\xC2\xA0\n## Notes", "Notes"},
    };
    for (const auto& c : cases) EXPECT_EQ(common::extract_heading_text(c.text), c.expected) << c.text;
}

TEST(HeadingStack, UpdateAndPath) {
    common::HeadingStack stack;
    common::update_heading_stack(stack, 2, "B");
    EXPECT_EQ(common::heading_path_strings(stack), (std::vector<std::string>{"B"}));
    common::update_heading_stack(stack, 1, "A");
    common::update_heading_stack(stack, 3, "C");
    EXPECT_EQ(common::heading_path_strings(stack), (std::vector<std::string>{"A", "C"}));
    // Level 2 after levels 1, 3 keeps level 1 and replaces the deeper entry.
    common::update_heading_stack(stack, 2, "D");
    EXPECT_EQ(common::heading_path_strings(stack), (std::vector<std::string>{"A", "D"}));
    // Same level replaces the last one of that level.
    common::update_heading_stack(stack, 2, "E");
    EXPECT_EQ(common::heading_path_strings(stack), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(common::heading_path_json(stack).dump(), R"(["A","E"])");
    EXPECT_EQ(common::heading_path_json({}).dump(), "[]");
}

TEST(TxtMetadata, KeysInOrder) {
    EXPECT_EQ(common::txt_metadata(std::nullopt).dump(),
              R"({"footnotes_captions":[],"page_number":null,"section_heading":null,)"
              R"("document_metadata":{"source_type":"txt"}})");
    EXPECT_EQ(common::txt_metadata(std::string("Intro")).dump(),
              R"({"footnotes_captions":[],"page_number":null,"section_heading":"Intro",)"
              R"("document_metadata":{"source_type":"txt"}})");
}
