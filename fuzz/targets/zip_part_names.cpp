// Part names of an Office package looked up as the readers look them up. The input, split at
// "\0\0", gives the entry names (one a line, up to 64) and the names asked for (one a line); the
// entries are stored in a package opened with Names::Parts, and each name asked for (and each
// entry's own name with its case and separators changed) must find what a plain scan finds: the
// first entry of exactly that name, else the first equal to it with ASCII case ignored and "\"
// read as "/". The part-name helpers run over every name too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "codecs/opc/part_names.h"
#include "codecs/zip_archive.h"
#include "zip_builder.h"

namespace {

using namespace brevora;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "zip_part_names fuzz: %s\n", what);
    std::abort();
}

std::vector<std::string_view> lines_of(std::string_view s, size_t max) {
    std::vector<std::string_view> out;
    while (!s.empty() && out.size() < max) {
        size_t nl = s.find('\n');
        out.push_back(s.substr(0, nl));
        s = nl == std::string_view::npos ? std::string_view() : s.substr(nl + 1);
    }
    return out;
}

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    opc::push_segments(out, path);
    return out;
}

std::string slashed(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string folded(std::string_view name) { return ascii_lower(slashed(name)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t cut = in.find(std::string_view("\0\0", 2));
    const std::vector<std::string_view> names = lines_of(in.substr(0, cut), 64);
    std::vector<std::string_view> asked =
        lines_of(cut == std::string_view::npos ? std::string_view() : in.substr(cut + 2), 64);

    testing::ZipBuilder b;
    for (size_t i = 0; i < names.size(); ++i)
        b.add(std::string(names[i]), std::to_string(i), testing::ZipBuilder::Method::Stored);
    const std::string package = b.build();
    zip::DecompressionBudget budget(uint64_t{1} << 20);
    auto archive = zip::Archive::open(package, budget, zip::Names::Parts);
    if (!archive) fail("a package of stored entries does not open");
    if (archive->size() != names.size()) fail("the package lists another number of entries");

    std::vector<std::string> variants;
    for (std::string_view n : names) {
        std::string upper(n), back(n);
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        for (char& c : back)
            if (c == '/') c = '\\';
        variants.push_back(std::move(upper));
        variants.push_back(std::move(back));
    }
    for (const std::string& v : variants) asked.push_back(v);
    for (std::string_view n : names) asked.push_back(n);

    for (std::string_view wanted : asked) {
        std::optional<size_t> expected;
        for (size_t i = 0; i < names.size() && !expected; ++i)
            if (slashed(names[i]) == wanted) expected = i;
        for (size_t i = 0; i < names.size() && !expected; ++i)
            if (folded(names[i]) == folded(wanted)) expected = i;
        const std::optional<size_t> found = archive->find(wanted);
        if (found != expected) fail("a lookup finds another entry than a plain scan");
        if (found) {
            auto bytes = archive->read(wanted);
            if (!bytes || *bytes != std::to_string(*found)) fail("a name found reads another entry");
        }
        // The helpers on the name: the directory is a prefix, affixes match as the folded text does.
        const std::string_view dir = opc::part_directory(wanted);
        if (wanted.substr(0, dir.size()) != dir) fail("a part's directory is no prefix of it");
        if (!opc::part_name_starts_with(wanted, dir) || !opc::part_name_ends_with(wanted, wanted.substr(dir.size())))
            fail("a part name does not start with its directory or end with its file name");
        // Against the first few entry names only: every pair would cost a run its speed.
        for (size_t k = 0; k < names.size() && k < 4; ++k) {
            const std::string_view other = names[k];
            const std::string a = ascii_lower(wanted), o = ascii_lower(other);
            if (opc::part_name_starts_with(wanted, other) != a.starts_with(o)) fail("starts_with disagrees with case folding");
            if (opc::part_name_ends_with(wanted, other) != a.ends_with(o)) fail("ends_with disagrees with case folding");
            // From the root, nothing of the directory's is kept, and no empty, "." or ".." segment.
            const std::string resolved = opc::resolve_relative_path(dir, other);
            if (other.starts_with('/') && !resolved.empty()) {
                for (std::string_view seg : segments(resolved))
                    if (seg.empty() || seg == "." || seg == "..") fail("a path resolved from the root keeps an empty, '.' or '..' segment");
            }
        }
        (void)opc::rels_part_name(wanted);
    }
    return 0;
}
