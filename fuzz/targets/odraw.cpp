// Office Drawing records from arbitrary bytes: the record search, an FBSE decoded with the input as
// both store entry and delay stream, and pib collection never read outside the input, and every
// picture they return lies inside it and begins with its format's magic bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "codecs/odraw/odraw.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "odraw fuzz: %s\n", what);
    std::abort();
}

void check_picture(std::string_view in, const std::optional<brevora::odraw::DecodedBlip>& blip) {
    using namespace brevora::odraw;
    if (!blip) return;
    if (blip->bytes.data() < in.data() || blip->bytes.data() + blip->bytes.size() > in.data() + in.size())
        fail("picture outside the input");
    const std::string_view ext = blip->ext;
    if (ext == ".png" ? !looks_like_png(blip->bytes) : ext == ".jpg" ? !looks_like_jpeg(blip->bytes) : true)
        fail("picture without its magic bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::odraw;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (auto store = find_record_at(in, 0, in.size(), rt::BSTORE, 0)) {
        if (store->body_start > store->body_end || store->body_end > in.size()) fail("record outside the input");
        for_each(in, store->body_start, store->body_end, [&](const Header& h) {
            const std::string_view body = in.substr(h.body_start, h.body_end - h.body_start);
            if (h.record_type == rt::FBSE) check_picture(in, decode_fbse_blip(body, in));
            else check_picture(in, decode_blip(h.record_type, h.instance, body));
        });
    }
    check_picture(in, decode_fbse_blip(in, in));
    std::vector<uint32_t> pibs;
    collect_pib_values_at(in, 0, in.size(), pibs, 0);
    if (pibs.size() > in.size() / 6) fail("more pib values than the input holds");
    return 0;
}
