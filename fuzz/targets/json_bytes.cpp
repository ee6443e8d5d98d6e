// The JSON byte entry points on arbitrary bytes: the first byte picks the file name (document,
// JSON Lines, NDJSON). Never a crash; the lines form never fails; texts are valid UTF-8 and
// trimmed; the record starts fit the record count and every chunk's record range lies within it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/json/json.h"
#include "modes/pipeline/pipeline.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "json_bytes fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    if (size == 0) return 0;
    static const char* const names[] = {"in.json", "in.jsonl", "in.NDJSON"};
    const char* name = names[data[0] % 3];
    const bool lines = data[0] % 3 != 0;
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

    auto md = json::to_markdown_from_bytes(in, name);
    auto loaded = json::load_bytes(in, name);
    if (md.ok() != loaded.ok()) fail("Markdown and load disagree");
    if (lines && !loaded.ok()) fail("the lines form failed");
    if (!loaded.ok()) {
        if (loaded.error().message.rfind("Invalid JSON: ", 0) != 0) fail("unexpected error text");
        return 0;
    }
    if (*md != loaded->text) fail("Markdown differs from the loaded text");
    if (!encoding::is_valid_utf8(*md)) fail("Markdown is not valid UTF-8");
    if (unicode::trim(*md).size() != md->size()) fail("Markdown is not trimmed");
    const auto& starts = *loaded->record_starts;
    const uint64_t count = loaded->document_metadata.at("record_count").get<uint64_t>();
    if (starts.size() != count) fail("record starts and record count disagree");
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] < starts[i - 1]) fail("record starts decrease");

    auto chunks = modes::pipeline::chunk(*loaded, modes::parse("default", 3, 1, 3, 15));
    if (!chunks.ok()) fail("default chunking failed");
    for (const auto& c : *chunks) {
        if (!encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
        if (!c.metadata.contains("record_range")) continue;
        const brevora::Json range = c.metadata["record_range"];
        uint64_t first = range[0].get<uint64_t>(), last = range[1].get<uint64_t>();
        if (first > last || last >= count) fail("record range outside the records");
    }
    return 0;
}
