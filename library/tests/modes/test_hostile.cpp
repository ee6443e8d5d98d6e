// Hostile and extreme input through the section and semantic modes of every dialect: one giant
// paragraph, thousands of headings, lone separators and undecodable bytes. Each must finish with
// records within their bounds.
#include <gtest/gtest.h>

#include <string>

#include "mode_fixtures.h"

using namespace mode_fixtures;

namespace {

// Section records stay within 2,000 bytes and semantic chunks within 1,500 bytes unless they hold
// a single block that alone is longer; none is empty.
void expect_bounded(const brevora::ChunkList& cs, const std::string& label) {
    for (const auto& c : cs) {
        ASSERT_FALSE(c.content.empty()) << label;
        if (c.content_type == "section") {
            if (c.content.size() > 2000) {
                EXPECT_EQ(c.content.find("\n\n"), std::string::npos) << label;
            }
        }
        if (c.content_type == "semantic" && c.content.size() > 1500) {
            EXPECT_EQ(c.metadata["paragraph_count"], 1) << label;
        }
    }
}

}  // namespace

TEST(ModesHostile, ExtremeDocumentsFinishWithinBounds) {
    std::string giant_line(1 << 20, 'x');
    for (size_t i = 64; i < giant_line.size(); i += 64) giant_line[i] = ' ';
    std::string giant_sentences;
    while (giant_sentences.size() < (1u << 20)) giant_sentences += "Another sentence with words. ";
    std::string headings, html_headings;
    for (int i = 0; i < 20000; ++i) {
        headings += "# H" + std::to_string(i) + "\n\nbody\n\n";
        html_headings += "<h" + std::to_string(i % 6 + 1) + ">H</h" + std::to_string(i % 6 + 1) + "><p>body</p>";
    }
    std::string separators(1 << 16, '\n');
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37) & 0xFF);

    struct Case {
        std::string label, text;
    };
    const Case cases[] = {
        {"one giant line", giant_line},
        {"one giant paragraph of sentences", giant_sentences},
        {"twenty thousand headings", headings},
        {"html headings", html_headings},
        {"only separators", separators},
        {"undecodable bytes", junk},
        {"unclosed fence and tags", "```\n" + giant_sentences.substr(0, 100000) + "<pre><table><ul><li>"},
    };
    for (const auto& c : cases)
        for (TextFormat f : {TextFormat::Txt, TextFormat::Md, TextFormat::Html})
            for (const char* mode : {"section", "semantic"})
                expect_bounded(chunks(f, c.text, mode), c.label + " [" + dialect_name(f) + " " + mode + "]");
}
