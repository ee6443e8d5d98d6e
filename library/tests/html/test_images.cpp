/*
 * Checks which img elements of a page yield pictures, what those pictures are called and which
 * files may be read for them. Data URLs are decoded from the page itself, while local files are
 * considered only when the page's own path is given. The collector returns one entry per use and
 * puts the bytes in a separate list, where a repeated picture is stored once. Two fixtures build
 * real folders under the temp directory, with links and special files, and remove them afterwards.
 * Tests that change the working folder put it back before asserting, because it belongs to the
 * whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/format.h"
#include "formats/html/html.h"
#include "formats/html/images.h"
#include "codecs/image_naming.h"
#include "images_call.h"

namespace brevora::html {
namespace {

namespace fs = std::filesystem;

// The PNG signature followed by filler: enough to be recognised by its leading bytes, though no
// decoder could open it. At 12 bytes its base64 form needs no padding.
const std::string PNG = "\x89PNG\r\n\x1a\nfake";
const std::string PNG_B64 = "iVBORw0KGgpmYWtl";  // base64 of PNG

std::string png_name() { return *image_naming::name_with_ext(PNG, "png"); }

// The value must be quoted and follow the equals sign directly. The name is also found at the end
// of a longer one, so data-src, standing first, supplies the value for "src".
TEST(HtmlImages, TagAttribute) {
    using images::get_tag_attribute;
    EXPECT_EQ(get_tag_attribute("<img SRC=\"A.png\">", "src"), "A.png");
    EXPECT_EQ(get_tag_attribute("<img src='a.png'>", "src"), "a.png");
    EXPECT_EQ(get_tag_attribute("<img src=a.png>", "src"), std::nullopt);
    EXPECT_EQ(get_tag_attribute("<img src = \"a.png\">", "src"), std::nullopt);
    EXPECT_EQ(get_tag_attribute("<img data-src=\"lazy.png\" src=\"a.png\">", "src"), "lazy.png");
}

// The media subtype becomes the extension, so "IMAGE/JPEG" gives jpeg and "image/jpg" gives jpg.
// The payload is decoded strictly: "YQ" lacks its "==" and is refused, as is one with a line break
// inside.
TEST(HtmlImages, DataUrls) {
    struct Case {
        const char* name;
        std::string src;
        bool accepted;
        const char* ext;
    };
    const std::vector<Case> cases = {
        {"png", "data:image/png;base64," + PNG_B64, true, "png"},
        {"media type any case, spaces trimmed", "data:IMAGE/JPEG;base64,  " + PNG_B64 + " ", true, "jpeg"},
        {"jpg", "data:image/jpg;base64," + PNG_B64, true, "jpg"},
        {"not base64", "data:image/png," + PNG_B64, false, ""},
        {"extra parameter", "data:image/png;charset=x;base64," + PNG_B64, false, ""},
        {"svg refused", "data:image/svg+xml;base64," + PNG_B64, false, ""},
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
        // The bytes are PNG in each accepted case, yet the name takes the declared type's
        // extension; the content is not used to correct it.
        EXPECT_EQ(infos[0].name, *image_naming::name_with_ext(PNG, c.ext)) << c.name;
        EXPECT_EQ(infos[0].alt, std::nullopt) << c.name;  // blank alt is no alt
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].bytes, PNG);
    }
}

TEST(HtmlImages, RepeatedPictureAndUnterminatedTags) {
    const std::string img = "<img src=\"data:image/png;base64," + PNG_B64 + "\" alt=\"Logo\">";
    ImageList list;
    auto infos = images::collect_html_images("<IMG \"" + img + "<img '" + img + img, std::nullopt, list);
    // The first two tags run to the end inside quotes and are skipped; the scan resumes after them.
    ASSERT_GE(infos.size(), 1u);
    // However many uses are found after the broken tags, equal bytes are stored once. The number
    // of uses is deliberately left open above.
    EXPECT_EQ(list.size(), 1u);
    for (const auto& i : infos) EXPECT_EQ(i.name, png_name());
    auto md = markdown_with_images("<p>t</p>" + img + img);
    // Both uses are written out and point to the same name, while the alt text "Logo" does not
    // appear in the Markdown.
    EXPECT_EQ(md.markdown, "t\n\n![](" + png_name() + ")\n\n![](" + png_name() + ")");
    EXPECT_EQ(md.images.size(), 1u);
}

// A folder with one readable picture beside things that carry a picture name but must be skipped:
// a directory, a pipe and an oversized file. The page refers to them all, and to files that do not
// exist.
class HtmlLocalPictures : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; the removal that follows
        // clears what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("brevora_html_pics_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "pics");
        std::ofstream(dir_ / "pics" / "a.PNG", std::ios::binary) << PNG;
        fs::create_directories(dir_ / "dir.png");
        // Opening a pipe for reading blocks until a writer appears, so a reader that did not check
        // the file type first would hang here.
        ASSERT_EQ(::mkfifo((dir_ / "fifo.png").c_str(), 0600), 0);
        // A sparse file over the size cap: skipped without being read.
        std::ofstream(dir_ / "huge.png", std::ios::binary).close();
        // 64 MiB plus one byte, the smallest size over the cap. Extending the file this way writes
        // no data.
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
    auto r = chunk_with_images(page_, modes::parse("default", 3, 1, 3, 15));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->images.size(), 1u);
    EXPECT_EQ(r->images[0].name, png_name());
    // The image chunk comes first although the paragraph stands before the picture in the page.
    ASSERT_EQ(r->chunks.size(), 2u);
    EXPECT_EQ(r->chunks[0].content_type, "image");
    // Comparing the dumped text also fixes the order of the keys and rules out extra ones.
    EXPECT_EQ(r->chunks[0].metadata.dump(),
              R"({"image_name":")" + png_name() + R"(","alt_text":"A","document_metadata":{"source_type":"html"}})");
    EXPECT_EQ(r->chunks[1].content, "Intro");
}

TEST_F(HtmlLocalPictures, ByteInputReadsNoLocalFile) {
    std::ifstream in(page_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto cwd = fs::current_path();
    fs::current_path(dir_);  // even where the relative paths would resolve
    auto r = chunk_with_images_from_bytes(bytes, modes::parse("default", 3, 1, 3, 15));
    auto md = markdown_with_images(bytes);
    // Restored before the assertions: a failing ASSERT leaves the test at once, and the process
    // would stay in a folder that TearDown deletes.
    fs::current_path(cwd);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->images.empty());
    EXPECT_EQ(r->chunks.size(), 1u);
    EXPECT_EQ(md.markdown, "Intro");
    EXPECT_TRUE(md.images.empty());
}

// Local pictures are read only from the page's own folder (after resolving links and "..") and
// only when the bytes are a picture; everything else is skipped like an unreadable picture.
class HtmlPictureConfinement : public ::testing::Test {
protected:
    // Only site_ is the page's folder. secret.png and sitex lie beside it, so reading either from
    // a page in site_ means the confinement failed.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brevora_html_confine_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        site_ = dir_ / "site";
        fs::create_directories(site_ / "pics" / "deep");
        fs::create_directories(dir_ / "sitex");
        write(site_ / "pics" / "a.png", PNG);
        write(site_ / "pics" / "deep" / "d.webp", WEBP);
        write(site_ / "b.jpg", JPEG);
        write(site_ / "bmp.png", BMP);  // a picture under another format's name is still a picture
        write(site_ / "pics" / "notes.png", "private notes, not a picture");
        write(dir_ / "secret.png", PNG + "secret");
        write(dir_ / "sitex" / "c.png", PNG + "sibling");
        // A relative link target is resolved from the folder holding the link, here site_, and not
        // from the working folder.
        fs::create_symlink("pics/a.png", site_ / "in.gif");
        fs::create_symlink("../secret.png", site_ / "out.gif");
        fs::create_symlink("/etc/passwd", site_ / "pw.gif");
        // "up/secret.png" looks as if it lay inside site_, but it resolves to dir_/secret.png.
        // Checking the path text for ".." alone would miss this.
        fs::create_symlink(dir_, site_ / "up");
        // Reading this one would never reach an end, so it has to be refused by file type before
        // any read.
        fs::create_symlink("/dev/zero", site_ / "zero.png");
        ASSERT_EQ(::mkfifo((site_ / "fifo.png").c_str(), 0600), 0);
        fs::create_symlink(site_, dir_ / "alias");
    }
    void TearDown() override { fs::remove_all(dir_); }
    static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    // The bytes of the pictures read for one img element on a page at `page`.
    static std::vector<std::string> read_one(const std::string& src, const fs::path& page) {
        ImageList list;
        images::collect_html_images("<img src=\"" + src + "\">", page.string(), list);
        std::vector<std::string> out;
        for (auto& im : list) out.push_back(im.bytes);
        return out;
    }
    const std::string JPEG = "\xff\xd8\xff\xe0jpeg";
    // The explicit length keeps the NUL bytes, at which a plain literal would be cut off. The 16
    // bytes are four groups of four.
    const std::string WEBP = std::string("RIFF\x08\0\0\0WEBPVP8 ", 16);
    const std::string BMP = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + "bmp";
    fs::path dir_, site_;
};

TEST_F(HtmlPictureConfinement, OnlyPicturesInThePagesFolder) {
    struct Case {
        std::string src;
        std::optional<std::string> bytes;  // none: skipped
    };
    const std::vector<Case> cases = {
        {"pics/a.png", PNG},
        {"pics/deep/d.webp", WEBP},
        {"b.jpg", JPEG},
        {"./pics/../b.jpg", JPEG},             // ".." that stays inside
        {(site_ / "pics/a.png").string(), PNG},  // an absolute path inside
        {"in.gif", PNG},                         // a symlink that stays inside
        {"bmp.png", BMP},
        {"../secret.png", std::nullopt},
        {"pics/../../secret.png", std::nullopt},
        {(dir_ / "secret.png").string(), std::nullopt},
        {"../sitex/c.png", std::nullopt},  // a sibling whose name begins like the folder's
        {"out.gif", std::nullopt},         // a symlink leading out
        {"pw.gif", std::nullopt},
        {"up/secret.png", std::nullopt},  // a linked folder leading out
        {"/etc/passwd.png", std::nullopt},
        {"pics/notes.png", std::nullopt},  // not a picture
        {"zero.png", std::nullopt},
        {"fifo.png", std::nullopt},
        {"pics", std::nullopt},
    };
    for (const auto& c : cases) {
        // page.html is never created in this fixture. The HTML is passed as a string, and the path
        // serves only to find the page's folder.
        auto got = read_one(c.src, site_ / "page.html");
        if (c.bytes) EXPECT_EQ(got, std::vector<std::string>{*c.bytes}) << c.src;
        else EXPECT_TRUE(got.empty()) << c.src;
    }
}

TEST_F(HtmlPictureConfinement, FolderIsComparedAfterResolvingLinks) {
    // A page reached through a linked folder still reads its own pictures ...
    EXPECT_EQ(read_one("pics/a.png", dir_ / "alias" / "page.html"), std::vector<std::string>{PNG});
    // The reverse case: the picture is named through the link and the page is not. Both resolve to
    // the same real folder, so the file is accepted.
    EXPECT_EQ(read_one((dir_ / "alias" / "b.jpg").string(), site_ / "page.html"), std::vector<std::string>{JPEG});
    // ... and a page in the outer folder may read what lies below it.
    EXPECT_EQ(read_one("site/pics/a.png", dir_ / "page.html"), std::vector<std::string>{PNG});
    // The same file is refused for a page in site_. What may be read depends on the page's folder
    // and not on a fixed root.
    EXPECT_EQ(read_one("sitex/c.png", dir_ / "page.html"), std::vector<std::string>{PNG + "sibling"});
}

TEST_F(HtmlPictureConfinement, RelativePagePathUsesTheWorkingFolder) {
    auto cwd = fs::current_path();
    fs::current_path(site_);
    // "page.html" has no folder part, so the working folder takes that role and the same
    // confinement applies to it.
    auto inside = read_one("pics/a.png", "page.html");
    auto outside = read_one("../secret.png", "page.html");
    fs::current_path(cwd);
    EXPECT_EQ(inside, std::vector<std::string>{PNG});
    EXPECT_TRUE(outside.empty());
}

}  // namespace
}  // namespace brevora::html
