#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/html/html.h"
#include "formats/html/images.h"
#include "image_naming.h"

namespace brevora::html {
namespace {

namespace fs = std::filesystem;

const std::string kPng = "\x89PNG\r\n\x1a\nfake";
const std::string kPngB64 = "iVBORw0KGgpmYWtl";  // base64 of kPng

std::string png_name() { return *image_naming::name_with_ext(kPng, "png"); }

TEST(HtmlImages, TagAttribute) {
    using images::get_tag_attribute;
    EXPECT_EQ(get_tag_attribute("<img SRC=\"A.png\">", "src"), "A.png");
    EXPECT_EQ(get_tag_attribute("<img src='a.png'>", "src"), "a.png");
    EXPECT_EQ(get_tag_attribute("<img src=a.png>", "src"), std::nullopt);
    EXPECT_EQ(get_tag_attribute("<img src = \"a.png\">", "src"), std::nullopt);
    EXPECT_EQ(get_tag_attribute("<img data-src=\"lazy.png\" src=\"a.png\">", "src"), "lazy.png");
}

TEST(HtmlImages, DataUrls) {
    struct Case {
        const char* name;
        std::string src;
        bool accepted;
        const char* ext;
    };
    const std::vector<Case> cases = {
        {"png", "data:image/png;base64," + kPngB64, true, "png"},
        {"media type any case, spaces trimmed", "data:IMAGE/JPEG;base64,  " + kPngB64 + " ", true, "jpeg"},
        {"jpg", "data:image/jpg;base64," + kPngB64, true, "jpg"},
        {"not base64", "data:image/png," + kPngB64, false, ""},
        {"extra parameter", "data:image/png;charset=x;base64," + kPngB64, false, ""},
        {"svg refused", "data:image/svg+xml;base64," + kPngB64, false, ""},
        {"missing padding", "data:image/png;base64,YQ", false, ""},
        {"line break inside payload", "data:image/png;base64,iVBORw0K\nGgpmYWtl", false, ""},
        {"remote", "https://example.com/a.png", false, ""},
        {"protocol-relative", "//example.com/a.png", false, ""},
    };
    for (const auto& c : cases) {
        ImageList list;
        auto infos = images::collect_html_images("<p>x</p><img alt=\" \" src=\"" + c.src + "\">", std::nullopt, list);
        ASSERT_EQ(infos.size(), c.accepted ? 1u : 0u) << c.name;
        if (!c.accepted) continue;
        EXPECT_EQ(infos[0].name, *image_naming::name_with_ext(kPng, c.ext)) << c.name;
        EXPECT_EQ(infos[0].alt, std::nullopt) << c.name;  // blank alt is no alt
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].bytes, kPng);
    }
}

TEST(HtmlImages, RepeatedPictureAndUnterminatedTags) {
    const std::string img = "<img src=\"data:image/png;base64," + kPngB64 + "\" alt=\"Logo\">";
    ImageList list;
    auto infos = images::collect_html_images("<IMG \"" + img + "<img '" + img + img, std::nullopt, list);
    // The first two tags run to the end inside quotes and are skipped; the scan resumes after them.
    ASSERT_GE(infos.size(), 1u);
    EXPECT_EQ(list.size(), 1u);
    for (const auto& i : infos) EXPECT_EQ(i.name, png_name());
    auto md = to_markdown_with_images_from_bytes("<p>t</p>" + img + img);
    EXPECT_EQ(md.markdown, "t\n\n![](" + png_name() + ")\n\n![](" + png_name() + ")");
    EXPECT_EQ(md.images.size(), 1u);
}

class HtmlLocalPictures : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brevora_html_pics_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "pics");
        std::ofstream(dir_ / "pics" / "a.PNG", std::ios::binary) << kPng;
        fs::create_directories(dir_ / "dir.png");
        ASSERT_EQ(::mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
        // A sparse file over the size cap: skipped without being read.
        std::ofstream(dir_ / "huge.png", std::ios::binary).close();
        fs::resize_file(dir_ / "huge.png", (size_t{64} << 20) + 1);
        page_ = (dir_ / "page.html").string();
        std::ofstream(page_, std::ios::binary)
            << "<p>Intro</p><img src=\"pics/a.PNG\" alt=\"A\"><img src=\"dir.png\"><img src=\"fifo.png\">"
               "<img src=\"huge.png\"><img src=\"missing.png\"><img src=\"notes.txt\">";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string page_;
};

TEST_F(HtmlLocalPictures, PathInputReadsRegularFilesOnly) {
    auto r = chunk_with_images(page_, "default", 3, 1, 3, 15);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->images.size(), 1u);
    EXPECT_EQ(r->images[0].name, png_name());
    ASSERT_EQ(r->chunks.size(), 2u);
    EXPECT_EQ(r->chunks[0].content_type, "image");
    EXPECT_EQ(r->chunks[0].metadata.dump(),
              R"({"image_name":")" + png_name() + R"(","alt_text":"A","document_metadata":{"source_type":"html"}})");
    EXPECT_EQ(r->chunks[1].content, "Intro");
}

TEST_F(HtmlLocalPictures, ByteInputReadsNoLocalFile) {
    std::ifstream in(page_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto cwd = fs::current_path();
    fs::current_path(dir_);  // even where the relative paths would resolve
    auto r = chunk_with_images_from_bytes(bytes, "default", 3, 1, 3, 15);
    auto md = to_markdown_with_images_from_bytes(bytes);
    fs::current_path(cwd);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->images.empty());
    EXPECT_EQ(r->chunks.size(), 1u);
    EXPECT_EQ(md.markdown, "Intro");
    EXPECT_TRUE(md.images.empty());
}

}  // namespace
}  // namespace brevora::html
