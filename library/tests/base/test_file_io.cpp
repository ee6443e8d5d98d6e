// The shared file layer: what the path readers agree to read, and where a named file really lies.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/budgets.h"
#include "base/core_limits.h"
#include "base/file_io.h"
#include "runtime/huge_pages.h"
#include "base/local_path.h"
#include "codecs/picture_signature.h"

namespace brevora {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;

class FileIo : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brevora_file_io_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "d");
        std::ofstream(dir_ / "a.txt", std::ios::binary) << "hello";
        std::ofstream(dir_ / "empty.txt", std::ios::binary).close();
        fs::create_symlink(dir_ / "a.txt", dir_ / "link.txt");
        fs::create_symlink("/dev/zero", dir_ / "zero.txt");
        fs::create_symlink("/dev/null", dir_ / "null.txt");
        fs::create_symlink(dir_ / "missing", dir_ / "dangling.txt");
        ASSERT_EQ(::mkfifo((dir_ / "fifo.txt").c_str(), 0600), 0);
        // A sparse file over a small cap: refused from its recorded size, without being read.
        std::ofstream(dir_ / "big.txt", std::ios::binary).close();
        fs::resize_file(dir_ / "big.txt", 4097);
        make_socket((dir_ / "sock.txt").string());
    }
    void TearDown() override {
        if (sock_ >= 0) ::close(sock_);
        fs::remove_all(dir_);
    }
    void make_socket(const std::string& path) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        path.copy(addr.sun_path, path.size());
        sock_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(sock_, 0);
        ASSERT_EQ(::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(sock_, 1), 0);
    }
    fs::path dir_;
    int sock_ = -1;
};

