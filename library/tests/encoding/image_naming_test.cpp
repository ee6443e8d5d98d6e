// Content-derived picture names.
#include "platform/image_naming.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brevora::image_naming {
namespace {

using namespace std::string_literals;

// No byte is folded in for empty input, so the hash keeps its starting value. Empty data therefore
// still gets a name and is not treated as a failure.
TEST(ImageNaming, EmptyDataIsTheOffsetBasis) {
    EXPECT_EQ(name_with_ext("", "png"), "cbf29ce484222325.png");
}

TEST(ImageNaming, KnownHashes) {
    // FNV-1a 64 reference values.
    EXPECT_EQ(name_with_ext("a", "gif"), "af63dc4c8601ec8c.gif");
    EXPECT_EQ(name_with_ext("foobar", "webp"), "85944171f73967e8.webp");
}

// Leading dots are dropped and case is folded, then the whole rest must equal one of png, jpg,
// jpeg, gif or webp. So "..png" passes, while "png." and " png" do not, since nothing is trimmed
// at the end or for spaces.
TEST(ImageNaming, ExtensionRules) {
    struct Case {
        const char* ext;
        std::optional<std::string> suffix;
    };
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
            // The suffix includes its dot, so a jpeg name has 16 + 5 = 21 characters.
            EXPECT_EQ(got->size(), 16 + c.suffix->size());
            EXPECT_EQ(got->substr(16), *c.suffix) << c.ext;
        }
    }
}

TEST(ImageNaming, SameBytesDifferOnlyInExtension) {
    auto jpg = name_with_ext("\xFF\xD8\xFF\xE0 bytes", "jpg");
    auto jpeg = name_with_ext("\xFF\xD8\xFF\xE0 bytes", "jpeg");
    ASSERT_TRUE(jpg && jpeg);
    // The first 17 characters are the 16 hash digits and the dot; the extension plays no part in
    // the hash.
    EXPECT_EQ(jpg->substr(0, 17), jpeg->substr(0, 17));
    EXPECT_NE(*jpg, *jpeg);
}

TEST(ImageNaming, LeadingZerosAreWritten) {
    // Search a short input whose hash starts with a zero digit; the name still has 16 digits.
    for (int i = 0; i < 100000; ++i) {
        std::string data = std::to_string(i);
        auto n = name_with_ext(data, "png");
        ASSERT_TRUE(n.has_value());
        // 16 digits plus ".png" make 20. Checking this before the first digit means a name that
        // lost its leading zero fails here.
        ASSERT_EQ(n->size(), 20u);
        if ((*n)[0] == '0') {
            SUCCEED();
            return;
        }
    }
    FAIL() << "no hash with a leading zero found";
}

TEST(ImageNaming, BytesMatterIncludingNul) {
    // The s suffix keeps the NUL as a second byte. A plain literal read as a C string would end at
    // "a" and make both sides equal.
    EXPECT_NE(name_with_ext("a\0"s, "png"), name_with_ext("a", "png"));
}

// Only the text after the last dot counts: "a.b.GIF" is a gif, "x.png.emf" is refused, and
// "media/png" has no dot at all. The path never enters the hash.
TEST(ImageNaming, PathRules) {
    const std::string data = "picture bytes";
    auto png = name_with_ext(data, "png");
    auto jpeg = name_with_ext(data, "jpeg");
    EXPECT_EQ(name_for_path(data, "media/image1.JPEG"), jpeg);
    EXPECT_EQ(name_for_path(data, "word/media/x.png"), png);
    EXPECT_EQ(name_for_path(data, ".png"), png);
    EXPECT_EQ(name_for_path(data, "a.b.GIF"), name_with_ext(data, "gif"));
    EXPECT_EQ(name_for_path(data, "x.WebP"), name_with_ext(data, "webp"));
    EXPECT_EQ(name_for_path(data, "media/image1.emf"), std::nullopt);
    EXPECT_EQ(name_for_path(data, "media/png"), std::nullopt);
    EXPECT_EQ(name_for_path(data, "png"), std::nullopt);
    EXPECT_EQ(name_for_path(data, ""), std::nullopt);
    EXPECT_EQ(name_for_path(data, "x.png.emf"), std::nullopt);
    EXPECT_EQ(name_for_path(data, "x.png "), std::nullopt);
}

}  // namespace
}  // namespace brevora::image_naming
