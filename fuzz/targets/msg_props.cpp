// The Outlook message reader past the compound-file layer: the input is cut into the root's
// property stream, its subject and class strings, an attachment's properties, name and data, the
// named-property map, a recipient and a compressed RTF body, and written as a well-formed compound
// file, so every input reaches the property, string, map and body readers. Never a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "formats/msg/msg.h"
#include "ole2_writer.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "msg_props fuzz: %s\n", what);
    std::abort();
}

// Pieces separated by the byte sequence "|#|"; missing pieces are empty.
std::vector<std::string> split(std::string_view in, size_t n) {
    std::vector<std::string> out;
    while (out.size() + 1 < n) {
        size_t cut = in.find("|#|");
        if (cut == std::string_view::npos) break;
        out.emplace_back(in.substr(0, cut));
        in.remove_prefix(cut + 3);
    }
    out.emplace_back(in);
    out.resize(n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    if (size > (1u << 20)) return 0;
    auto p = split(std::string_view(reinterpret_cast<const char*>(data), size), 10);
    static const char* const classes[] = {"IPM.Note", "IPM.Appointment", "IPM.Task", "IPM.Contact"};
    const char* cls = classes[p[1].empty() ? 0 : static_cast<unsigned char>(p[1][0]) % 4];
    std::string cls16;
    for (const char* c = cls; *c; ++c) cls16 += std::string{*c, '\0'};
    const std::string a = "/__attach_version1.0_#00000000";
    const std::string r = "/__recip_version1.0_#00000000";
    testing::Ole2Writer w;
    w.stream("/__properties_version1.0", p[0]);
    w.stream("/__substg1.0_001A001F", cls16);
    w.stream("/__substg1.0_0037001F", p[1]);
    w.stream("/__substg1.0_0037001E", p[2]);
    w.stream("/__substg1.0_3A16001E", p[2]);
    w.stream(a + "/__properties_version1.0", p[3]);
    w.stream(a + "/__substg1.0_3707001F", p[4]);
    w.stream(a + "/__substg1.0_37010102", p[5]);
    w.stream(a + "/__substg1.0_3701000D/__properties_version1.0", p[3]);
    w.stream(a + "/__substg1.0_3701000D/__substg1.0_10090102", p[9]);
    w.stream("/__nameid_version1.0/__substg1.0_00020102", p[6]);
    w.stream("/__nameid_version1.0/__substg1.0_00030102", p[7]);
    w.stream(r + "/__properties_version1.0", p[8]);
    w.stream(r + "/__substg1.0_3001001F", p[4]);
    w.stream(r + "/__substg1.0_3003001E", p[2]);
    w.stream("/__substg1.0_10090102", p[9]);
    const std::string bytes = w.build().bytes;
    auto md = msg::FORMAT.bytes.markdown_pictures(bytes, "");
    if (!md.ok()) fail("a well-formed compound file with a property stream failed");
    if (!encoding::is_valid_utf8(md->markdown)) fail("Markdown is not valid UTF-8");
    return 0;
}
