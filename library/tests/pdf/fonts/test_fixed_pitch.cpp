// Which faces read as fixed-pitch: by their descriptor's flag, their family's name or their widths.
#include <gtest/gtest.h>

#include "formats/pdf/fonts/font.h"
#include "formats/pdf/syntax/objects.h"

namespace brevora::pdf {
namespace {

std::string widths(int n, const char* each) {
    std::string out = "[";
    for (int k = 0; k < n; ++k) out.append(k ? " " : "").append(each);
    return out + "]";
}

TEST(PdfFonts, FixedPitchFaces) {
    const std::string equal = widths(95, "600"), digits = widths(10, "556");
    struct Case {
        std::string dict;
        bool mono;
    } cases[] = {
        {"<< /Subtype /Type1 /BaseFont /Courier-Bold >>", true},
        {"<< /Subtype /Type1 /BaseFont /Helvetica >>", false},
        {"<< /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSansMono >>", true},
        {"<< /Subtype /Type1 /BaseFont /LMTypewriter10-Regular >>", true},
        {"<< /Subtype /TrueType /BaseFont /Consolas,Bold >>", true},
        // Names that hold a family's word and are no such face.
        {"<< /Subtype /TrueType /BaseFont /MonotypeCorsiva >>", false},
        {"<< /Subtype /TrueType /BaseFont /AmericanTypewriter >>", false},
        // The descriptor's FixedPitch flag alone, and without it.
        {"<< /Subtype /Type1 /BaseFont /Plain /FontDescriptor << /Flags 33 >> >>", true},
        {"<< /Subtype /Type1 /BaseFont /Plain /FontDescriptor << /Flags 32 >> >>", false},
        // All its letters one width; figures alone prove nothing, nor a Type3 font's widths.
        {"<< /Subtype /Type1 /BaseFont /Plain /Encoding /WinAnsiEncoding /FirstChar 32 /Widths " + equal + " >>", true},
        {"<< /Subtype /Type1 /BaseFont /Plain /Encoding /WinAnsiEncoding /FirstChar 48 /Widths " + digits + " >>", false},
        {"<< /Subtype /Type3 /Encoding /WinAnsiEncoding /FirstChar 32 /Widths " + equal + " /FontMatrix [0.001 0 0 0.001 0 0] >>",
         false},
        // Ideographs are a full em wide in any face.
        {"<< /Subtype /Type0 /BaseFont /Plain /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 /W [1 " +
             widths(40, "1000") + "] >>] >>",
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(Font::from_dict(parse_object(c.dict)).mono, c.mono) << c.dict;
}

}  // namespace
}  // namespace brevora::pdf