TEST_F(FileIo, ReadsRegularFilesOnlyAndRefusesTheRestAtOnce) {
    struct Case {
        const char* name;
        const char* expected;  // the content, or the error text
        bool ok;
    };
    const Case cases[] = {
        {"a.txt", "hello", true},
        {"empty.txt", "", true},
        {"link.txt", "hello", true},  // symlinks are followed
        {"fifo.txt", "Operation not supported (os error 95)", false},
        {"zero.txt", "Operation not supported (os error 95)", false},
        {"null.txt", "Operation not supported (os error 95)", false},
        {"sock.txt", "Operation not supported (os error 95)", false},
        {"d", "Is a directory (os error 21)", false},
        {"dangling.txt", "No such file or directory (os error 2)", false},
        {"missing.txt", "No such file or directory (os error 2)", false},
        {"a.txt/x", "Not a directory (os error 20)", false},
        {"big.txt", "File too large (os error 27)", false},
    };
    for (const auto& c : cases) {
        // A small cap, so that a reader which forgot a check ends quickly instead of eating memory.
        auto r = read_regular_file((dir_ / c.name).string(), 4096);
        ASSERT_EQ(r.ok(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(*r, c.expected) << c.name;
        } else {
            EXPECT_EQ(r.error().kind, ChunkError::Kind::Io) << c.name;
            EXPECT_EQ(r.error().message, c.expected) << c.name;
        }
    }
}

TEST_F(FileIo, WholeFileReadHasNoCapButTheSameRefusals) {
    EXPECT_EQ(*read_whole_file((dir_ / "big.txt").string()), std::string(4097, '\0'));
    EXPECT_EQ(read_whole_file((dir_ / "zero.txt").string()).error().os_errno, EOPNOTSUPP);
    EXPECT_EQ(read_whole_file((dir_ / "fifo.txt").string()).error().os_errno, EOPNOTSUPP);
    EXPECT_EQ(read_whole_file("a\0b"sv).error().message, "Invalid argument (os error 22)");
}

// The size a call is planned by: a regular file's (through links), 0 for whatever the read refuses.
TEST_F(FileIo, RegularFileSizeIsZeroForAnythingElse) {
    const std::pair<const char*, uint64_t> cases[] = {
        {"a.txt", 5},    {"link.txt", 5},     {"big.txt", 4097},    {"empty.txt", 0}, {"fifo.txt", 0},
        {"zero.txt", 0}, {"null.txt", 0},     {"sock.txt", 0},      {"d", 0},         {"dangling.txt", 0},
        {"a.txt/x", 0},  {"missing.txt", 0},
    };
    for (const auto& [name, size] : cases) EXPECT_EQ(regular_file_size_or_zero((dir_ / name).string()), size) << name;
    EXPECT_EQ(regular_file_size_or_zero((dir_ / "a.txt").string() + "\0x"s), 0u);  // no prefix is looked up
}

// A path call looks at the size, then reads: the read trusts that look instead of its own, so
// what the path has become since must still be refused by what was opened, and at once.
TEST_F(FileIo, ReadAfterSizeLookStillRefusesWhatThePathBecame) {
    const std::string path = (dir_ / "x.txt").string();
    const std::pair<const char*, const char*> cases[] = {
        {"fifo", "Operation not supported (os error 95)"},
        {"device", "Operation not supported (os error 95)"},
        {"directory", "Is a directory (os error 21)"},
        {"missing", "No such file or directory (os error 2)"},
        {"longer", "hello world"},
    };
    for (const auto& [kind, expected] : cases) {
        fs::remove_all(path);
        std::ofstream(path, std::ios::binary) << "hello";
        FileSizeLook look(path);
        ASSERT_EQ(look.size(), 5u) << kind;
        fs::remove(path);
        const std::string what = kind;
        if (what == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (what == "device") {
            fs::create_symlink("/dev/zero", path);
        } else if (what == "directory") {
            fs::create_directory(path);
        } else if (what == "longer") {
            std::ofstream(path, std::ios::binary) << "hello world";
        }
        auto r = read_regular_file(path, 4096);
        EXPECT_EQ(r.ok() ? *r : r.error().message, expected) << kind;
    }
    // The look serves only the read that follows it, of its own path, and only while it lives.
    std::ofstream(path, std::ios::binary) << "hello";
    {
        FileSizeLook look(path);
        ASSERT_EQ(look.size(), 5u);
        EXPECT_EQ(*read_whole_file((dir_ / "a.txt").string()), "hello");
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        EXPECT_EQ(read_whole_file(path).error().os_errno, EOPNOTSUPP);
    }
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << "hello";
    { FileSizeLook look(path); }
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(read_whole_file(path).error().os_errno, EOPNOTSUPP);
}

TEST_F(FileIo, RecycledBufferGivesExactlyTheFilesBytes) {
    // A buffer handed back is reused by the next read on the thread, longer or shorter than the
    // file: none of its old bytes may show, and a larger file still reads whole.
    for (size_t spare : {size_t{3}, size_t{5000}, size_t{100000}}) {
        recycle_file_buffer(std::string(spare, 'x'));
        EXPECT_EQ(*read_whole_file((dir_ / "a.txt").string()), "hello") << spare;
        recycle_file_buffer(std::string(spare, 'x'));
        EXPECT_EQ(*read_whole_file((dir_ / "big.txt").string()), std::string(4097, '\0')) << spare;
        recycle_file_buffer(std::string(spare, 'x'));
        EXPECT_EQ(*read_whole_file((dir_ / "empty.txt").string()), "") << spare;
        recycle_file_buffer(std::string(spare, 'x'));
        auto status = read_whole_file("/proc/self/status");
        ASSERT_TRUE(status.ok());
        EXPECT_TRUE(status->starts_with("Name:")) << spare;
        EXPECT_EQ(status->back(), '\n') << spare;
    }
}

TEST_F(FileIo, LargeFilesReadWholeIntoFreshAndKeptBuffers) {
    // Large enough to ask for huge pages, and not a whole number of them: every byte must come
    // back, from a fresh buffer and from the kept one, across the 2 MiB boundaries.
    const size_t size = 2 * runtime::budgets::HUGE_PAGE_MIN_BYTES + 12345;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    std::ofstream(dir_ / "large.txt", std::ios::binary) << bytes;
    for (int round = 0; round < 3; ++round) {
        auto r = read_whole_file((dir_ / "large.txt").string());
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(*r == bytes) << "round " << round;
        recycle_file_buffer(std::move(*r));
    }
    // A small file read after it gets its own bytes only.
    EXPECT_EQ(*read_whole_file((dir_ / "a.txt").string()), "hello");
}

TEST_F(FileIo, ContainerFilesAreMappedFromTheirSizeAndReadTheSame) {
    // Each side of the mapping threshold, and the refusals of a whole read.
    const size_t at = runtime::budgets::MAP_MIN_BYTES;
    for (size_t size : {size_t{0}, size_t{5}, at - 1, at, at + 4097}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
        std::ofstream(dir_ / "c.bin", std::ios::binary | std::ios::trunc) << bytes;
        auto r = read_container_file((dir_ / "c.bin").string());
        ASSERT_TRUE(r.ok()) << size;
        EXPECT_EQ(r->mapped(), size >= at) << size;
        EXPECT_TRUE(r->view() == bytes) << size;
        EXPECT_TRUE(r->intact().ok()) << size;
        // A moved mapping is the one unmapped, once.
        FileBytes moved = std::move(*r);
        EXPECT_TRUE(moved.view() == bytes) << size;
        recycle_file_buffer(std::move(moved));
    }
    EXPECT_EQ(read_container_file(dir_.string()).error().os_errno, EISDIR);
    EXPECT_EQ(read_container_file((dir_ / "fifo.txt").string()).error().os_errno, EOPNOTSUPP);
    EXPECT_EQ(read_container_file((dir_ / "missing").string()).error().os_errno, ENOENT);
}

TEST_F(FileIo, MappedFileThatShrinksReadsZerosAndReportsIt) {
    // Cut short while mapped, the file's lost pages would end the process when read; they read as
    // zeros instead, the pages it kept as they were, and the read says the file changed.
    const size_t size = runtime::budgets::MAP_MIN_BYTES + 3 * 4096;
    std::ofstream(dir_ / "shrinks.bin", std::ios::binary) << std::string(size, 'k');
    auto r = read_container_file((dir_ / "shrinks.bin").string());
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->mapped());
    fs::resize_file(dir_ / "shrinks.bin", 4096);
    const ByteView v = r->view();
    EXPECT_EQ(v[size - 1], '\0');
    EXPECT_EQ(v[size / 2], '\0');
    EXPECT_EQ(v[100], 'k');
    const auto st = r->intact();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().os_errno, EIO);
    EXPECT_EQ(st.error().message, "File shrank while being read (os error 5)");
    // The next mapping starts whole.
    std::ofstream(dir_ / "whole.bin", std::ios::binary) << std::string(size, 'w');
    auto next = read_container_file((dir_ / "whole.bin").string());
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->view()[size - 1], 'w');
    EXPECT_TRUE(next->intact().ok());
}

