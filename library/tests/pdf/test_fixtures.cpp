// Documents made by real tools (tests/fixtures/pdf/make_fixtures.sh): LibreOffice's exports,
// Ghostscript conversions (a groff manual page, a compact font without /Encoding), groff's PDF
// writer and a qpdf-encrypted copy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/pdf/pdf.h"

namespace brevora::pdf {
namespace {

// Reads in binary mode so that PDF bytes and line endings arrive unchanged. A file that cannot be
// opened gives no failure here, only an empty string, so a missing fixture shows up later as a
// mismatch or a parse error in the calling test.
std::string data_file(const std::string& name) {
    std::ifstream f(std::string(BREVORA_TEST_DATA) + "/pdf/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Converts by path and compares the result byte for byte with the .md file of the same name, so
// even a changed trailing newline fails. A conversion error ends the loop, while a text mismatch
// lets the remaining names run.
TEST(PdfFixtures, MarkdownMatchesTheReviewedText) {
    for (const char* name : {"report", "letter", "lists", "man_page", "compact_font", "options", "crates"}) {
        auto md = to_markdown(std::string(BREVORA_TEST_DATA) + "/pdf/" + name + ".pdf");
        ASSERT_TRUE(md) << md.error().message;
        EXPECT_EQ(*md, data_file(std::string(name) + ".md")) << name;
    }
}

TEST(PdfFixtures, EveryModeOverTheReport) {
    std::string pdf = data_file("report.pdf");
    for (const char* mode : {"default", "structural", "section", "semantic", "sentence", "page_aware",
                             "sliding_window"}) {
        auto chunks = chunk_from_bytes(pdf, modes::parse(mode, 3, 1, 3, 15));
        ASSERT_TRUE(chunks) << mode << ": " << chunks.error().message;
        ASSERT_FALSE(chunks->empty()) << mode;
        for (const Chunk& c : *chunks)
            EXPECT_EQ(brevora::resolved_metadata(c)["document_metadata"].dump(), R"({"source_type":"pdf","total_pages":1})") << mode;
    }
    // Dereferenced below with no check of its own: the loop above has already asserted success for
    // this mode with the same numbers, so "structural" has to stay in that list.
    auto structural = chunk_from_bytes(pdf, modes::parse("structural", 3, 1, 3, 15));
    bool table = false;
    for (const Chunk& c : *structural) table |= c.content_type == "table";
    EXPECT_TRUE(table);
}

TEST(PdfFixtures, PasswordProtectedFileIsExplained) {
    auto r = chunk(std::string(BREVORA_TEST_DATA) + "/pdf/report_locked.pdf", modes::parse("semantic", 3, 1, 3, 15));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "PDF is encrypted (1 page(s)); its text and images cannot be read without the password. This is not a "
              "scanned document \u2014 passing list_images will not help.");
}

}  // namespace
}  // namespace brevora::pdf
