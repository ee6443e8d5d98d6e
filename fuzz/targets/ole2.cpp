// The compound-file reader on arbitrary bytes: open, list every storage (nesting capped), read every
// stream. Whatever the input, nothing may crash or hang, every listed name must be found again by
// its path, and a read must return exactly the size the directory records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ole2.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "ole2 fuzz: %s\n", what);
        std::abort();
    }
}

// Storages below this depth are not listed: the walk stays linear in the input however deep the
// storages nest, since each path is built from its parent's.
constexpr size_t MAX_DEPTH = 16;

// A name a path can reach again: no separator, no replaced unpaired surrogate, not empty.
bool addressable(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find("\xEF\xBF\xBD") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto opened = ole2::CompoundFile::open(in);
    if (!opened.ok()) {
        check(!opened.error().empty(), "open failed without a text");
        return 0;
    }
    ole2::CompoundFile& f = *opened;
    check(f.exists("/") && !f.is_stream("/"), "the root is not a storage");

    std::deque<std::pair<std::string, size_t>> storages{{"", 0}};
    while (!storages.empty()) {
        auto [prefix, depth] = std::move(storages.front());
        storages.pop_front();
        auto listing = f.list(prefix.empty() ? "/" : prefix);
        if (!listing.ok()) {
            check(listing.error().kind == ole2::Error::Kind::Damaged, "a reachable storage fails to list");
            continue;
        }
        for (const auto& e : *listing) {
            if (!addressable(e.name)) continue;
            const std::string path = prefix + "/" + e.name;
            check(f.exists(path), "a listed entry is not found by its path");
            if (e.is_storage) {
                if (depth + 1 < MAX_DEPTH) storages.emplace_back(path, depth + 1);
                continue;
            }
            // With duplicate names the path finds the first of them, which may be a storage.
            auto stream = f.open_stream(path);
            if (!stream.ok()) continue;
            auto bytes = f.read(*stream);
            if (bytes.ok()) check(bytes->size() == stream->size, "a read returns another size than recorded");
            else check(!bytes.error().message.empty(), "a read failed without a text");
        }
    }
    return 0;
}