TEST_F(FileIo, OnlyASmallBufferIsKeptForTheNextFile) {
    const size_t cap = runtime::budgets::KEPT_BUFFER_MAX_BYTES;
    const std::string large_bytes(cap + 1, 'L');
    std::ofstream(dir_ / "large.txt", std::ios::binary) << large_bytes;
    std::ofstream(dir_ / "mid.txt", std::ios::binary) << std::string(cap / 2 + 10, 'm');
    const std::string large = (dir_ / "large.txt").string(), mid = (dir_ / "mid.txt").string();
    // On a thread of its own: what a thread keeps depends on what it read before.
    std::thread([&] {
        // A small buffer handed back is lent to the next small file (its address shows it).
        auto one = read_whole_file(mid);
        const char* small_buffer = one->data();
        recycle_file_buffer(std::move(*one));
        auto two = read_whole_file(mid);
        EXPECT_EQ(two->data(), small_buffer);
        recycle_file_buffer(std::move(*two));
        // A buffer larger than the cap is not kept: it neither replaces the small one nor comes
        // back for the next large file.
        auto first = read_whole_file(large);
        ASSERT_TRUE(first.ok());
        recycle_file_buffer(std::move(*first));
        EXPECT_GT(first->capacity(), cap);  // left with its owner, which frees it
        *first = std::string();
        auto again = read_whole_file(mid);
        EXPECT_EQ(again->data(), small_buffer);
        recycle_file_buffer(std::move(*again));
        auto large_again = read_whole_file(large);
        EXPECT_TRUE(*large_again == large_bytes);
    }).join();
}

