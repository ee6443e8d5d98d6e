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
#include <vector>

#include "codecs/ole2/ole2.h"
#include "codecs/ole2/directory.h"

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

    struct Pending {
        std::string path;
        size_t depth;
        bool duplicate;  // another entry of its storage has an equal name, and a path finds the first
    };
    std::deque<Pending> storages{{"", 0, false}};
    while (!storages.empty()) {
        Pending s = std::move(storages.front());
        storages.pop_front();
        auto listing = f.list(s.path.empty() ? "/" : s.path);
        if (!listing.ok()) {
            const auto kind = listing.error().kind;
            check(kind == ole2::Error::Kind::Damaged || (s.duplicate && kind == ole2::Error::Kind::NotStream),
                  "a reachable storage fails to list");
            continue;
        }
        // Equal names sit side by side in the listing.
        std::vector<std::u16string> keys;
        for (const auto& e : *listing) keys.push_back(ole2::detail::name_key(ole2::detail::utf16_of(e.name)));
        for (size_t i = 0; i < listing->size(); ++i) {
            const auto& e = (*listing)[i];
            if (!addressable(e.name)) continue;
            const bool duplicate = (i > 0 && keys[i - 1] == keys[i]) || (i + 1 < keys.size() && keys[i + 1] == keys[i]);
            const std::string path = s.path + "/" + e.name;
            check(f.exists(path), "a listed entry is not found by its path");
            if (!duplicate) check(f.is_stream(path) == !e.is_storage, "a path finds an entry of another kind");
            if (e.is_storage) {
                if (s.depth + 1 < MAX_DEPTH) storages.push_back({path, s.depth + 1, duplicate});
                continue;
            }
            auto stream = f.open_stream(path);
            if (!stream.ok()) continue;
            auto bytes = f.read(*stream);
            if (bytes.ok()) check(bytes->size() == stream->size, "a read returns another size than recorded");
            else check(!bytes.error().message.empty(), "a read failed without a text");
        }
    }
    return 0;
}
