// The compound-file reader on files written by LibreOffice, against what an independent reader
// (olefile) recorded of them: every entry, its kind, size and bytes, and each storage's order.
// The files and expected.json come from tests/fixtures/ole2/make_fixtures.sh.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codecs/ole2/ole2.h"

namespace brevora::ole2 {
namespace {

// Each recorded file is loaded whole, opened, and compared with expected.json in two passes: first
// every entry's kind, size and hash, then the order of names in each storage. Contents are
// compared by hash, so the JSON need not carry the bytes. A file that cannot be read records a
// failure and comes back as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 64-bit FNV-1a: xor first, then multiply, wrapping at 2^64. The unsigned char keeps bytes from
// 0x80 up from being sign-extended, and the padding to 16 digits matters because hashes are
// compared as text.
std::string fnv1a(const std::string& data) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : data) h = (h ^ c) * 0x100000001b3ull;
    return fmt::format("{:016x}", h);
}

TEST(Ole2RealFiles, AgreeWithAnIndependentReader) {
    const std::string dir = std::string(BREVORA_TEST_DATA) + "/ole2/";
    const auto expected = nlohmann::json::parse(slurp(dir + "expected.json"));
    // Keeps an emptied list from passing with nothing compared; a new fixture must raise this
    // count.
    ASSERT_EQ(expected.size(), 2u);
    for (const auto& [file, facts] : expected.items()) {
        const std::string bytes = slurp(dir + file);
        auto f = CompoundFile::open(bytes);
        ASSERT_TRUE(f.ok()) << file << ": " << f.error();
        EXPECT_EQ(f->major_version(), facts["version"].get<int>()) << file;
        for (const auto& e : facts["entries"]) {
            const std::string path = e["path"];
            EXPECT_TRUE(f->exists(path)) << file << " " << path;
            EXPECT_EQ(f->is_stream(path), e["stream"].get<bool>()) << file << " " << path;
            // Storages have no bytes, so size and hash are checked for streams only.
            if (!e["stream"].get<bool>()) continue;
            auto data = f->read_stream(path);
            ASSERT_TRUE(data.ok()) << file << " " << path << ": " << data.error().message;
            EXPECT_EQ(data->size(), e["size"].get<size_t>()) << file << " " << path;
            EXPECT_EQ(fnv1a(*data), e["fnv1a"].get<std::string>()) << file << " " << path;
        }
        for (const auto& [storage, names] : facts["listing"].items()) {
            auto listed = f->list(storage);
            ASSERT_TRUE(listed.ok()) << file << " " << storage;
            std::vector<std::string> got;
            for (const auto& entry : *listed) got.push_back(entry.name);
            // Comparing whole vectors catches a wrong order as well as a lost or extra name.
            EXPECT_EQ(got, names.get<std::vector<std::string>>()) << file << " " << storage;
        }
    }
}

}  // namespace
}  // namespace brevora::ole2
