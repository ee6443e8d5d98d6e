// Runs the fuzz target named first on the command line once over every file of the directories (or
// files) named after it, so a committed corpus replays as an ordinary test without libFuzzer. Every
// target is linked in, each entry point under its own name (fuzz/CMakeLists.txt).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define BREVORA_FUZZ_TARGET(name) extern "C" int brevora_fuzz_##name(const uint8_t* data, size_t size);
#include "replay_targets.inc"
#undef BREVORA_FUZZ_TARGET

namespace {

using Entry = int (*)(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    Entry run;
};

constexpr Target TARGETS[] = {
#define BREVORA_FUZZ_TARGET(name) {#name, brevora_fuzz_##name},
#include "replay_targets.inc"
#undef BREVORA_FUZZ_TARGET
};

Entry find_target(const char* name) {
    for (const Target& t : TARGETS)
        if (std::strcmp(t.name, name) == 0) return t.run;
    return nullptr;
}

bool run_file(Entry target, const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Entry target = argc > 1 ? find_target(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <corpus folder or file>...; no target %s\n",
                     argc > 1 ? argv[1] : "named");
        return 2;
    }
    size_t count = 0;
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
                if (e.is_regular_file()) {
                    ok = run_file(target, e.path()) && ok;
                    ++count;
                }
            }
        } else {
            ok = run_file(target, root) && ok;
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return ok && count > 0 ? 0 : 1;
}
