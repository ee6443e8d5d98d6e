// Content-derived picture names.
#include "codecs/image_naming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brevora::image_naming {
namespace {

using namespace std::string_literals;

// With no bytes to mix in, the hash stays at its starting value, so an empty picture still gets a
// full name rather than nullopt.
TEST(ImageNaming, EmptyDataIsTheOffsetBasis) {
    EXPECT_EQ(name_with_ext("", "png"), "cbf29ce484222325.png");
}

TEST(ImageNaming, KnownHashes) {
    // FNV-1a 64 reference values.
    EXPECT_EQ(name_with_ext("a", "gif"), "af63dc4c8601ec8c.gif");
    EXPECT_EQ(name_with_ext("foobar", "webp"), "85944171f73967e8.webp");
}

TEST(ImageNaming, ExtensionRules) {
    struct Case {
        const char* ext;
        std::optional<std::string> suffix;
    };
    // Leading dots are dropped, however many, and letters lowered; what is left must then equal a
    // known extension exactly. So "..png" passes, while "png." and " png" are refused because
    // nothing is trimmed from the end and spaces count.
    const Case cases[] = {
        {"png", ".png"},  {".PNG", ".png"}, {"..png", ".png"}, {"Png", ".png"},  {"jpg", ".jpg"},
        {"JPEG", ".jpeg"}, {"gif", ".gif"}, {"webp", ".webp"}, {"bmp", std::nullopt}, {"tiff", std::nullopt},
        {"emf", std::nullopt}, {"svg", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {"...", std::nullopt},
        {"png.", std::nullopt}, {" png", std::nullopt}, {"pngx", std::nullopt}, {"webpp", std::nullopt},
        {"x.png", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = name_with_ext("data", c.ext);
        if (!c.suffix) {
            EXPECT_FALSE(got.has_value()) << c.ext;
        } else {
            ASSERT_TRUE(got.has_value()) << c.ext;
            // The suffix includes its dot, so ".jpeg" makes a name of 16 + 5 = 21 bytes.
            EXPECT_EQ(got->size(), 16 + c.suffix->size());
            EXPECT_EQ(got->substr(16), *c.suffix) << c.ext;
        }
    }
}

TEST(ImageNaming, SameBytesDifferOnlyInExtension) {
    // The space after \xE0 ends the hex escape; a "b" directly behind it would be read as another
    // hex digit.
    auto jpg = name_with_ext("\xFF\xD8\xFF\xE0 bytes", "jpg");
    auto jpeg = name_with_ext("\xFF\xD8\xFF\xE0 bytes", "jpeg");
    ASSERT_TRUE(jpg && jpeg);
    // 17 bytes are the 16 hash digits and the dot. The extension takes no part in the hash, and
    // jpg is not folded into jpeg.
    EXPECT_EQ(jpg->substr(0, 17), jpeg->substr(0, 17));
    EXPECT_NE(*jpg, *jpeg);
}

TEST(ImageNaming, LeadingZerosAreWritten) {
    // Search a short input whose hash starts with a zero digit; the name still has 16 digits.
    for (int i = 0; i < 100000; ++i) {
        std::string data = std::to_string(i);
        auto n = name_with_ext(data, "png");
        ASSERT_TRUE(n.has_value());
        // 16 digits and ".png" make 20; a hash printed without padding would give 19 or fewer
        // here.
        ASSERT_EQ(n->size(), 20u);
        if ((*n)[0] == '0') {
            SUCCEED();
            return;
        }
    }
    // Getting here means that no input exercised the padding, so the test must not pass.
    FAIL() << "no hash with a leading zero found";
}

TEST(ImageNaming, BytesMatterIncludingNul) {
    // The s suffix keeps both bytes; as a plain C string the literal would end at its NUL and
    // equal "a".
    EXPECT_NE(name_with_ext("a\0"s, "png"), name_with_ext("a", "png"));
}

TEST(ImageNaming, PathRules) {
    const std::string data = "picture bytes";
    auto png = name_with_ext(data, "png");
    auto jpeg = name_with_ext(data, "jpeg");
    // Two empty optionals compare equal, so these checks lean on ExtensionRules to show that each
    // expected name exists.
    EXPECT_EQ(name_for_path(data, "media/image1.JPEG"), jpeg);
    EXPECT_EQ(name_for_path(data, "word/media/x.png"), png);
    EXPECT_EQ(name_for_path(data, ".png"), png);
    EXPECT_EQ(name_for_path(data, "a.b.GIF"), name_with_ext(data, "gif"));
    EXPECT_EQ(name_for_path(data, "x.WebP"), name_with_ext(data, "webp"));
    EXPECT_EQ(name_for_path(data, "media/image1.emf"), std::nullopt);
    // The extension is what follows the last dot. Without a dot there is none, even where the
    // whole name spells a known extension.
    EXPECT_EQ(name_for_path(data, "media/png"), std::nullopt);
    EXPECT_EQ(name_for_path(data, "png"), std::nullopt);
    EXPECT_EQ(name_for_path(data, ""), std::nullopt);
    EXPECT_EQ(name_for_path(data, "x.png.emf"), std::nullopt);
    EXPECT_EQ(name_for_path(data, "x.png "), std::nullopt);
}

// Each separator or control character becomes one underscore, the two-byte controls C2 85 and C2
// 9F included. "." and ".." are replaced, but "..." stays.
TEST(ImageNaming, SafeFileNames) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"chart.png", "chart.png"},
        {"r\xC3\xA9sum\xC3\xA9 (1).jpeg", "r\xC3\xA9sum\xC3\xA9 (1).jpeg"},
        {"a/b\\c.png", "a_b_c.png"},
        {"nul\0\n\r\t\x7f.png"s, "nul_____.png"},
        {"c1\xC2\x85\xC2\x9F.png", "c1__.png"},
        {"\xC2\xA0.png", "\xC2\xA0.png"},  // no-break space is no control
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {std::string(255, 'x'), std::string(255, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
}

TEST(ImageNaming, LongNamesAreCutKeepingExtensionAndKeptApart) {
    // The two names first differ at byte 5001, far past the cut, so only the hash written into the
    // shortened name can tell them apart.
    const std::string a = std::string(5000, 'a') + ".png", b = std::string(5000, 'a') + "b.png";
    const std::string sa = safe_file_name(a), sb = safe_file_name(b);
    EXPECT_NE(sa, sb);
    for (const std::string& s : {sa, sb}) {
        EXPECT_EQ(s.size(), MAX_FILE_NAME_BYTES);
        EXPECT_TRUE(s.ends_with(".png")) << s;
        EXPECT_EQ(safe_file_name(s), s);  // already safe
    }
    // Cut between characters, never inside one; an over-long "extension" is no extension.
    const std::string wide = safe_file_name(std::string(1, 'x') + [] {
        std::string e;
        for (int i = 0; i < 300; ++i) e += "\xC3\xA9";
        return e;
    }());
    // This is an upper bound, not an equality, because backing off to a character boundary can
    // leave the name a byte short.
    EXPECT_LE(wide.size(), MAX_FILE_NAME_BYTES);
    EXPECT_EQ((wide.size() - 17) % 2, 1u);  // "x" and whole two-byte characters before "_{hash}"
    EXPECT_EQ(safe_file_name("x." + std::string(300, 'e')).size(), MAX_FILE_NAME_BYTES);
}

}  // namespace
}  // namespace brevora::image_naming