TEST_F(FileIo, ThreadsTogetherKeepNoMoreThanTheBudget) {
    // Many threads each hand back a small buffer at once: only those the process's budget has
    // room for keep theirs, and the room of ended threads is free again for new ones.
    const std::string path = (dir_ / "twenty.txt").string();
    std::ofstream(path, std::ios::binary) << std::string(20, 't');
    constexpr size_t THREADS = 64;
    for (int round = 0; round < 2; ++round) {
        std::atomic<size_t> arrived{0}, kept{0};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < THREADS; ++i) {
            threads.emplace_back([&] {
                // Not kept, it stays with `buffer` until the thread ends: no new buffer can be
                // given its address.
                std::string buffer(24, 'x');
                const char* at = buffer.data();
                recycle_file_buffer(std::move(buffer));
                // Every thread holds what it kept until all have tried.
                arrived.fetch_add(1);
                while (arrived.load() < THREADS) std::this_thread::yield();
                auto r = read_whole_file(path);
                if (r->data() == at) kept.fetch_add(1);
                EXPECT_EQ(*r, std::string(20, 't'));
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_GT(kept.load(), 0u) << round;
        EXPECT_LE(kept.load(), runtime::budgets::KEPT_TOTAL_MAX_BYTES / runtime::budgets::KEPT_BUFFER_MAX_BYTES) << round;
    }
}

TEST(HugePages, AdviceKeepsContentsAndZeroedStringsHaveTheirSize) {
    const size_t min = runtime::budgets::HUGE_PAGE_MIN_BYTES;
    for (size_t n : {size_t{0}, size_t{1}, runtime::budgets::POPULATE_MIN_BYTES + 3, min - 1, min, 3 * min + 7}) {
        std::string s = runtime::huge_string(n);
        ASSERT_EQ(s.size(), n);
        EXPECT_EQ(s.find_first_not_of('\0'), std::string::npos) << n;
    }
    // Advice over odd ranges (unaligned, shorter than a huge page, none at all) changes no byte
    // inside or around them.
    std::vector<char> v(3 * min);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>(i % 251);
    runtime::advise_huge_pages(v.data() + 1, v.size() - 2);
    runtime::advise_huge_pages(v.data() + 5, 100);
    runtime::advise_huge_pages(nullptr, min);
    // Pages mapped ahead of writing keep what they hold, and so do their neighbours.
    runtime::populate(v.data() + 3, runtime::budgets::POPULATE_MIN_BYTES + 4097);
    runtime::populate(v.data() + 7, 10);
    runtime::populate(nullptr, runtime::budgets::POPULATE_MIN_BYTES);
    std::vector<char> grown;
    runtime::reserve_huge(grown, 2 * min);
    EXPECT_GE(grown.capacity(), 2 * min);
    bool same = true;
    for (size_t i = 0; i < v.size(); ++i) same = same && v[i] == static_cast<char>(i % 251);
    EXPECT_TRUE(same);
}

TEST(FileIoProc, ReadsPastTheRecordedSize) {
    // /proc files are regular and record a size of 0; their text is still read to the end.
    auto r = read_whole_file("/proc/self/status");
    ASSERT_TRUE(r.ok());
    EXPECT_NE(r->find("Name:"), std::string::npos);
    // The cap holds for what a file gives beyond its recorded size too.
    EXPECT_EQ(read_regular_file("/proc/self/status", 8).error().os_errno, EFBIG);
}

TEST(LocalPath, WithinComparesWholeComponents) {
    struct Case {
        const char* inner;
        const char* folder;
        bool within;
    };
    const Case cases[] = {
        {"/a/b/c.png", "/a/b", true},   {"/a/b/x/y/c.png", "/a/b", true}, {"/a/b", "/a/b", true},
        {"/a/bc/c.png", "/a/b", false}, {"/a/bc", "/a/b", false},         {"/a/c.png", "/a/b", false},
        {"/a", "/a/b", false},          {"/etc/passwd", "/", true},        {"", "/a", false},
        {"/a/b/c", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(path_within(c.inner, c.folder), c.within) << c.inner << " in " << c.folder;
}

TEST_F(FileIo, RealPathResolvesLinksAndDots) {
    const std::string real_dir = *real_path(dir_.string());
    EXPECT_EQ(real_path((dir_ / "link.txt").string()), real_dir + "/a.txt");
    EXPECT_EQ(real_path((dir_ / "d" / ".." / "a.txt").string()), real_dir + "/a.txt");
    EXPECT_EQ(real_path((dir_ / "zero.txt").string()), "/dev/zero");
    EXPECT_EQ(real_path((dir_ / "dangling.txt").string()), std::nullopt);
    EXPECT_EQ(real_path(""), std::nullopt);
    EXPECT_EQ(real_path("a\0b"sv), std::nullopt);
}

TEST(PictureSignature, NamedFormatsOnly) {
    const std::string bmp_head = "BM" + std::string(12, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        bool picture;
    };
    const Case cases[] = {
        {"png", "\x89PNG\r\n\x1a\n"s, true},
        {"jpeg", "\xff\xd8\xff\xe0"s, true},
        {"gif87a", "GIF87a", true},
        {"gif89a", "GIF89a..", true},
        {"webp", "RIFF\x10\0\0\0WEBPVP8 "s, true},
        {"tiff little-endian", "II*\0"s, true},
        {"tiff big-endian", "MM\0*"s, true},
        {"bmp, 40-byte info header", bmp_head + "\x28\0\0\0"s, true},
        {"bmp, 124-byte info header", bmp_head + "\x7c\0\0\0"s, true},
        {"empty", "", false},
        {"text", "root:x:0:0:root:/root:/bin/bash\n", false},
        {"png cut short", "\x89PNG\r\n"s, false},
        {"riff of another form", "RIFF\x10\0\0\0WAVEfmt "s, false},
        {"text starting BM", "BMW drivers meet on Sunday", false},
        {"bmp with unknown header size", bmp_head + "\x29\0\0\0"s, false},
        {"gif of an unknown version", "GIF90a", false},
        {"svg text", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(has_picture_signature(c.bytes), c.picture) << c.name;
}

}  // namespace
}  // namespace brevora
