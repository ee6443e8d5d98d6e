// Documents written by LibreOffice Writer, pandoc and in WordPad's and TextEdit's layouts (see
// data/rtf/README.md) against their reviewed Markdown.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/rtf/rtf.h"

namespace {

// Opens in binary mode so that line endings and bytes above 0x7F arrive exactly as stored. Failing
// to open is not reported: the stream then yields nothing and the result is an empty string, so
// callers have to test for that.
std::string read_data(const std::string& name) {
    std::ifstream in(std::string(BREVORA_TEST_DATA) + "/rtf/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(RtfFixtures, LibreOfficeDocuments) {
    struct Case {
        const char* name;
        const char* metadata;
    };
    const std::vector<Case> cases = {
        {"basic", R"({"source_type":"rtf","title":"Field Notes","author":"Ana Müller"})"},
        {"structure", R"({"source_type":"rtf","title":"Project Plan","author":null})"},
        {"letter", R"({"source_type":"rtf","title":"Letter to the Board","author":"Jürgen Ødegård"})"},
        {"paragraphs", R"({"source_type":"rtf","title":null,"author":null})"},
        {"wordpad", R"({"source_type":"rtf","title":null,"author":null})"},
        {"thai", R"({"source_type":"rtf","title":null,"author":null})"},
        {"baltic", R"({"source_type":"rtf","title":null,"author":null})"},
    };
    for (const auto& c : cases) {
        std::string rtf = read_data(std::string(c.name) + ".rtf");
        // An unreadable fixture reads as empty, so the test stops here with the case's name
        // instead of failing later on a signature error.
        ASSERT_FALSE(rtf.empty()) << c.name;
        // Trailing newlines are stripped from the expected text alone, so a newline left at the
        // end of the loaded text still fails the comparison.
        std::string expected = read_data(std::string(c.name) + ".md");
        while (!expected.empty() && expected.back() == '\n') expected.pop_back();
        auto loaded = brevora::rtf::load_bytes(rtf);
        ASSERT_TRUE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded->text, expected) << c.name;
        // Compares the serialized string, so the key order and the explicit null for an absent
        // title or author are checked along with the values.
        EXPECT_EQ(loaded->document_metadata.dump(), c.metadata) << c.name;
    }
}

}  // namespace
